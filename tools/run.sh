#!/usr/bin/env bash
# Builds everything and starts the program. With a display and no file: the standalone app.
# Given an audio file, or with no display: de-esses the file (a demo voice when none is given) and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh build -DCMAKE_BUILD_TYPE=Release

app="build/ZuzovLite_artefacts/Release/Standalone/Velloran Zuzov Lite"
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}" ]; then
  exec "$app"
fi

input=${1:-}
if [ -z "$input" ]; then
  input=build/demo/demo-voice.wav
  mkdir -p build/demo
  build/tools/demo-voice/zuzov-demo-voice "$input"
fi
output="${input%.*}-deessed.wav"
build/tools/render/zuzov-render --force "$input" "$output"
echo "De-essed: $output"
