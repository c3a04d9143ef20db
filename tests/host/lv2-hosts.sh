#!/usr/bin/env bash
# The LV2 bundle in hosts other than JUCE's, with LV2_PATH pointing at the folder of the built bundle only:
# - lilv's lv2info finds the plug-in under its stable URI, in this bundle, with stereo audio ports and the latency
#   port;
# - jalv instantiates it as a JACK client on a dummy JACK server started here under a name of its own, passes on its
#   latency of 96 samples at 48 kHz, runs it with audio connected for a few seconds and quits cleanly on SIGINT.
# - both list the factory presets of the presets table by label, and jalv loads one (its values are judged in the
#   JUCE host suite and in Ardour, which read them back from the plug-in).
# Every process started here is bounded by timeout and stopped on exit.
# Usage: lv2-hosts.sh BUNDLE URI PRESETS_JSON [lite|full]: the edition (the Lite unless told) says which presets of
# the table are the bundle's and whether it has the full edition's stereo key input beside the main ports.
set -u

bundle=$(cd "$1" && pwd) uri=$2 presets_json=$3 edition=${4:-lite}
case $edition in
    lite) preset_list=presets audio_expected=4 ports_said="stereo in and out" ;;
    full) preset_list=full audio_expected=6 ports_said="stereo in, key and out" ;;
    *) echo "edition: lite or full, not $edition"; exit 2 ;;
esac
export LV2_PATH
LV2_PATH=$(dirname "$bundle")

work=$(mktemp -d)
server="zuzov-lv2-$$-$RANDOM"
client="zuzov-jalv-$$"
jack_pid="" jalv_pid=""
passes=0 failures=0

# shellcheck disable=SC2317 # reached through the exit trap
stop() {
    [ -n "$1" ] && kill "$2" "$1" 2> /dev/null && wait "$1" 2> /dev/null
}

# shellcheck disable=SC2317 # the exit trap
cleanup() {
    exec 3>&- 2> /dev/null
    stop "$jalv_pid" -TERM
    stop "$jack_pid" -TERM
    rm -rf "$work"
}
trap cleanup EXIT

check() {
    local name=$1 detail=$2
    shift 2
    if "$@"; then
        echo "[ ok ] $name"
        passes=$((passes + 1))
    else
        echo "[FAIL] $name${detail:+ - $detail}"
        failures=$((failures + 1))
    fi
}

finish() {
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
    exit
}

# --- lilv -------------------------------------------------------------------------------------------------------
lv2ls > "$work/ls.txt" 2>&1
check "lv2ls lists $uri" "$(head -c 300 "$work/ls.txt")" grep -qxF "$uri" "$work/ls.txt"

timeout 30 lv2info "$uri" > "$work/info.txt" 2>&1
info_rc=$?
check "lv2info describes the plug-in" "exit $info_rc: $(head -c 300 "$work/info.txt")" test "$info_rc" -eq 0
check "lv2info finds it in the built bundle" "$(grep -m1 'Bundle:' "$work/info.txt")" \
    grep -qF "file://${bundle// /%20}/" "$work/info.txt"

audio_ports=$(grep -c 'lv2core#AudioPort' "$work/info.txt")
check "lv2info lists $audio_expected audio ports ($ports_said)" "$audio_ports audio ports" \
    test "$audio_ports" -eq "$audio_expected"
# The key's ports are required: the framework's wrapper copies from the buffer of an optional port a host left out.
# shellcheck disable=SC2016 # the inner shell expands its own "$1"
check "lv2info lists no audio port as optional" "" \
    bash -c '! sed -n "/AudioPort/,/^\$/p" "$1" | grep -q connectionOptional' _ "$work/info.txt"
# shellcheck disable=SC2016 # the inner shell expands its own "$1"
check "lv2info lists the latency port" "" \
    bash -c 'grep -Eq "Symbol: +latency" "$1" && grep -q "reportsLatency" "$1"' _ "$work/info.txt"

# The presets table's labels and names, one "NAME<tab>LABEL" line each.
node -e 'for (const p of JSON.parse(require("fs").readFileSync(process.argv[1]))[process.argv[2]])
  console.log(p.name + "\t" + p.label)' "$presets_json" "$preset_list" > "$work/presets.tsv"
labels=$(cut -f2 "$work/presets.tsv" | sort | paste -sd '|')
info_labels=$(sed -n '/^\tPresets:/,/^$/p' "$work/info.txt" | sed '1s/.*Presets://' | sed 's/^[[:space:]]*//' | grep -v '^$' |
    sort | paste -sd '|')
