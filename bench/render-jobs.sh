#!/bin/bash
# The renderer's speed-up from rendering several files at once: a batch of demo voices rendered with -j 1 and with
# -j N (default: one per core), each timed ROUNDS times, the two interleaved so that others' load on the machine falls
# on both alike. Prints each run's wall-clock seconds and CPU share (a -j 1 run well under 100 % means others hold the
# cores, and no speed-up can show), then the medians and their ratio.
#   bench/render-jobs.sh BUILD_DIR [FILES] [SECONDS] [ROUNDS] [N]   e.g. bench/render-jobs.sh build 8 30 3
# Needs the zuzov-render and zuzov-demo-voice targets built.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${2:-8}
seconds=${3:-30}
rounds=${4:-3}
jobs=${5:-$(nproc)}
render="$build/tools/render/zuzov-render"
voice="$build/tools/demo-voice/zuzov-demo-voice"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for i in $(seq 1 "$files"); do
  # Different lengths so that the files end at different times, as in a real batch.
  "$voice" --seconds $((seconds + i)) "$work/voice-$i.wav" >/dev/null
  inputs+=("$work/voice-$i.wav")
done

timed() { # JOBS ROUND: one batch's wall-clock seconds and its CPU share (100 per core it kept busy)
  local out="$work/out-$1-$2"
  /usr/bin/time -f '%e %P' -o "$work/time" "$render" --quiet -j "$1" --out-dir "$out" "${inputs[@]}"
  rm -rf "$out"
  tr -d '%' <"$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

serial=() parallel=()
for round in $(seq 1 "$rounds"); do
  read -r one_s one_cpu < <(timed 1 "$round")
  read -r many_s many_cpu < <(timed "$jobs" "$round")
  serial+=("$one_s")
  parallel+=("$many_s")
  printf 'round %d: -j 1 %.2f s (CPU %d%%), -j %d %.2f s (CPU %d%%)\n' "$round" "$one_s" "$one_cpu" "$jobs" "$many_s" \
    "$many_cpu"
done
one=$(printf '%s\n' "${serial[@]}" | median)
many=$(printf '%s\n' "${parallel[@]}" | median)
printf '%d files of %d to %d s: median -j 1 %.2f s, -j %d %.2f s, speed-up %.2fx\n' "$files" $((seconds + 1)) \
  $((seconds + files)) "$one" "$jobs" "$many" "$(echo "$one / $many" | bc -l)"
