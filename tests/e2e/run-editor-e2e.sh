#!/bin/bash
# The editor end to end, in the real standalone app under its own Xvfb, with HOME in a scratch folder:
#   run-editor-e2e.sh APP STAGED_WEB_DIR ARTIFACTS_DIR
# 1. A saved state (freq 3000 Hz, thr -40 dB) is planted in the app's settings file. The app opens, the helper starts
#    and the face's pages, served from memory, appear in the editor's web view (a screenshot is kept).
# 2. The Threshold knob is dragged down with real pointer events. The face only sends moves once it has received the
#    processor's full state, and its drag starts from the value it was sent, so a saved thr a little below -40 (and
#    freq still 3000) shows: "ready" went out, a full "ryState" came back, and the move reached the parameter.
#    With the knob focused, the face keeps the Up key for itself (it moves the knob) and hands the space bar on: the
#    app's window gets it (an X client watching the window's key events sees it arrive), as a host's window would.
# 3. Listen: Band on the face's Listen switch rings the scene in the Hush colour. The helper is killed: the page that
#    comes back shows Off, as the editor set the engine's listen back to off when the page was lost.
# 4. The window-size menu is set to 125 %: the face's "zoom" resizes the editor and the window to 1125 by 700.
# 5. The helper dies 20 times (SIGKILL, SIGABRT, SIGTERM in turn) with two busy loops loading the machine: each time
#    the app stays up and the page comes back by itself in a new helper. Then the close button saves and quits. The
#    saved state holds the dragged thr and the window scale 1.25.
# 6. A second launch opens at the remembered size; killing the app with SIGKILL ends the helper and WebKit's processes.
set -u
app=$1
web=$2
artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/session.sh"
mkdir -p "$artifacts"
open_scratch ry-editor-e2e
settings="$HOME/.config/Velloran Zuzov Lite.settings"
log="$artifacts/editor-e2e.log"
: > "$log"

say() { echo "$*" | tee -a "$log"; }
fail() {
    say "FAIL: $*"
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/editor-e2e-failure.png" 2>/dev/null
    exit 1
}

# Whether the screen's pixel at X Y is the Hush colour (a pale lilac) rather than the slate around the scene.
hush_at() { # hush_at X Y
    import -window root -crop "1x1+$1+$2" +repage png:- 2>/dev/null |
        convert png:- -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null |
        awk '{ exit !($3 > 150 && $3 > $2 + 15 && $1 > $2) }'
}

# The app's web view helper once it is another than OLD, within 15 s.
new_helper() { # new_helper OLD
    local h
    for _ in $(seq 300); do
        h=$(helper_of "$app_pid") && [ "$h" != "$1" ] && { echo "$h"; return 0; }
        sleep 0.05
    done
    return 1
}