check "lv2info lists the factory presets by label" "$info_labels" test "$info_labels" = "$labels"

# --- jalv on a dummy JACK server ----------------------------------------------------------------------------------
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

timeout 300 jackd --no-realtime --name "$server" -d dummy -r 48000 -p 256 > "$work/jackd.txt" 2>&1 &
jack_pid=$!
timeout 15 jack_wait --wait --timeout 10 > /dev/null 2>&1
if ! timeout 5 jack_wait --check > /dev/null 2>&1; then
    check "a dummy JACK server starts" "$(tail -n 3 "$work/jackd.txt")" false
    finish
fi

# jalv's console reads commands from stdin: give it a pipe that stays open, so it runs until told to stop.
mkfifo "$work/commands"
exec 3<> "$work/commands"
# Line-buffered, so that what it answers can be waited for while it runs.
timeout 240 stdbuf -oL jalv -x -n "$client" "$uri" < "$work/commands" > "$work/jalv.txt" 2>&1 &
jalv_pid=$!

for _ in $(seq 300); do
    jack_lsp 2> /dev/null | grep -q "^$client:" && break
    sleep 0.2
done
jack_lsp > "$work/ports.txt" 2> /dev/null
check "jalv instantiates the plug-in as a JACK client" "$(tail -n 5 "$work/jalv.txt")" grep -q "^$client:" "$work/ports.txt"

# jalv reads the plug-in's latency port after each run and gives it to JACK as the latency of its own ports.
output_latency() {
    jack_lsp -l "${outs[0]:-none}" 2> /dev/null | sed -n 's/.*playback latency = \[ *\([0-9]*\) .*/\1/p'
}

# The client's audio ports by direction, from "jack_lsp -p -t" (a name line, then its properties and type lines).
client_audio_ports() {
    jack_lsp -p -t 2> /dev/null | awk -v prefix="$client:" -v want="$1" '
        /^[^\t]/ { name = (index($0, prefix) == 1) ? $0 : ""; dir = ""; next }
        name != "" && /properties:/ { dir = ($0 ~ /input/) ? "input" : "output"; next }
        name != "" && /audio/ && dir == want { print name }' | sort
}
mapfile -t ins < <(client_audio_ports input)
mapfile -t outs < <(client_audio_ports output)
latency=""
for _ in $(seq 150); do
    latency=$(output_latency)
    [ "$latency" = 96 ] && break
    sleep 0.2
done
check "the plug-in reports 96 samples of latency at 48 kHz through jalv" "JACK sees ${latency:-nothing}" test "$latency" = 96

connected=0
for i in 0 1; do
    [ -n "${ins[$i]:-}" ] && jack_connect "system:capture_$((i + 1))" "${ins[$i]}" && connected=$((connected + 1))
    [ -n "${outs[$i]:-}" ] && jack_connect "${outs[$i]}" "system:playback_$((i + 1))" && connected=$((connected + 1))
done
check "its audio ports connect to the server's" "$connected of 4 connections" test "$connected" -eq 4

# jalv's own preset list, then one preset loaded while audio runs (judged once jalv has quit).
listed_presets() { grep -c 'https://[^ ]*/presets/[a-z0-9-]* (.*)$' "$work/jalv.txt"; }
echo presets >&3
for _ in $(seq 300); do
    [ "$(listed_presets)" -ge "$(wc -l < "$work/presets.tsv")" ] && break
    sleep 0.1
done
first=$(head -n 1 "$work/presets.tsv" | cut -f1)
echo "preset $uri/presets/$first" >&3
sleep 3
check "jalv is still running after 3 s of audio" "$(tail -n 5 "$work/jalv.txt")" kill -0 "$jalv_pid"

kill -INT "$jalv_pid" 2> /dev/null
wait "$jalv_pid"
jalv_rc=$?
jalv_pid=""
check "jalv quits cleanly" "exit $jalv_rc" test "$jalv_rc" -eq 0
# jalv's output reaches its file when it quits.
listed=$(sed -n 's|.*\(https://[^ ]*/presets/[a-z0-9-]*\) (\(.*\))$|\2|p' "$work/jalv.txt" | sort | paste -sd '|')
check "jalv lists the factory presets by label" "$listed" test "$listed" = "$labels"
# shellcheck disable=SC2016 # the inner shell expands its own "$1"
check "jalv printed no error" "$(grep -iE 'error|fail|unsupported' "$work/jalv.txt" | head -n 3)" \
    bash -c '! grep -qiE "error|fail|unsupported" "$1"' _ "$work/jalv.txt"

finish
