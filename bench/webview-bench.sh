#!/bin/bash
# Figures of the web view layer, measured with the web view test app under Xvfb (a benchmark, not a test):
#   - start to the page's first frames: from creating the component to the page's "ready", which it sends after its
#     second animation frame; warm (one run first to fill the caches), median of the runs;
#   - event round trip component -> page -> component, 300 one after another, median and 95th percentile;
#   - memory of one open view: PSS of the helper and WebKit's processes under it.
#   bench/webview-bench.sh [BUILD_DIR] [RUNS]     (build the webview_testapp target first)
set -eu
build=${1:-build}
runs=${2:-5}
app="$build/tests/webview/webview_testapp"
[ -x "$app" ] || { echo "build $app first (ninja -C $build webview_testapp)"; exit 2; }

scratch=$(mktemp -d /tmp/ry-webview-bench.XXXXXX)
export HOME="$scratch/home"
mkdir -p "$HOME"
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    export DISPLAY=":$n"
    break
done

descendants() {
    local p
    echo "$1"
    for p in $(awk -v p="$1" '$4 == p { print $1 }' /proc/[0-9]*/stat 2>/dev/null); do
        descendants "$p"
    done
}

pss_kb() {
    awk '/^Pss:/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0
}

one_run() {
    local log="$scratch/run.log"
    : > "$log"
    "$app" bench --data="$scratch/data" >"$log" 2>&1 &
    app_pid=$!
    for _ in $(seq 600); do
        grep -q '^HOLD' "$log" && break
        sleep 0.1
    done
    sleep 2
    local helper total=0 line=""
    helper=$(sed -n 's/^HOLD pid=//p' "$log")
    for p in $(descendants "$helper"); do
        kb=$(pss_kb "$p")
        total=$((total + kb))
        line="$line $(cat /proc/$p/comm 2>/dev/null)=$((kb / 1024))MB"
    done
    echo "$(grep '^FIGURES' "$log" | cut -d' ' -f2-) pss_total_mb=$((total / 1024))$line"
    kill -9 "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    sleep 1
}

echo "cold: $(one_run)"
for i in $(seq "$runs"); do
    echo "warm $i: $(one_run)"
done
