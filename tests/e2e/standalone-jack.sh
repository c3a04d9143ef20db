#!/bin/bash
# A standalone app as a user patches it into JACK: under its own Xvfb, with HOME in a scratch folder and a dummy JACK
# server of its own.
#   standalone-jack.sh APP CLIENT JACK_VOICE RENDER ARTIFACTS_DIR [RENDER_OPTION...]
# 1. The app's binary does not link libjack: the framework loads it when the app starts, so the app still runs where
#    JACK is not installed.
# 2. The app's settings file says JACK (the framework's audio set-up, with the input not muted); the app starts and
#    registers its client CLIENT with two inputs and two outputs on the server.
# 3. JACK_VOICE (zuzov_jack_voice) plays the demo voice into the app's inputs and records its outputs; RENDER
#    (zuzov-render, given RENDER_OPTIONs) de-esses the same voice offline; every sibilant burst must come back from
#    the app cut by at least 6 dB and within 1 dB of the renderer's cut, every voiced part as the renderer leaves it.
# Nothing here waits on the clock: each step waits for what it needs (the server, the ports, the recording), bounded
# only so that a hang fails.
set -u
app=$1
client=$2
jack_voice=$3
render=$4
artifacts=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/session.sh"
mkdir -p "$artifacts"
open_scratch ry-standalone-jack
name=$(basename "$app" | tr ' ' '-' | tr '[:upper:]' '[:lower:]')
log="$artifacts/standalone-jack-$name.log"
: > "$log"
seconds=6

say() { echo "$*" | tee -a "$log"; }
fail() {
    say "FAIL: $*"
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/standalone-jack-$name-failure.png" 2>/dev/null
    exit 1
}

# 1. No link to libjack.
! readelf -d "$app" | grep -q 'NEEDED.*libjack' || fail "the app links libjack; it must load it at run time"
say "PASS the app does not link libjack"

# 2. A dummy JACK server of this test's own, and the app set to JACK.
export JACK_DEFAULT_SERVER="ry-jack-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
# Synchronous: each cycle waits for every client, so a loaded machine slows the cycles down instead of dropping them.
jackd --no-realtime --sync --timeout 10000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 \
    > "$scratch/jackd.txt" 2>&1 &
jack_pid=$!
# The app leaves the server first and on its own (the framework quits on SIGINT and closes its client): a client that
# vanishes mid-cycle keeps a synchronous server waiting on it for the whole timeout, cycle after cycle.
stop_jack() {
    if [ -n "$app_pid" ]; then
        kill -INT "$app_pid" 2>/dev/null
        wait_gone "$app_pid" 30 || kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=
    fi
    kill -TERM "$jack_pid" 2>/dev/null
    wait_gone "$jack_pid" 30 || kill -KILL "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
}
trap 'stop_jack; close_scratch' EXIT
timeout 60 jack_wait --wait --timeout 60 > /dev/null 2>&1
timeout 10 jack_wait --check > /dev/null 2>&1 || fail "the dummy JACK server did not start: $(tail -n 3 "$scratch/jackd.txt")"

start_xvfb 300 360 1600x1000x24 || fail "could not start Xvfb"
cat > "$HOME/.config/$client.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

"$app" >> "$log" 2>&1 &
app_pid=$!
ports() { jack_lsp 2>/dev/null | grep -F "$client:" | sort; }
want=$(printf '%s\n' "$client:in_1" "$client:in_2" "$client:out_1" "$client:out_2" | sort)
for _ in $(seq 600); do
    [ "$(ports)" = "$want" ] && break
    alive "$app_pid" || fail "the app quit before registering its ports (see $log)"
    sleep 0.1
done
[ "$(ports)" = "$want" ] || fail "the app's ports on the JACK server are '$(ports | paste -sd ' ')', not in_1, in_2, out_1, out_2"
say "PASS the app registered $(ports | paste -sd ' ')"

# 3. The demo voice through the app and through the renderer.
cd "$scratch" || fail "no scratch folder"
"$jack_voice" play "$client" "$seconds" sent.wav got.wav 2>&1 | tee -a "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "the test's JACK client did not record the app"
alive "$app_pid" || fail "the app quit while it played"
"$render" "$@" sent.wav rendered.wav >> "$log" 2>&1 || fail "zuzov-render failed (see $log)"
"$jack_voice" compare "$seconds" sent.wav rendered.wav got.wav 2>&1 | tee -a "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || { cp sent.wav rendered.wav got.wav "$artifacts/" 2>/dev/null; fail "the app did not de-ess the voice as the renderer does"; }
say "PASS $client de-esses the voice through JACK as zuzov-render does"