launch() {
    "$app" >>"$log" 2>&1 &
    app_pid=$!
    window=$(xdotool search --sync --limit 1 --name '^Velloran Zuzov Lite$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "the app's window never appeared"
}

# Where the knob and the menu sit on the face, in design pixels (the face is measured in Chromium, same pages).
layout=$(node "$here/face-layout.mjs" "$web") || { echo "FAIL: could not measure the face" | tee -a "$log"; exit 1; }
read -r kx ky <<<"$(awk '$1 == "thr" { print $2, $3 }' <<<"$layout")"
read -r fx fy <<<"$(awk '$1 == "freq" { print $2, $3 }' <<<"$layout")"
read -r mx my <<<"$(awk '$1 == "winSize" { print $2, $3 }' <<<"$layout")"
read -r bx by <<<"$(awk '$1 == "band" { print $2, $3 }' <<<"$layout")"
read -r rx ry <<<"$(awk '$1 == "ring" { print $2, $3 }' <<<"$layout")"

start_xvfb 300 360 1600x1000x24 || fail "could not start Xvfb"

# The Frequency knob's pixels, 48 px around its centre, as a digest.
freq_knob() { # freq_knob X Y (the view's corner)
    import -window root -crop "48x48+$(($1 + fx - 24))+$(($2 + fy - 24))" +repage rgb:- 2>/dev/null | md5sum
}

# 0. The knob as the face draws it at the default Frequency, from a launch without any saved state; the saved state
#    planted below has another, so the knob looks otherwise once the face has the state the editor sends it.
launch
at=$(wait_view 900 560 30) || fail "no 900 x 560 web view in the window"
read -r vx vy <<<"$at"
for _ in $(seq 150); do face_painted "$vx" "$vy" 900 560 && break; sleep 0.2; done
face_painted "$vx" "$vy" 900 560 || fail "the face never painted in the web view"
default_knob=$(freq_knob "$vx" "$vy")
kill -9 "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=
for p in $(pgrep -f 'ry-webview-helper .*--parent='); do grep -qz "^HOME=$HOME" "/proc/$p/environ" 2>/dev/null && wait_gone "$p" 10; done
node "$here/standalone-state.mjs" plant "$settings" freq=3000 thr=-40 range=8 bypass=0

# 1. Open: helper, page, face.
launch
for _ in $(seq 100); do helper=$(helper_of "$app_pid") && break; sleep 0.1; done
[ -n "${helper:-}" ] || fail "the app started no web view helper"
at=$(wait_view 900 560 30) || fail "no 900 x 560 web view in the window"
read -r vx vy <<<"$at"
for _ in $(seq 150); do face_painted "$vx" "$vy" 900 560 && break; sleep 0.2; done
face_painted "$vx" "$vy" 900 560 || fail "the face never painted in the web view"
# The face takes moves only once it has the processor's state: wait for it to show the saved Frequency.
for _ in $(seq 300); do [ "$(freq_knob "$vx" "$vy")" != "$default_knob" ] && break; sleep 0.2; done
[ "$(freq_knob "$vx" "$vy")" != "$default_knob" ] || fail "the face never showed the saved state's Frequency"
import -window root "$artifacts/editor-e2e.png"
say "PASS page served from memory and painted (helper $helper, view at $vx,$vy)"

# 2. Drag the Threshold knob down by 30 design pixels: a sixth of its travel, 10 dB.
x=$((vx + kx)); y=$((vy + ky))
xdotool mousemove "$x" "$y" sleep 0.2 mousedown 1
for d in $(seq 3 3 30); do xdotool mousemove "$x" $((y + d)) sleep 0.03; done
xdotool sleep 0.2 mouseup 1
sleep 0.5
import -window root "$artifacts/editor-e2e-dragged.png"

# The window's key events as an X client sees them. A space bar pressed until xev shows it says xev is listening; then
# Up and a second space go in that order, and once that space has arrived an Up that reached the window would be there.
keys="$scratch/window-keys.txt"
xev -id "$window" -event keyboard > "$keys" 2>&1 &
xev_pid=$!
spaces() { awk '/^KeyPress/ { p = 1 } /^KeyRelease/ { p = 0 } p && /space\)/ { n++ } END { print n + 0 }' "$keys"; }
for _ in $(seq 100); do xdotool key space; sleep 0.1; [ "$(spaces)" -gt 0 ] && break; done
[ "$(spaces)" -gt 0 ] || fail "the space bar, which the face does not use, did not reach the app's window"
sent=$(($(spaces) + 1))
xdotool key Up key space
for _ in $(seq 300); do [ "$(spaces)" -ge "$sent" ] && break; sleep 0.1; done
kill "$xev_pid" 2>/dev/null; wait "$xev_pid" 2>/dev/null
[ "$(spaces)" -ge "$sent" ] || fail "the space bar after Up did not reach the app's window"
! grep -q 'Up)' "$keys" || fail "the Up key, which the focused knob uses, reached the app's window too"
say "PASS keys: the face kept Up for its knob and handed the space bar to the app's window"

# 3. Listen to the band; then lose the page with its helper.
hush_at $((vx + rx)) $((vy + ry)) && fail "the scene is ringed in the Hush colour before anyone listens"
xdotool mousemove $((vx + bx)) $((vy + by)) sleep 0.2 click 1
for _ in $(seq 30); do hush_at $((vx + rx)) $((vy + ry)) && break; sleep 0.1; done
hush_at $((vx + rx)) $((vy + ry)) || fail "Band on the Listen switch did not ring the scene in the Hush colour"
import -window root "$artifacts/editor-e2e-listening.png"
kill -KILL "$helper"
wait_gone "$helper" 5 || fail "the helper survived SIGKILL while listening"
helper=$(new_helper "$helper") || fail "no new helper within 15 s of losing the listening page"
at=$(wait_view 900 560 20) || fail "the page's view did not come back after the listening page was lost"
read -r vx vy <<<"$at"
for _ in $(seq 150); do face_painted "$vx" "$vy" 900 560 && break; sleep 0.1; done
sleep 1
hush_at $((vx + rx)) $((vy + ry)) && fail "the page that came back after its helper died still shows listening"
say "PASS listen: Band rings the scene; the page that comes back after its helper died shows Off"

# 4. The window-size menu: 100 % -> 125 % (two steps down in its list). The window keeps its frame around the editor.
frame=$(( $(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p') - 900 ))
# The menu's list is a window of the helper's own on the root window: the keys go once it is up.
popup() { xdotool search --maxdepth 1 --onlyvisible --name '^ry-webview-helper$' 2>/dev/null | head -n 1; }
xdotool mousemove $((vx + mx)) $((vy + my)) sleep 0.2 click 1
for _ in $(seq 100); do [ -n "$(popup)" ] && break; sleep 0.1; done
[ -n "$(popup)" ] || fail "the window-size menu did not open its list"
xdotool key --delay 200 Down Down Return
at=$(wait_view 1125 700 10) || fail "the window-size menu's 125 % did not resize the editor to 1125 x 700"
read -r wx wy ww wh <<<"$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')"
[ "$ww" -eq $((1125 + frame)) ] || fail "the window is $ww wide after the zoom, not 1125 + its frame of $frame"
say "PASS zoom 1.25: editor 1125 x 700, window ${ww} x ${wh}"

# 5. Kill the helper again and again beside two busy loops; the app must stay up, bring its page back each time, and
#    still quit cleanly through its close button.
busy=()
for _ in 1 2; do ( while :; do :; done ) & busy+=("$!"); done
stop_busy() { [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null; busy=(); }
signals=(KILL ABRT TERM)
times=""
for i in $(seq 0 19); do
    sig=${signals[$((i % 3))]}
    kill -"$sig" "$helper"
    killed_at=$(date +%s%N)
    wait_gone "$helper" 5 || { stop_busy; fail "the helper survived SIG$sig"; }
    alive "$app_pid" || { stop_busy; fail "the app died with its helper (kill $((i + 1)), SIG$sig)"; }
    helper=$(new_helper "$helper") || { stop_busy; fail "no new helper within 15 s of kill $((i + 1)) (SIG$sig)"; }
    at=$(wait_view 1125 700 20) || { stop_busy; fail "the page's view did not come back after kill $((i + 1))"; }
    read -r vx vy <<<"$at"
    for _ in $(seq 150); do face_painted "$vx" "$vy" 1125 700 && break; sleep 0.1; done
    face_painted "$vx" "$vy" 1125 700 || { stop_busy; fail "the face did not paint again after kill $((i + 1))"; }
    times="$times $(( ($(date +%s%N) - killed_at) / 1000000 ))"
done
stop_busy
alive "$app_pid" || fail "the app died"
say "PASS 20 helper deaths beside two busy loops: the app stayed up and the face came back each time (ms:$times)"
read -r wx wy ww wh <<<"$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')"
xdotool mousemove $((wx + ww - 12)) $((wy + 12)) sleep 0.2 click 1
wait_gone "$app_pid" 10 || fail "the app did not quit from its close button after the helper died"
wait "$app_pid"; app_pid=
say "PASS the app stayed responsive without its helper and quit"

saved=$(node "$here/standalone-state.mjs" read "$settings") || fail "no saved state after quitting"
echo "$saved" >>"$log"
thr=$(sed -n 's/^thr=//p' <<<"$saved")
freq=$(sed -n 's/^freq=//p' <<<"$saved")
scale=$(sed -n 's/^winScale=//p' <<<"$saved")
awk -v t="$thr" 'BEGIN { exit !(t <= -47 && t >= -53) }' || fail "saved thr is $thr, expected about -50 (dragged 10 dB down from -40)"
awk -v f="$freq" 'BEGIN { exit !(f > 2999 && f < 3001) }' || fail "saved freq is $freq, expected the planted 3000"
awk -v s="$scale" 'BEGIN { exit !(s == 1.25) }' || fail "saved winScale is '$scale', expected 1.25"
say "PASS the knob's move is in the saved state: thr $thr, freq $freq, winScale $scale"

# 6. Reopen at the remembered size, then kill the app: the helper and WebKit's processes must go.
launch
ww=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
[ "$ww" -eq $((1125 + frame)) ] || fail "the second launch opened $ww wide, not at the remembered 1125 + $frame"
for _ in $(seq 100); do helper=$(helper_of "$app_pid") && break; sleep 0.1; done
at=$(wait_view 1125 700 30) || fail "no 1125 x 700 web view in the second launch"
read -r vx vy <<<"$at"
for _ in $(seq 150); do face_painted "$vx" "$vy" 1125 700 && break; sleep 0.2; done
webkit=$(descendants_of "$helper")
[ -n "$webkit" ] || fail "the helper runs no WebKit processes"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null; app_pid=
wait_gone "$helper" 3 || fail "the helper $helper outlived the app"
for p in $webkit; do wait_gone "$p" 3 || fail "WebKit's process $p outlived the app"; done
say "PASS killing the app ended the helper and its $(echo "$webkit" | wc -w) WebKit processes"
