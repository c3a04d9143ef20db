#!/bin/bash
# The editor sleeps while it cannot be seen, in the real standalone app under its own Xvfb: with its window unmapped
# (as a host does that closes its window without destroying the editor, or a window manager that minimises it) the
# web view helper and WebKit's web process do next to nothing, the page neither painting nor taking records; mapped
# again, they are at work at once. Judged by the CPU time the processes take in each state, with wide margins. With no
# sound the marsh rests and a shown face costs little, too little to tell from sleep with confidence; so every window
# is measured under the same steady workload, a wheel turning the frequency knob back and forth, which makes the face
# repaint while it is shown and reaches nothing while its window is unmapped.
#   editor-asleep.sh APP ARTIFACTS_DIR
set -u
app=$1
artifacts=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/session.sh"
mkdir -p "$artifacts"
open_scratch ry-editor-asleep
log="$artifacts/editor-asleep.log"
: > "$log"

fail() {
    echo "FAIL: $*" | tee -a "$log"
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/editor-asleep-failure.png" 2>/dev/null
    exit 1
}

# threads_ns FILE: each thread of the helper's tree (helper and WebKit's processes) with the CPU time it has taken so
# far in nanoseconds, from the scheduler's own count, and its process's name: "tid ns name" lines.
threads_ns() {
    local p t
    for p in $(tree_of "$helper"); do
        for t in /proc/"$p"/task/*; do
            read -r ns _ 2>/dev/null < "$t/schedstat" && echo "${t##*/} $ns $(cat "/proc/$p/comm" 2>/dev/null)"
        done
    done > "$1"
}

# spent_ms BEFORE AFTER: the CPU milliseconds the tree took between two samples, thread by thread, so that a thread
# or process that ends in between takes nothing away and one that starts counts from its birth; the share of each
# process name goes to the log.
spent_ms() {
    awk 'NR == FNR { before[$1] = $2; next }
         { d = $2 - ($1 in before ? before[$1] : 0); if (d > 0) { total += d; by[$3] += d } }
         END { for (n in by) printf "  %s %.0f ms\n", n, by[n] / 1e6 >> "/dev/stderr"; printf "%.0f\n", total / 1e6 }' \
        "$1" "$2" 2>>"$log"
}

# turning SECONDS: the page's CPU milliseconds over that long while the wheel turns the knob under the pointer a
# notch up and a notch down, over and over, every 80 ms; the knob's value stays where it was.
turning() {
    local wheel
    (
        while :; do
            xdotool click 4 2>/dev/null
            sleep 0.08
            xdotool click 5 2>/dev/null
            sleep 0.08
        done
    ) &
    wheel=$!
    threads_ns "$scratch/before"
    sleep "$1"
    threads_ns "$scratch/after"
    spent_ms "$scratch/before" "$scratch/after"
    kill "$wheel" 2>/dev/null
    wait "$wheel" 2>/dev/null
}

start_xvfb 300 360 1600x1000x24 || fail "could not start Xvfb"
"$app" >>"$log" 2>&1 &
app_pid=$!
window=$(xdotool search --sync --limit 1 --name '^Velloran Zuzov Lite$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the app's window never appeared"
# Measured from the face's first paint on: before it, the page is still loading, whatever the clock says.
at=$(wait_view 900 560 60) || fail "no 900 x 560 web view in the window"
read -r vx vy <<<"$at"
for _ in $(seq 300); do face_painted "$vx" "$vy" 900 560 && break; sleep 0.2; done
face_painted "$vx" "$vy" 900 560 || fail "the face never painted in the web view"
helper=$(for p in $(children_of "$app_pid"); do [ "$(cat "/proc/$p/comm")" = "ry-webview-help" ] && echo "$p"; done)
[ -n "$helper" ] || fail "no web view helper"

# The pointer rests on the frequency knob: at 100 % the face fills the window below its title bar and the knob's
# centre sits 271, 494 pixels from the window's corner. Unmapped, the same wheel notches land on the bare root window.
xdotool mousemove --window "$window" 271 494 || fail "could not move the pointer over the knob"
sleep 0.5
awake=$(turning 6)
xdotool windowunmap "$window"
sleep 1
asleep=$(turning 6)
xdotool windowmap "$window"
# The first second after mapping: the page must be at work at once, not after some later catch-up.
first=$(turning 1)
again=$(turning 5)
again=$((again + first))
echo "page CPU over 6 s, knob turning: shown $awake ms, window unmapped $asleep ms, mapped again $again ms" \
    "(first second $first ms)" | tee -a "$log"

[ "$awake" -gt 300 ] || fail "the face was not at work while shown ($awake ms)"
[ "$asleep" -lt 100 ] || fail "the page kept working while its window was unmapped ($asleep ms)"
[ "$asleep" -lt $((awake / 8)) ] || fail "the page kept working while its window was unmapped ($asleep ms)"
[ "$again" -gt $((awake / 3)) ] || fail "the page did not come back to work when mapped again ($again ms)"
[ "$first" -gt $((awake / 6 / 4)) ] || fail "the page was slow to wake when mapped again ($first ms in its first second)"
echo "PASS the editor sleeps while unmapped and wakes when mapped" | tee -a "$log"
