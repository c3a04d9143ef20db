#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
export CCACHE_BASEDIR="$PWD"
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
