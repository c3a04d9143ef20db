#!/bin/bash
# Figures of the web view layer, measured with the web view test app under Xvfb (a benchmark, not a test):
#   - start to the page's first frames: from creating the component to the page's "ready", which it sends after its
#     second animation frame; warm (one run first to fill the caches), median of the runs;
#   - event round trip component -> page -> component, 300 one after another, median and 95th percentile;
#   - the CPU each process took from its start to the page's "ready" (cpu_to_ready_ms: helper, web, network);
#   - memory of one open view: PSS of the helper and WebKit's processes under it, then per process its PSS, Rss and
#     private dirty pages in MB, and "+llvm" where Mesa's driver (with LLVM) is mapped. PSS splits shared library
#     pages among every process mapping them, other programs' web views included: compare Rss and private dirty
#     across runs taken while others run WebKit.
#   bench/webview-bench.sh [BUILD_DIR] [RUNS]     (build the webview_testapp target first)
set -eu
. "$(dirname "$0")/../tests/lib/session.sh"
build=${1:-build}
runs=${2:-5}
app="$build/tests/webview/webview_testapp"
[ -x "$app" ] || { echo "build $app first (ninja -C $build webview_testapp)"; exit 2; }

open_scratch ry-webview-bench
start_xvfb 90 190 1280x800x24 || { echo "could not start Xvfb" >&2; exit 1; }

rollup_mb() { awk -v k="$2:" '$1 == k { print int($2 / 1024) }' "/proc/$1/smaps_rollup" 2>/dev/null; }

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
        line="$line $(cat "/proc/$p/comm" 2>/dev/null)=$((kb / 1024))/$(rollup_mb "$p" Rss)/$(rollup_mb "$p" Private_Dirty)MB"
        if grep -q libLLVM "/proc/$p/maps" 2>/dev/null; then line="$line+llvm"; fi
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
