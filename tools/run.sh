#!/usr/bin/env bash
# Builds the app, the plug-ins and the tools (not the tests) in build-app/ and starts the program. With a display and
# no file: the standalone app. Given an audio file, or with no display: de-esses the file (a demo voice when none is
# given) and says where the result is. apt's output goes to build-app/setup.log and the compiler's to
# build-app/build.log; the terminal gets a few lines, and the end of a log if a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-app
log=$dir/build.log

echo "[1/3] Checking the packages the app needs"
mkdir -p "$dir"
SETUP_LOG=$dir/setup.log tools/setup.sh app

echo "[2/3] Building the app, the plug-ins and the tools in $dir/ (the first build takes a few minutes)"
export CCACHE_BASEDIR="$PWD"
started=$SECONDS
if ! { [ -f "$dir/CMakeCache.txt" ] ||
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUZOV_TESTS=OFF -DZUZOV_BENCH=OFF; } >"$log" 2>&1 ||
  ! cmake --build "$dir" >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "The build failed; its whole output is in $log" >&2
  exit 1
fi
echo "      built in $((SECONDS - started)) s"

app="$dir/ZuzovLite_artefacts/Release/Standalone/Velloran Zuzov Lite"
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}" ]; then
  echo "[3/3] Starting Velloran Zuzov Lite"
  exec "$app"
fi

input=${1:-}
if [ -z "$input" ]; then
  input=$dir/demo/demo-voice.wav
  mkdir -p "$dir/demo"
  "$dir/tools/demo-voice/zuzov-demo-voice" "$input" >/dev/null
fi
output="${input%.*}-deessed.wav"
echo "[3/3] De-essing $input"
"$dir/tools/render/zuzov-render" --force "$input" "$output"
echo "De-essed: $output"
