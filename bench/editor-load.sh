#!/bin/bash
# The whole editor's cost, each under its own Xvfb at 100 %: CPU of the app (or host), the web view helper and WebKit's
# processes together (percent of one core, sampled over a window after a warm-up), and the memory (PSS) each process
# holds. One command per figure:
#   bench/editor-load.sh BUILD_DIR [SECONDS] playing   the demo voice playing in the bench app (zuzov_editor_load, built
#                                                      by the zuzov_editor_load target); also memory for one and for
#                                                      two open editors (the difference is the cost of one more)
#   bench/editor-load.sh BUILD_DIR [SECONDS] idle      the standalone app with its editor open and no audio device
#   bench/editor-load.sh BUILD_DIR [SECONDS] jalv      the LV2 in jalv.gtk3 on a dummy JACK server (48 kHz, 256-sample
#                                                      periods) running silence: a host with its transport stopped
#   bench/editor-load.sh BUILD_DIR [RUNS] start        start to first paint of the real editor in the bench app: from
#                                                      asking for the editor to the face's first pixels on screen,
#                                                      one cold run (fresh profile folder), then RUNS warm ones
#                                                      (default 5) and their median
#   bench/editor-load.sh BUILD_DIR [SECONDS] profile   where the CPU goes while the demo voice plays: perf's software
#                                                      clock over every process of the tree, in points of one core
#                                                      per process and library, then the busiest symbols (needs
#                                                      perf, Debian's linux-perf)
#   bench/editor-load.sh BUILD_DIR [SECONDS]           playing, then idle (the default)
# ZUZOV_EDITION=full in the environment measures the full edition instead (its bench app zuzov_full_editor_load, its
# standalone app and LV2 bundle).
# e.g. bench/editor-load.sh build 20 idle. The jalv figure leaves the JACK server's own CPU out. Figures on a machine
# that others use are indicative only: compare before/after pairs taken back to back. PSS splits the pages of WebKit's
# libraries among every process that maps them, other programs' WebKit processes included, so it reads low while
# others run a web view; compare Rss and Private_Dirty (/proc/PID/smaps_rollup) then.
set -u
. "$(dirname "$0")/../tests/lib/session.sh"
build=$(cd "${1:-build}" && pwd)
window=${2:-20}
runs=${2:-5}
what=${3:-default}
if [ "${ZUZOV_EDITION:-lite}" = full ]; then
    app="$build/bench/zuzov_full_editor_load"
    title="Velloran Zuzov"
    standalone="$build/Zuzov_artefacts/Release/Standalone/$title"
    lv2="$build/Zuzov_artefacts/Release/LV2"
    uri="https://ryvane.audio/lv2/velloran-zuzov"
else
    app="$build/bench/zuzov_editor_load"
    title="Velloran Zuzov Lite"
    standalone="$build/ZuzovLite_artefacts/Release/Standalone/$title"
    lv2="$build/ZuzovLite_artefacts/Release/LV2"
    uri="https://ryvane.audio/lv2/velloran-zuzov-lite"
fi

open_scratch ry-editor-load
jack_pid=
trap '[ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null; close_scratch' EXIT

# CPU time of the given pids, all their threads, in nanoseconds. The scheduler's own count: on these machines the
# tick-sampled utime and stime of /proc/PID/stat miss processes that wake often for short moments (they showed the
# app itself at 0 %).
cpu_ns_of() {
    local total=0 p t
    for p in "$@"; do
        t=$(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }') && total=$((total + t))
    done
    echo "$total"
}

bench_app() { # bench_app EDITORS: starts the bench app and waits for its pages to settle
    "$app" --editors="$1" >"$scratch/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do grep -q '^READY' "$scratch/app.log" && break; sleep 0.1; done
    sleep 6
}

standalone_app() { # the standalone app with no audio device (none exists under this bench's environment)
    "$standalone" >"$scratch/app.log" 2>&1 &
    app_pid=$!
    xdotool search --sync --limit 1 --name "^$title\$" >/dev/null 2>&1
    sleep 8
}

