#!/usr/bin/env bash
# The full edition in a real DAW: Debian's Ardour 7 without its editor (ardour7-lua, dummy backend), HOME and
# LV2_PATH in a scratch folder, as run-ardour.sh has it for the Lite. Steps (full.lua for the session side):
#  1. Both bundles where the DAW looks; a take of the demo voice on three tracks (session.lua record).
#  2. The plug-in on one track per format: the DAW lists every setting under its label (LV2 with its range); moving
#     Look-ahead from 2 to 6 ms moves the latency the DAW compensates from 96 to 288 samples, and the bounce equals
#     zuzov-render's at 6 ms; Reduce automated from Wideband to Dynamic bell at 1.5 s sounds as zuzov-render's
#     Wideband before the step and Dynamic bell after it (200 ms either side not judged, as in run-ardour.sh).
#  3. The saved session opened by a fresh process: the latency, the automation and the sound as they were.
#  4. The key routed: on a track playing a low tone, the plug-in at Wideband gets a Sidechain input fed from the
#     voice's track; recorded live, the tone passes as it came at Key Input and is turned down at Key Sidechain.
# Usage: run-full.sh --vst3 B --lv2 B --audit BIN --render BIN --voice BIN --artifacts DIR
set -u
while [ $# -gt 1 ]; do
    case $1 in
        --vst3) vst3=$2 ;; --lv2) lv2=$2 ;; --audit) audit=$2 ;; --render) render=$2 ;;
        --voice) voice=$2 ;; --artifacts) artifacts=$2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daw.sh"
open_daw "$artifacts" ardour-full.log

session() { # session SCRIPT MODE DIR [SECONDS]
    local script=$1 out="$work/$2.out"
    shift
    timeout -k 5 120 "$lua_tool" "$here/$script" "$@" > "$out.log" 2>&1
    local rc=$?
    grep '^@@ ' "$out.log" | cut -c4- > "$out"
    { echo "== ardour7-lua $script $1 (exit $rc)"; grep -v 'call-slot' "$out.log" | grep -v '^@@ ' | tail -n 15; } >> "$log"
    return $rc
}
field() { awk -v a="$2" -v b="$3" -v c="${4:-}" '$1 == a && $2 == b && (c == "" || $3 == c) { print $NF }' "$work/$1.out" | tail -n 1; }
bounced() { field "$1" bounce "$2" "$3"; }
compare() { "$audit" compare "$@"; }

install_bundles "$vst3" "$lv2"
"$voice" --seconds 3 "$work/voice.wav" > /dev/null
session session.lua record "$work/session" 4
check "a session records a take on three stereo tracks" "" test -s "$work/record.out"
[ -s "$work/record.out" ] || finish
length=$(awk '$1 == "take" { print $4; exit }' "$work/record.out")
sox "$work/voice.wav" -c 2 -b 32 -e floating-point "$work/input.wav" pad 0.1 "$((length))s" trim 0 "${length}s"
while read -r kind name files _; do
    [ "$kind" = take ] || continue
    IFS=, read -r left right <<< "$files"
    sox "$work/input.wav" "$left" remix 1 && sox "$work/input.wav" "$right" remix 2
done < "$work/record.out"

cp -a "$work/session" "$work/pristine"

for m in split wide bell; do
    "$render" -q --block 1024 --look 6 --mode "$m" "$work/input.wav" "$work/render-$m.wav"
done

