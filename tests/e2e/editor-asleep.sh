#!/bin/bash
# The editor sleeps while it cannot be seen, in the real standalone app under its own Xvfb: with its window unmapped
# (as a host does that closes its window without destroying the editor, or a window manager that minimises it) the
# web view helper and WebKit's web process do next to nothing, the page neither painting nor taking records; mapped
# again, they are at work at once. Judged by the CPU time the processes take in each state, with wide margins: awake,
# the face takes its records (with no sound its marsh is at rest and paints next to nothing, but the records flow);
# asleep, nothing should run at all.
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

spent() { # spent SECONDS: the page's CPU milliseconds over that long
    local a
    a=$(page_ms)
    sleep "$1"
    echo $(($(page_ms) - a))
}

start_xvfb 300 360 1600x1000x24 || fail "could not start Xvfb"
"$app" >>"$log" 2>&1 &
app_pid=$!
window=$(xdotool search --sync --limit 1 --name '^Velloran Zuzov Lite$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the app's window never appeared"
sleep 8
helper=$(for p in $(children_of "$app_pid"); do [ "$(cat "/proc/$p/comm")" = "ry-webview-help" ] && echo "$p"; done)
[ -n "$helper" ] || fail "no web view helper"

awake=$(spent 6)
xdotool windowunmap "$window"
sleep 1
asleep=$(spent 6)
xdotool windowmap "$window"
sleep 0.5
again=$(spent 6)
echo "page CPU over 6 s: shown $awake ms, window unmapped $asleep ms, mapped again $again ms" | tee -a "$log"

[ "$awake" -gt 40 ] || fail "the face was not at work while shown ($awake ms)"
[ "$asleep" -lt $((awake / 3)) ] || fail "the page kept working while its window was unmapped ($asleep ms)"
[ "$again" -gt $((awake / 4)) ] || fail "the page did not come back to work when mapped again ($again ms)"
echo "PASS the editor sleeps while unmapped and wakes when mapped" | tee -a "$log"
