#!/bin/bash
# Runs one web view scenario under its own Xvfb, with HOME in a scratch folder.
#   run-webview-test.sh SCENARIO TESTAPP ARTIFACTS_DIR
# Scenarios that the app judges alone: page (twice, the second run must find the first one's local storage),
# helper-killed, helper-stopped, no-helper (the app copied to a folder without the helper), and, with OpenGL compositing
# forced, gpu-web-died, gpu-helper-died, gpu-never-ready (here the app's log line must also say why it fell back to
# software) and gpu-slow-page. app-killed needs the outside: it takes a screenshot, checks that the page's own colour is
# on screen and that the helper runs no OpenGL, presses keys in the page (one it uses stays there, one it leaves reaches
# a key listener on the window), kills the app with SIGKILL and expects the helper and WebKit's processes to go.
set -u
. "$(dirname "$0")/../lib/session.sh"
scenario=$1
app=$2
artifacts=$3
mkdir -p "$artifacts"
open_scratch ry-webview-test
log="$artifacts/webview-$scenario.log"
: > "$log"

fail() {
    echo "FAIL $scenario: $*" | tee -a "$log"
    exit 1
}

start_xvfb 90 190 1280x800x24 || fail "could not start Xvfb"

case "$scenario" in
page)
    "$app" page --launches=0 --data="$scratch/data" >>"$log" 2>&1 || fail "first launch (see $log)"
    "$app" page --launches=1 --data="$scratch/data" >>"$log" 2>&1 || fail "second launch (see $log)"
    [ -n "$(find "$scratch/data" -ipath '*localstorage*' -type f 2>/dev/null)" ] \
        || fail "no local storage in the data folder"
    ;;
helper-killed|helper-stopped)
    "$app" "$scenario" --data="$scratch/data" >>"$log" 2>&1 || fail "see $log"
    ;;
gpu-web-died|gpu-helper-died|gpu-never-ready)
    RY_WEBVIEW_GPU=on "$app" "$scenario" --data="$scratch/data" >>"$log" 2>&1 || fail "see $log"
    grep -q 'failed (.*); pages are drawn in software for the rest of this session' "$log" \
        || fail "no log line said why pages are drawn in software"
    ;;
gpu-slow-page)
    RY_WEBVIEW_GPU=on "$app" "$scenario" --data="$scratch/data" >>"$log" 2>&1 || fail "see $log"
    ;;
no-helper)
    mkdir -p "$scratch/alone"
    cp "$app" "$scratch/alone/"
    "$scratch/alone/$(basename "$app")" no-helper >>"$log" 2>&1 || fail "see $log"
    ;;
app-killed)
    "$app" hold --data="$scratch/data" >>"$log" 2>&1 &
    app_pid=$!
    for _ in $(seq 400); do
        grep -q '^READY' "$log" && break
        sleep 0.1
    done
    ready=$(grep '^READY' "$log") || fail "the page never became ready (see $log)"
    read -r pid x y w h <<<"$(sed -E 's/^READY //; s/[a-z]+=//g' <<<"$ready")"   # READY pid=P x=X y=Y w=W h=H
    cx=$((x + w / 2))
    cy=$((y + h / 2))
    import -window root "$artifacts/webview.png"
    colour=$(convert "$artifacts/webview.png" -format "%[hex:u.p{$cx,$cy}]" info:)
    [ "${colour:0:6}" = "2060C0" ] || fail "the page is not on screen: $colour at $cx,$cy"

    # Drawn in software (no GPU here), neither the helper nor WebKit's processes composite with OpenGL: that shows as
    # WebKit's threaded compositor, or as the worker threads of Mesa's software renderer (had it been loaded for GDK's
    # visuals; Mesa starts them only when given more than one core).
    for p in $(tree_of "$pid"); do
        if cat /proc/"$p"/task/*/comm 2>/dev/null | grep -qE '^llvmpipe|Compositor$'; then
            fail "process $p of the helper's composites with OpenGL"
        fi
    done

    xdotool mousemove "$cx" "$cy" click 1
    sleep 0.3
    xdotool key Right
    for _ in $(seq 50); do
        grep -q '^KEY ArrowRight' "$log" && break
        sleep 0.1
    done
    grep -q '^KEY ArrowRight' "$log" || fail "the arrow key did not reach the page"

    # Keys the page leaves go on to the window around the view; the one it uses (ArrowUp) stays in the page.
    xdotool key Up sleep 0.3 key a
    for _ in $(seq 50); do
        grep -q '^WINDOWKEY A$' "$log" && break
        sleep 0.1
    done
    grep -q '^KEY a$' "$log" || fail "the key a did not reach the page"
    grep -q '^WINDOWKEY A$' "$log" || fail "the key a, unused by the page, did not reach the window"
    grep -q '^KEY ArrowUp$' "$log" || fail "the key Up did not reach the page"
    ! grep -q '^WINDOWKEY cursor up' "$log" || fail "the key Up, which the page used, reached the window too"

    webkit=$(children_of "$pid")
    kill -9 "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=
    wait_gone "$pid" 3 || fail "the helper $pid outlived the app"
    for p in $webkit; do
        wait_gone "$p" 3 || fail "WebKit's process $p outlived the app"
    done
    echo "PASS app-killed" >>"$log"
    ;;
*)
    fail "unknown scenario"
    ;;
esac
cat "$log"