session full.lua process "$work/session" || session full.lua process "$work/session"
check "the DAW runs the full edition's session" "" test -s "$work/process.out"
for f in vst3 lv2; do
    F=${f^^}
    missing=$(awk -v f=$f '$1 == "label" && $2 == f && $4 != 1 { printf "%s ", $3 }' "$work/process.out")
    check "$F: the DAW lists all 13 settings under their labels" "${missing:+missing: $missing}" \
        test "$(awk -v f=$f '$1 == "label" && $2 == f && $4 == 1' "$work/process.out" | wc -l)" -eq 13
    if [ $f = lv2 ]; then
        # The DAW holds the ends as single-precision floats (0.3 reads 0.30000001192093).
        wrong=$(awk 'function off(a, b) { d = a - b; return (d < 0 ? -d : d) > 1e-6 * (1 + (b < 0 ? -b : b)) }
            $1 == "label" && $2 == "lv2" && (off($5, $7) || off($6, $8)) { printf "%s %s..%s ", $3, $5, $6 }' "$work/process.out")
        check "LV2: each setting's range in the DAW is the table's" "$wrong" test -z "$wrong"
    fi
    check "$F: the DAW's latency follows Look-ahead, 96 -> 288 samples" \
        "$(field process latency-before $f) -> $(field process latency $f)" \
        test "$(field process latency-before $f) $(field process latency $f)" = "96 288"
    out=$(bounced process $f look)
    check "$F: at 6 ms the bounce equals zuzov-render's (compensated by the DAW)" "$(compare "$work/render-split.wav" "$out")" \
        compare "$work/render-split.wav" "$out" --equal 60
    out=$(bounced process $f mode-automated)
    check "$F: Reduce automated: before 1.3 s (step at 1.5 s) the sound is Wideband's" \
        "$(compare "$work/render-wide.wav" "$out" --to 1.3)" compare "$work/render-wide.wav" "$out" --to 1.3 --equal 60
    check "$F: Reduce automated: after the step the sound is Dynamic bell's" \
        "$(compare "$work/render-bell.wav" "$out" --from 1.7)" compare "$work/render-bell.wav" "$out" --from 1.7 --equal 60
done
check "Wideband and Dynamic bell sound different" "$(compare "$work/render-wide.wav" "$work/render-bell.wav" | cut -d, -f1)" \
    "$audit" compare "$work/render-wide.wav" "$work/render-bell.wav" --differ 40

session full.lua reload "$work/session" || session full.lua reload "$work/session"
check "the saved session opens again in a fresh DAW process" "" test -s "$work/reload.out"
for f in vst3 lv2; do
    F=${f^^}
    check "$F: after the reload the latency is 288 and Reduce keeps its automation (4 points, playing)" \
        "$(field reload latency $f) / $(awk -v f=$f '$1 == "automation" && $2 == f { print $3, $4 }' "$work/reload.out")" \
        test "$(field reload latency $f) $(awk -v f=$f '$1 == "automation" && $2 == f { print $3, $4 }' "$work/reload.out")" = "288 4 4"
    out=$(bounced reload $f reloaded)
    check "$F: after the reload the sound is the same as before the save" "$(compare "$(bounced process $f mode-automated)" "$out")" \
        compare "$(bounced process $f mode-automated)" "$out" --equal 80
done

# The key routed (full.lua key), in a copy of the recorded session whose "lv2" take is a low tone.
rm -rf "$work/session" && cp -a "$work/pristine" "$work/session"
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth "${length}s" sine 220 gain -12
tone_files=$(awk '$1 == "take" && $2 == "lv2" { print $3 }' "$work/record.out")
IFS=, read -r left right <<< "$tone_files"
sox "$work/tone.wav" "$left" remix 1 && sox "$work/tone.wav" "$right" remix 2
session full.lua key "$work/session" || session full.lua key "$work/session"
ports=$(awk '$1 == "key-ports" { print $2 }' "$work/key.out")
check "the DAW gives the plug-in a Sidechain input fed from the voice's track" "${ports:-none} ports" \
    test "${ports:-0}" -ge 1
keyed=$(field key capture keyed) unkeyed=$(field key capture unkeyed)
# A live recording through the track's fader and panner, not a bounce: within 30 dB, where a turned-down tone is ~12.
check "at Key Input the low tone passes as it came (the key's voice is not listened to)" \
    "$(compare "$work/tone.wav" "$unkeyed" --from 0.5)" compare "$work/tone.wav" "$unkeyed" --from 0.5 --equal 30
check "at Key Sidechain the voice's sibilance on the key turns the tone down" \
    "$(compare "$unkeyed" "$keyed" --from 0.5 | cut -d, -f1)" "$audit" compare "$unkeyed" "$keyed" --from 0.5 --differ 40
finish
