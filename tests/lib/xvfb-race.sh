#!/usr/bin/env bash
# start_xvfb from several tests started at the same moment: each must end up on a display of its own Xvfb. When two
# pick the same free number, one Xvfb takes the display and the other exits; the one that lost must go on to another
# number, not take the winner's display, which its own test would then lose when the winner's test ends.
set -u
here=$(cd "$(dirname "$0")" && pwd)
runs=6
out=$(mktemp -d /tmp/zuzov-xvfb-race.XXXXXX)
trap 'rm -rf "$out"' EXIT

for i in $(seq "$runs"); do
    (
        # shellcheck source=session.sh
        . "$here/session.sh"
        trap '[ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
        if start_xvfb 530 560 320x240x24; then
            echo "$DISPLAY $xvfb_pid" >"$out/$i"
        else
            echo "none" >"$out/$i"
        fi
        # Every test holds its display until all have picked theirs: a number is then in use by one test only.
        for _ in $(seq 150); do
            [ "$(find "$out" -type f | wc -l)" -ge "$runs" ] && break
            sleep 0.1
        done
    ) &
done
wait

fail=0
taken=$(grep -vc '^none$' "$out"/* 2>/dev/null | awk -F: '{ s += $2 } END { print s + 0 }')
[ "$taken" -eq "$runs" ] || { echo "FAIL: $taken of $runs found a display"; fail=1; }
dupes=$(cut -d' ' -f1 "$out"/* 2>/dev/null | sort | uniq -d)
[ -z "$dupes" ] || { echo "FAIL: displays handed to more than one test: $dupes"; fail=1; }
[ "$fail" -eq 0 ] && echo "PASS: $runs tests started at once each got a display of its own Xvfb"
exit "$fail"
