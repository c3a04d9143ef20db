#!/bin/bash
# The plug-in's editor inside a plug-in host, under a private Xvfb with HOME in a scratch folder:
#   run-editor-host.sh HOST VST3_BUNDLE LV2_BUNDLE ARTIFACTS_DIR [HOST_OPTION...] (e.g. --edition full)
# HOST (zuzov-editor-host) opens each bundle's editor through JUCE's hosting, checks the helper beside the plug-in's
# binary, the painted page (screenshots kept in ARTIFACTS_DIR), a resize through the wrapper and ten close/reopen
# cycles; see tests/host/editor/EditorCycles.h. Afterwards no process it started may be left.
set -u
host=$1 vst3=$2 lv2=$3 artifacts=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../lib/session.sh"
mkdir -p "$artifacts"
open_scratch ry-editor-host
log="$artifacts/editor-host.log"

start_xvfb 400 460 1600x1000x24 || { echo "FAIL: could not start Xvfb"; exit 1; }

timeout -k 5 240 "$host" --vst3 "$vst3" --lv2 "$lv2" --artifacts "$artifacts" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# The host checks its own children; this catches a helper that escaped it (reparented to init, say). A helper still
# ending as the host exits is given time to go, however loaded the machine; one still there after 10 s escaped.
strays() {
    pgrep -u "$(id -u)" -f "ry-webview-helper .*--parent=" | while read -r p; do
        grep -qz "^HOME=$HOME" "/proc/$p/environ" 2>/dev/null && echo "$p"; done
}
for _ in $(seq 100); do
    stray=$(strays)
    [ -z "$stray" ] && break
    sleep 0.1
done
if [ -n "$stray" ]; then
    echo "[FAIL] web view helpers outlived the host: $stray" | tee -a "$log"
    xargs kill -9 <<<"$stray" 2>/dev/null
    exit 1
fi
exit "$status"
