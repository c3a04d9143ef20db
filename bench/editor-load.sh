#!/bin/bash
# The whole editor's cost with audio playing, under its own Xvfb: CPU of the app, the web view helper and WebKit's
# processes together while the face animates (percent of one core, sampled over a window after a warm-up), and the
# memory (PSS) each process holds, for one and for two open editors (the difference is the cost of one more editor).
#   bench/editor-load.sh BUILD_DIR [SECONDS]        e.g. bench/editor-load.sh build 20
set -u
. "$(dirname "$0")/../tests/lib/session.sh"
build=${1:-build}
window=${2:-20}
app="$build/bench/zuzov_editor_load"
[ -x "$app" ] || { echo "no $app: build the zuzov_editor_load target first" >&2; exit 1; }

open_scratch ry-editor-load

ticks_of() { # utime + stime of the given pids, in clock ticks
    local total=0 p t
    for p in "$@"; do
        t=$(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null) && total=$((total + t))
    done
    echo "$total"
}

run() { # run EDITORS: starts the app and waits for its pages to settle
    "$app" --editors="$1" >"$scratch/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do grep -q '^READY' "$scratch/app.log" && break; sleep 0.1; done
    sleep 6
}

stop() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
    sleep 1
}

memory() { # prints each process's PSS and the total, in MB
    local total=0 p kb
    for p in $(tree_of "$app_pid"); do
        kb=$(pss_kb "$p")
        total=$((total + kb))
        printf '  %-22s %6.1f MB\n' "$(cat "/proc/$p/comm" 2>/dev/null)" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
    done
    printf '  %-22s %6.1f MB\n' "total" "$(awk -v k="$total" 'BEGIN { print k / 1024 }')"
    last_total=$total
}

percent() { awk -v d="$1" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN { print 100 * d / hz / (t1 - t0) }'; }

start_xvfb 200 260 1920x1200x24 || { echo "could not start Xvfb" >&2; exit 1; }
hz=$(getconf CLK_TCK)

run 1
pids=$(tree_of "$app_pid")
declare -A start
for p in $pids; do start[$p]=$(ticks_of "$p"); done
t0=$(date +%s.%N)
sleep "$window"
t1=$(date +%s.%N)
echo "CPU, one editor with audio playing, over ${window} s (percent of one core):"
sum=0
for p in $pids; do
    d=$(( $(ticks_of "$p") - ${start[$p]} ))
    sum=$((sum + d))
    printf '  %-22s %5.1f %%\n' "$(cat "/proc/$p/comm" 2>/dev/null)" "$(percent "$d")"
done
printf '  %-22s %5.1f %%\n' "total" "$(percent "$sum")"
echo "Memory (PSS), one editor:"
memory
one=$last_total
stop

run 2
echo "Memory (PSS), two editors:"
memory
two=$last_total
stop
echo "$one $two" | awk '{ printf "Memory per open editor: %.1f MB\n", ($2 - $1) / 1024 }'
