#!/usr/bin/env bash
# Configures (first time only) and builds one build folder: tools/build.sh DIR [cmake options...]
# Later builds re-run CMake by themselves when a build file or a page changes; configuring on every call would make
# the framework re-embed the pages and relink everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
export CCACHE_BASEDIR="$PWD"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$dir"
