#!/usr/bin/env bash
# The plug-in in a real DAW: Debian's Ardour 7 without its editor (ardour7-lua, dummy backend), HOME and LV2_PATH in a
# scratch folder so nothing installed elsewhere takes part. Steps (see session.lua for the session side):
#  1. The VST3 bundle is copied into ~/.vst3 with an older time stamp and scanned (Ardour without its editor reads
#     only the scan cache, and ignores an entry older than the module); the LV2 bundle is found through LV2_PATH.
#  2. A session records a take on three stereo tracks; the takes' files are overwritten with a demo voice (Ardour 7's
#     Lua cannot import), and the plug-in-free track must bounce back exactly that input.
#  3. The plug-in goes on one track per format, set to 5000 Hz, -30 dB, 12 dB: its bounce (latency-compensated by
#     the DAW) must equal zuzov-render's at the same values. Range is then automated from 0 to 24 dB at 1.5 s: before
#     the step the sound must be zuzov-render's at Range 0, after it at Range 24, and the two must differ. 200 ms
#     either side of the step are not judged: through VST3 the DAW's automation lands about 0.1-0.15 s early. The
#     plug-in's own Bypass, the DAW's bypass button and the processor deactivated must each give the dry input.
#  4. The saved session is opened by a fresh process: the values (read back from the DAW for VST3, from the saved
#     plug-in state for both), the automation and the sound must be as they were.
# A crash of the DAW is retried only after a plug-in-free control run of the same steps also failed (Ardour itself
# is then at fault); otherwise it fails the test.
# Usage: run-ardour.sh --vst3 B --lv2 B --uri U --audit BIN --render BIN --voice BIN --artifacts DIR
set -u
while [ $# -gt 1 ]; do
    case $1 in
        --vst3) vst3=$2 ;; --lv2) lv2=$2 ;; --audit) audit=$2 ;; --render) render=$2 ;;
        --uri) ;; # the DAW finds the bundles by file
        --voice) voice=$2 ;; --artifacts) artifacts=$2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daw.sh"
open_daw "$artifacts" ardour.log

# Runs the session script; its "@@" lines go to $work/MODE.out. Bounded: a hung DAW counts as a crash.
session() { # session MODE DIR [SECONDS]
    local out="$work/$1.out"
    timeout -k 5 120 "$lua_tool" "$here/session.lua" "$@" > "$out.log" 2>&1
    local rc=$?
    grep '^@@ ' "$out.log" | cut -c4- > "$out"
    { echo "== ardour7-lua $1 (exit $rc)"; grep -v 'call-slot' "$out.log" | grep -v '^@@ ' | tail -n 15; } >> "$log"
    return $rc
}
field() { awk -v a="$2" -v b="$3" -v c="${4:-}" '$1 == a && $2 == b && (c == "" || $3 == c) { print $NF }' "$work/$1.out" | tail -n 1; }
bounced() { field "$1" bounce "$2" "$3"; }
# shellcheck disable=SC2317 # called in child shells through declare -f
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d <= t) }'; }
compare() { "$audit" compare "$@"; }

# 1. The bundles where the DAW looks.
install_bundles "$vst3" "$lv2"
check "the DAW's VST3 scanner caches the bundle" "" test -n "$(find "$HOME/.cache" -name '*.v3i' 2>/dev/null)"

# 2. The take, overwritten with the voice (0.1 s of silence first: regions fade their first samples in).
"$voice" --seconds 3 "$work/voice.wav" > /dev/null
started=$(date +%s)
session record "$work/session" 4
check "a session records a take on three stereo tracks" "" test -s "$work/record.out"
[ -s "$work/record.out" ] || finish
length=$(awk '$1 == "take" { print $4; exit }' "$work/record.out")
sox "$work/voice.wav" -c 2 -b 32 -e floating-point "$work/input.wav" pad 0.1 "$((length))s" trim 0 "${length}s"
while read -r kind name files _; do
    [ "$kind" = take ] || continue
    IFS=, read -r left right <<< "$files"
    sox "$work/input.wav" "$left" remix 1 && sox "$work/input.wav" "$right" remix 2
done < "$work/record.out"

# zuzov-render's answers for the same input and values.
for r in 12 0 24; do
    "$render" -q --block 1024 --freq 5000 --thr -30 --range "$r" "$work/input.wav" "$work/render-$r.wav"
done

# 3. Plug-ins, values, automation, bypasses, save; a crash retried only when the DAW also fails without plug-ins.
cp -a "$work/session" "$work/pristine"
attempt=1
until session process "$work/session" 4; do
    rm -rf "$work/session"; cp -a "$work/pristine" "$work/session"
    if session control "$work/session" 4; then
        check "the DAW processes the session with the plug-ins (a plug-in-free run of the same steps passed)" "" false
        finish
    fi
    say "       the DAW failed with and without the plug-ins (attempt $attempt): retrying"
    attempt=$((attempt + 1))
    [ "$attempt" -le 3 ] || { check "the DAW runs the session at all" "three attempts failed without the plug-ins too" false; finish; }
    rm -rf "$work/session"; cp -a "$work/pristine" "$work/session"
done

check "the plug-in-free track bounces back its input exactly" "$(compare "$work/input.wav" "$(bounced process dry input)")" \
    compare "$work/input.wav" "$(bounced process dry input)" --equal 120

