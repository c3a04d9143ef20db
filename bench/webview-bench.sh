#!/bin/bash
# Figures of the web view layer, measured with the web view test app under Xvfb (a benchmark, not a test):
#   - start to the page's first frames: from creating the component to the page's "ready", which it sends after its
#     second animation frame; warm (one run first to fill the caches), median of the runs;
#   - event round trip component -> page -> component, 300 one after another, median and 95th percentile;
#   - memory of one open view: PSS of the helper and WebKit's processes under it.
#   bench/webview-bench.sh [BUILD_DIR] [RUNS]     (build the webview_testapp target first)
set -eu
. "$(dirname "$0")/../tests/lib/session.sh"
build=${1:-build}
runs=${2:-5}
app="$build/tests/webview/webview_testapp"
[ -x "$app" ] || { echo "build $app first (ninja -C $build webview_testapp)"; exit 2; }

open_scratch ry-webview-bench
start_xvfb 90 190 1280x800x24 || { echo "could not start Xvfb" >&2; exit 1; }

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
    for p in $(tree_of "$helper"); do
        kb=$(pss_kb "$p")
        total=$((total + kb))
        line="$line $(cat "/proc/$p/comm" 2>/dev/null)=$((kb / 1024))MB"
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