jalv_host() { # jalv.gtk3 showing the plug-in's own editor, on a dummy JACK server of its own
    export JACK_DEFAULT_SERVER="ry-bench-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1 LV2_PATH="$lv2"
    jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 &
    jack_pid=$!
    timeout 15 jack_wait --wait --timeout 10 >/dev/null 2>&1
    jalv.gtk3 --jack-name=zuzov-bench "$uri" >"$scratch/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^zuzov-bench:' && break; sleep 0.1; done
    local i=1 port
    for port in $(jack_lsp -p -t 2>/dev/null | awk '
            /^[^\t]/ { name = (index($0, "zuzov-bench:") == 1) ? $0 : ""; dir = ""; next }
            name != "" && /properties:/ { dir = ($0 ~ /input/) ? "input" : "output"; next }
            name != "" && /audio/ && dir == "input" { print name }' | sort); do
        jack_connect "system:capture_$i" "$port" 2>/dev/null
        i=$((i + 1))
    done
    sleep 8
}

stop() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null
        wait "$jack_pid" 2>/dev/null
        jack_pid=
    fi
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

percent() { awk -v d="$1" -v t0="$t0" -v t1="$t1" 'BEGIN { print 100 * d / 1e9 / (t1 - t0) }'; }

cpu() { # cpu TITLE: the CPU of the app's process tree over the window
    local pids p d sum=0
    declare -A start
    pids=$(tree_of "$app_pid")
    for p in $pids; do start[$p]=$(cpu_ns_of "$p"); done
    t0=$(date +%s.%N)
    sleep "$window"
    t1=$(date +%s.%N)
    echo "CPU, $1, over ${window} s (percent of one core):"
    for p in $pids; do
        d=$(( $(cpu_ns_of "$p") - ${start[$p]} ))
        sum=$((sum + d))
        printf '  %-22s %5.1f %%\n' "$(cat "/proc/$p/comm" 2>/dev/null)" "$(percent "$d")"
    done
    printf '  %-22s %5.1f %%\n' "total" "$(percent "$sum")"
}

playing() {
    [ -x "$app" ] || { echo "no $app: build the $(basename "$app") target first" >&2; exit 1; }
    bench_app 1
    cpu "one editor with audio playing"
    echo "Memory (PSS), one editor:"
    memory
    one=$last_total
    stop

    bench_app 2
    echo "Memory (PSS), two editors:"
    memory
    two=$last_total
    stop
    echo "$one $two" | awk '{ printf "Memory per open editor: %.1f MB\n", ($2 - $1) / 1024 }'
}

profile() {
    [ -x "$app" ] || { echo "no $app: build the $(basename "$app") target first" >&2; exit 1; }
    command -v perf >/dev/null || { echo "no perf: apt-get install linux-perf" >&2; exit 1; }
    bench_app 1
    local pids hz=1000 data="$scratch/perf.data"
    pids=$(tree_of "$app_pid" | xargs | tr ' ' ',')
    perf record -q -e cpu-clock -F "$hz" -g -p "$pids" -o "$data" -- sleep "$window" >/dev/null 2>&1
    stop
    # perf's share of all samples, times all samples' share of one core over the window, gives each row's points.
    local samples
    samples=$(perf report -i "$data" --stdio --sort comm 2>/dev/null | sed -n "s/^# Samples: \([0-9.]*\)\([KM]*\) of event.*/\1 \2/p" |
        awk '{ m = ($2 == "K") ? 1e3 : ($2 == "M") ? 1e6 : 1; print $1 * m }')
    echo "Where the CPU goes, one editor with audio playing, over ${window} s (points of one core; perf's clock):"
    perf report -i "$data" --stdio --no-children --sort comm,dso 2>/dev/null | grep -E '^ +[0-9.]+%' |
        awk -v n="$samples" -v w="$window" -v hz="$hz" '{ share = $1 + 0; if (share < 0.5) next
            printf "  %5.1f  %-18s %s\n", share / 100 * n / (w * hz) * 100, $2, $3 }'
    echo "Busiest symbols (share of all samples):"
    perf report -i "$data" --stdio --no-children --sort comm,dso,sym 2>/dev/null | grep -E '^ +[0-9.]+%' | head -n 30
}

idle() {
    [ -x "$standalone" ] || { echo "no $standalone: build its Standalone target first" >&2; exit 1; }
    standalone_app
    cpu "the standalone app idle, no audio device"
    stop
}

jalv() {
    [ -d "$lv2" ] || { echo "no $lv2: build its LV2 target first" >&2; exit 1; }
    jalv_host
    cpu "jalv.gtk3 with the editor open, JACK running silence"
    stop
}

start() {
    [ -x "$app" ] || { echo "no $app: build the $(basename "$app") target first" >&2; exit 1; }
    local i ms all=""
    for i in $(seq 0 "$runs"); do
        ms=$(timeout 60 "$app" --first-paint 2>/dev/null | sed -n 's/^FIRST_PAINT_MS //p')
        if [ "$i" = 0 ]; then
            echo "Start to first paint, cold: ${ms:-none} ms"
        else
            echo "Start to first paint, warm $i: ${ms:-none} ms"
            all="$all ${ms:-none}"
        fi
        sleep 1
    done
    echo "$all" | tr ' ' '\n' | grep -E '^[0-9]+$' | sort -n \
        | awk '{ v[NR] = $1 } END { if (NR) printf "Start to first paint, warm median of %d: %d ms\n", NR, v[int((NR + 1) / 2)] }'
}

start_xvfb 200 260 1920x1200x24 || { echo "could not start Xvfb" >&2; exit 1; }

case "$what" in
playing) playing ;;
idle) idle ;;
jalv) jalv ;;
start) start ;;
profile) profile ;;
default) playing; idle ;;
*) echo "unknown figure $what (playing, idle, jalv, start or profile)" >&2; exit 2 ;;
esac
