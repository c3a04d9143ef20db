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

fail() { echo "FAIL: $*" | tee -a "$log"; exit 1; }

# CPU time of the helper's tree (helper and WebKit's processes), in milliseconds, from the scheduler's own count.
page_ms() {
    local t=0 p
    for p in $(tree_of "$helper"); do
        t=$((t + $(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s / 1e6 }')))
    done
    echo "$t"
}

# turning SECONDS: the page's CPU milliseconds over that long while the wheel turns the knob under the pointer a
# notch up and a notch down, over and over, every 80 ms; the knob's value stays where it was.
turning() {
    local a wheel
    (
        while :; do
            xdotool click 4 2>/dev/null
            sleep 0.08
            xdotool click 5 2>/dev/null
            sleep 0.08
        done
    ) &
    wheel=$!
    a=$(page_ms)
    sleep "$1"
    echo $(($(page_ms) - a))
    kill "$wheel" 2>/dev/null
    wait "$wheel" 2>/dev/null
}

start_xvfb 300 360 1600x1000x24 || fail "could not start Xvfb"
"$app" >>"$log" 2>&1 &
app_pid=$!
window=$(xdotool search --sync --limit 1 --name '^Velloran Zuzov Lite$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the app's window never appeared"
sleep 8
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
