#!/bin/bash
# The standalone app finds its web view helper however it is started, under its own Xvfb. An installed app is started
# by its bare name from PATH (its desktop entry says Exec=NAME, and the package's /usr/bin/NAME is a link to it), from
# any working folder; the helper lies beside the real program, not beside the link. Each way below starts the app
# from a working folder that holds neither, and passes once the app has started its helper.
#   app-from-path.sh APP ARTIFACTS_DIR
# Ends with "N passed, N failed".
set -u
app=$1
artifacts=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/session.sh"
mkdir -p "$artifacts"
open_scratch ry-app-from-path
log="$artifacts/app-from-path.log"
: > "$log"
start_xvfb 140 180 1280x800x24 || { echo "FAIL: no Xvfb display"; exit 1; }

mkdir -p "$scratch/linked" "$scratch/elsewhere"
ln -s "$app" "$scratch/linked/velloran-zuzov-lite"

# how | PATH folder | command
ways=(
    "by a link's bare name from PATH|$scratch/linked|velloran-zuzov-lite"
    "by its own bare name from PATH|$(dirname "$app")|$(basename "$app")"
    "by its full path|/nonexistent|$app"
)

passed=0
failed=0
for way in "${ways[@]}"; do
    IFS='|' read -r how folder command <<< "$way"
    (cd "$scratch/elsewhere" && PATH="$folder:$PATH" exec "$command") >> "$log" 2>&1 &
    app_pid=$!
    # The helper starts as the editor opens, within a second or two of the window; the wait ends on it, and a
    # minute without it is a failure, not a slow machine.
    helper=""
    for _ in $(seq 600); do
        helper=$(helper_of "$app_pid") && break
        alive "$app_pid" || break
        sleep 0.1
    done
    if [ -n "$helper" ]; then
        echo "[ ok ] started $how: the helper runs ($(readlink "/proc/$helper/exe"))"
        passed=$((passed + 1))
    else
        echo "[FAIL] started $how: no helper started"
        import -window root "$artifacts/app-from-path-failure.png" 2>/dev/null
        failed=$((failed + 1))
    fi
    kill -9 "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    [ -z "$helper" ] || wait_gone "$helper" 10
    app_pid=
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