for f in vst3 lv2; do
    F=${f^^}
    check "$F: the DAW lists and inserts the plug-in and reads back 5000 Hz, -30 dB, 12 dB" \
        "$(awk -v f=$f '$1 == "value" && $2 == f && $3 != "bypass" { printf "%s=%s ", $3, $4 }' "$work/process.out")" \
        bash -c "$(declare -f near); near '$(field process value $f freq)' 5000 1 && near '$(field process value $f thr)' -30 0.01 && near '$(field process value $f range)' 12 0.01"
    check "$F: reports 96 samples of latency to the DAW" "$(field process latency $f)" test "$(field process latency $f)" = 96
    out=$(bounced process $f set)
    check "$F: the bounce equals zuzov-render's at the same values (latency-compensated)" "$(compare "$work/render-12.wav" "$out")" \
        compare "$work/render-12.wav" "$out" --equal 60
    out=$(bounced process $f automated)
    check "$F: Range automation: before 1.3 s (step at 1.5 s) the sound is Range 0's" "$(compare "$work/render-0.wav" "$out" --to 1.3)" \
        compare "$work/render-0.wav" "$out" --to 1.3 --equal 60
    check "$F: Range automation: after the step the sound is Range 24's" "$(compare "$work/render-24.wav" "$out" --from 1.7)" \
        compare "$work/render-24.wav" "$out" --from 1.7 --equal 60
    check "$F: Range automation: Range 0 and 24 sound different on both sides of the step" \
        "$(compare "$work/render-0.wav" "$work/render-24.wav" --to 1.3 | cut -d, -f1); $(compare "$work/render-0.wav" "$work/render-24.wav" --from 1.7 | cut -d, -f1)" \
        bash -c "'$audit' compare '$work/render-0.wav' '$work/render-24.wav' --to 1.3 --differ 40 && '$audit' compare '$work/render-0.wav' '$work/render-24.wav' --from 1.7 --differ 40"
    # Where the step lands: the first 10 ms from which on the sound is Range 24's.
    landed=none
    for t in $(seq 1.20 0.01 1.60); do
        compare "$work/render-24.wav" "$out" --from "$t" --to 1.7 --equal 60 > /dev/null && { landed=$t; break; }
    done
    say "       $F: the automated step (written at 1.5 s) is heard from $landed s"
    check "$F: the plug-in's own Bypass gives the dry input (reads back $(field process value $f bypass))" \
        "$(compare "$work/input.wav" "$(bounced process $f own-bypass)")" compare "$work/input.wav" "$(bounced process $f own-bypass)" --equal 60
    check "$F: the DAW's bypass button gives the dry input" "$(compare "$work/input.wav" "$(bounced process $f daw-bypass)")" \
        compare "$work/input.wav" "$(bounced process $f daw-bypass)" --equal 60
    check "$F: the processor deactivated in the DAW gives the dry input" "$(compare "$work/input.wav" "$(bounced process $f deactivated)")" \
        compare "$work/input.wav" "$(bounced process $f deactivated)" --equal 60
done

# 4. The saved session in a fresh process.
session reload "$work/session" || session reload "$work/session"
check "the saved session opens again in a fresh DAW process" "" test -s "$work/reload.out"
for f in vst3 lv2; do
    F=${f^^}
    if [ $f = vst3 ]; then state_file="$work/session/daw.ardour"
    else state_file=$(find "$work"/session/plugins -path '*/state*/state.ttl' -printf '%T@ %p\n' 2>/dev/null |
        sort -rn | head -n 1 | cut -d' ' -f2-); fi
    # Both plug-ins' state is in one .ardour file for VST3: the audit reads the first chunk, the only VST3 one.
    "$audit" state "$state_file" > "$work/state-$f.txt" 2>&1
    saved=$(tr '\n' ' ' < "$work/state-$f.txt")
    check "$F: the saved plug-in state holds 5000 Hz, -30 dB, not bypassed" "$saved" \
        bash -c "grep -Eq '^freq=(5000|4999\.9|5000\.0)' '$work/state-$f.txt' && grep -q '^thr=-30' '$work/state-$f.txt' && grep -q '^bypass=0' '$work/state-$f.txt'"
    check "$F: after the reload the processor is active and Range keeps its automation (4 points, playing)" \
        "$(field reload active $f) / $(awk -v f=$f '$1 == "automation" && $2 == f { print $3, $4 }' "$work/reload.out")" \
        bash -c "[ '$(field reload active $f)' = 1 ] && [ '$(awk -v f=$f '$1 == "automation" && $2 == f { print $3 " " $4 }' "$work/reload.out")' = '4 4' ]"
    out=$(bounced reload $f reloaded)
    check "$F: after the reload the sound is the same as before the save" "$(compare "$(bounced process $f automated)" "$out")" \
        compare "$(bounced process $f automated)" "$out" --equal 80
done
check "VST3: after the reload the DAW reads back 5000 Hz, -30 dB, not bypassed" \
    "$(awk '$1 == "value" && $2 == "vst3" { printf "%s=%s ", $3, $4 }' "$work/reload.out")" \
    bash -c "$(declare -f near); near '$(field reload value vst3 freq)' 5000 1 && near '$(field reload value vst3 thr)' -30 0.01 && near '$(field reload value vst3 bypass)' 0 0.01"

say "       DAW steps took $(( $(date +%s) - started )) s"
finish
