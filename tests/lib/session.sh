# shellcheck shell=bash
# Sourced by the window tests and benches: a private Xvfb display and helpers for process trees.

# start_xvfb FIRST LAST GEOMETRY: starts Xvfb on the first free display number in FIRST..LAST, exports DISPLAY and
# sets xvfb_pid; returns 1 when no display could be started.
start_xvfb() {
    local n
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            # The display is ours only when our Xvfb holds its lock: one started at the same moment by another test
            # may have taken the number, and ours then exits while that one's socket is already there.
            if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    return 1
}

# True while pid runs (a zombie counts as gone: its parent, not we, must reap it).
alive() { [ -r "/proc/$1/stat" ] && ! awk '{ exit ($3 == "Z") ? 0 : 1 }' "/proc/$1/stat"; }

children_of() { awk -v p="$1" '$4 == p { print $1 }' /proc/[0-9]*/stat 2>/dev/null; }

descendants_of() {
    local p
    for p in $(children_of "$1"); do echo "$p"; descendants_of "$p"; done
}

# The web view helper the app (PID) started, if it runs.
helper_of() {
    local p
    for p in $(children_of "$1"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "ry-webview-help" ] && { echo "$p"; return 0; }
    done
    return 1
}

# The process and all its descendants, on one line.
tree_of() { echo "$1" "$(descendants_of "$1" | tr '\n' ' ')"; }

# open_scratch NAME: a scratch folder $scratch under /tmp with HOME inside it, and an exit trap that kills the app
# ($app_pid, when set), stops Xvfb ($xvfb_pid, when set) and removes the folder.
open_scratch() {
    scratch=$(mktemp -d "/tmp/$1.XXXXXX")
    export HOME="$scratch/home"
    mkdir -p "$HOME/.config"
    xvfb_pid=
    app_pid=
    trap close_scratch EXIT
}

close_scratch() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}

# wait_gone PID SECONDS: true once PID has gone within SECONDS.
wait_gone() {
    for _ in $(seq $(($2 * 20))); do alive "$1" || return 0; sleep 0.05; done
    return 1
}

# pss_kb PID: the memory the process holds, its shared pages divided among their users, in kB (0 once it has gone).
pss_kb() { awk '/^Pss:/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

# The editor's web view as the window tests find it on screen.
# The absolute position "X Y" of the embedded page's window (the helper's plug) when it is exactly W x H pixels.
find_view() { # find_view W H
    local w
    for w in $(xdotool search --name '^ry-webview-helper$' 2>/dev/null); do
        xdotool getwindowgeometry --shell "$w" 2>/dev/null | awk -F= -v W="$1" -v H="$2" '
            { v[$1] = $2 } END { if (v["WIDTH"] == W && v["HEIGHT"] == H) print v["X"], v["Y"] }'
    done | head -n 1
}

wait_view() { # wait_view W H SECONDS: prints "X Y" of the view once it is mapped
    local at
    for _ in $(seq $(($3 * 10))); do
        at=$(find_view "$1" "$2")
        [ -n "$at" ] && { echo "$at"; return 0; }
        sleep 0.1
    done
    return 1
}

# Whether the face is painted: the page's pixels in the view are not all the editor's background colour.
face_painted() { # face_painted X Y W H
    local colours
    colours=$(import -window root -crop "$3x$4+$1+$2" +repage png:- 2>/dev/null | convert png:- -scale 10% -format %k info: 2>/dev/null)
    [ "${colours:-1}" -gt 8 ]
}
