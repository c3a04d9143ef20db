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
# The full edition (--edition full) goes through the same steps with every setting set, and more: each parameter listed
# under its label with its range; Reduce automated from Wideband to Dynamic bell, heard as zuzov-render's at each;
# a look-ahead move the DAW follows with the plug-in's and the track's latency, the bounce still compensated, and the
# saved session reopening with it; and the key input routed: a send from a hissing track into the plug-in's sidechain
# input makes it reduce a tone that has no sibilance, at Key Sidechain only (recorded in real time, see session.lua).
# A crash of the DAW is retried only after a plug-in-free control run of the same steps also failed (Ardour itself
# is then at fault); otherwise it fails the test.
# Usage: run-ardour.sh [--edition lite|full] --name NAME --vst3 B --lv2 B --uri U --presets-table JSON --audit BIN
#                      --render BIN --voice BIN --artifacts DIR
set -u
edition=lite
while [ $# -gt 1 ]; do
    case $1 in
        --edition) edition=$2 ;; --name) name=$2 ;; --uri) uri=$2 ;; --presets-table) table=$2 ;;
        --vst3) vst3=$2 ;; --lv2) lv2=$2 ;; --audit) audit=$2 ;; --render) render=$2 ;;
        --voice) voice=$2 ;; --artifacts) artifacts=$2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daw.sh"
open_daw "$artifacts" "$([ "$edition" = lite ] && echo ardour.log || echo "ardour-$edition.log")"

# What the session sets, in plain units: the Lite its three values; the full edition every setting, away from its
# defaults (Reduce at Dynamic bell). The look-ahead then moves to 8 ms (384 samples at 48 kHz). The keyed tracks
# reduce wideband, so that any hiss reaching the detector takes the whole tone down.
if [ "$edition" = lite ]; then
    values="freq=5000 thr=-30 range=12"
    tracks="dry vst3 lv2" automated=range read_back="freq thr bypass" last=automated
else
    values="freq=5000 width=0.8 thr=-30 range=12 rel=120 mix=90 out=-1 look=2 link=50 mode=2 detect=0"
    tracks="dry vst3 lv2 key keyed-vst3 unkeyed-vst3 keyed-lv2 unkeyed-lv2" automated=mode last=look
    read_back="freq width thr range rel mix out look link detect bypass"
    moved_look=8 samples=384 keyed="mode=0 range=12"
fi
lua_table() { echo "{ $(for kv in "$@"; do printf '%s = %s, ' "${kv%%=*}" "${kv#*=}"; done)}"; }
lua_list() { echo "{ $(for w in "$@"; do printf '"%s", ' "$w"; done)}"; }
# shellcheck disable=SC2086 # word lists
{
    node "$here/edition.mjs" lua "$edition" "$name" "$uri" "$table"
    echo "edition.set = $(lua_table $values)"
    echo "edition.tracks = $(lua_list $tracks)"
    echo "edition.automated = \"$automated\""
    echo "edition.read_back = $(lua_list $read_back)"
    [ "$edition" = lite ] || echo "edition.moved_look = $moved_look; edition.keyed = $(lua_table $keyed)"
} > "$work/edition.lua" || { check "the edition's table is made from the settings" "" false; finish; }

# Runs the session script; its "@@" lines go to $work/MODE.out. Bounded: a hung DAW counts as a crash.
session() { # session MODE DIR [SECONDS]
    local out="$work/$1.out"
    timeout -k 5 180 "$lua_tool" "$here/session.lua" "$1" "$2" "${3:-4}" "$work/edition.lua" > "$out.log" 2>&1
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
declare -A labels=([range]=Range [mode]=Reduce)
# reads_back OUT FORMAT ID=VALUE...: the session's results OUT hold each value read back (plain units), within 0.1 %;
# a later ID=VALUE of the same id stands, and ID=- leaves it unjudged.
# shellcheck disable=SC2317 # called in child shells through declare -f
reads_back() {
    local out=$1 f=$2 kv got; shift 2
    declare -A want
    for kv in "$@"; do want[${kv%%=*}]=${kv#*=}; done # a later value of an id stands
    for kv in $(for id in "${!want[@]}"; do [ "${want[$id]}" = - ] || echo "$id=${want[$id]}"; done); do
        got=$(awk -v f="$f" -v id="${kv%%=*}" '$1 == "value" && $2 == f && $3 == id { print $4 }' "$out" | tail -n 1)
        near "$got" "${kv#*=}" "$(awk -v v="${kv#*=}" 'BEGIN { t = (v < 0 ? -v : v) * 0.001; print (t > 0.01 ? t : 0.01) }')" ||
            { echo "${kv%%=*}: read back '$got', set ${kv#*=}"; return 1; }
    done
}
# holds STATE_TXT ID=VALUE...: the plug-in's saved state (the audit's id=value lines) holds each value (as reads_back).
# shellcheck disable=SC2317
holds() {
    local file=$1 kv got; shift
    declare -A want
    for kv in "$@"; do want[${kv%%=*}]=${kv#*=}; done # a later value of an id stands
    for kv in $(for id in "${!want[@]}"; do [ "${want[$id]}" = - ] || echo "$id=${want[$id]}"; done); do
        got=$(awk -F= -v id="${kv%%=*}" '$1 == id { print $2 }' "$file")
        near "$got" "${kv#*=}" "$(awk -v v="${kv#*=}" 'BEGIN { t = (v < 0 ? -v : v) * 0.0001; print (t > 0.001 ? t : 0.001) }')" ||
            { echo "${kv%%=*}: saved '$got', set ${kv#*=}"; return 1; }
    done
}

# 1. The bundles where the DAW looks.
install_bundles "$vst3" "$lv2"
check "the DAW's VST3 scanner caches the bundle" "" test -n "$(find "$HOME/.cache" -name '*.v3i' 2>/dev/null)"

# 2. The take, overwritten with the voice (0.1 s of silence first: regions fade their first samples in); for the key
# input a steady 400 Hz tone with nothing in the sibilance band, and a key that is silent to 1.5 s and hisses after.
"$voice" --seconds 3 "$work/voice.wav" > /dev/null
started=$(date +%s)
session record "$work/session" 4
# shellcheck disable=SC2086 # a word list
check "a session records a take on $([ "$edition" = lite ] && echo three || echo "each of its $(wc -w <<< $tracks)") stereo tracks" "" \
    test "$(grep -c '^take ' "$work/record.out")" = "$(wc -w <<< $tracks)"
[ -s "$work/record.out" ] || finish
length=$(awk '$1 == "take" { print $4; exit }' "$work/record.out")
sox "$work/voice.wav" -c 2 -b 32 -e floating-point "$work/input.wav" pad 0.1 "$((length))s" trim 0 "${length}s"
if [ "$edition" = full ]; then
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth "${length}s" sine 400 gain -12 fade 0.05 0
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/key.wav" synth "${length}s" whitenoise highpass 5000 \
        highpass 5000 gain -6 trim 0 "${length}s" pad 72000s 0 trim 0 "${length}s"
fi
while read -r kind track files _; do
    [ "$kind" = take ] || continue
    case $track in key) material=key.wav ;; *keyed-*) material=tone.wav ;; *) material=input.wav ;; esac
    IFS=, read -r left right <<< "$files"
    sox "$work/$material" "$left" remix 1 && sox "$work/$material" "$right" remix 2
done < "$work/record.out"

# zuzov-render's answers for the same input and values: render NAME ID=VALUE... (the values set, these changed).
choice_keys() { case $1 in mode) echo "wide split bell" ;; detect) echo "relative absolute" ;; esac; }
render_at() {
    local out=$1 options=() id v keys; shift
    declare -A at
    for kv in $values "$@"; do at[${kv%%=*}]=${kv#*=}; done
    for id in "${!at[@]}"; do
        v=${at[$id]}
        keys=$(choice_keys "$id")
        # shellcheck disable=SC2086 # the keys are words
        [ -n "$keys" ] && { set -- $keys; shift "$v"; v=$1; }
        options+=("--$id" "$v")
    done
    "$render" -q --block 1024 "${options[@]}" "$work/input.wav" "$work/render-$out.wav"
}
render_at 12; render_at 0 range=0; render_at 24 range=24
if [ "$edition" = full ]; then
    render_at wide mode=0; render_at bell mode=2
    render_at wide-look mode=0 look="$moved_look"; render_at bell-look mode=2 look="$moved_look"
fi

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
    if [ "$edition" = full ]; then
        listed=$(awk -v f=$f '$1 == "param" && $2 == f { printf "%s=%s:%s..%s(%s) ", $3, $4, $5, $6, $7 }' "$work/process.out")
        check "$F: every parameter is listed under its label with its range ($([ $f = vst3 ] && echo "0..1" || echo "plain units"))" \
            "$listed" node "$here/edition.mjs" check-listed full "$f" "$work/process.out"
        check "$F: the DAW reads back every value set" \
            "$(awk -v f=$f '$1 == "value" && $2 == f { printf "%s=%s ", $3, $4 }' "$work/process.out")" \
            bash -c "$(declare -f near reads_back); reads_back '$work/process.out' $f $values"
    fi
    check "$F: reports 96 samples of latency to the DAW" "$(field process latency $f inserted)" test "$(field process latency $f inserted)" = 96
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
    if [ "$edition" = full ]; then
        out=$(bounced process $f mode-automated)
        check "$F: Reduce automation: before 1.3 s (step at 1.5 s) the sound is Wideband's" "$(compare "$work/render-wide.wav" "$out" --to 1.3)" \
            compare "$work/render-wide.wav" "$out" --to 1.3 --equal 60
        check "$F: Reduce automation: after the step the sound is Dynamic bell's" "$(compare "$work/render-bell.wav" "$out" --from 1.7)" \
            compare "$work/render-bell.wav" "$out" --from 1.7 --equal 60
        check "$F: Reduce automation: Wideband and Dynamic bell sound different on both sides of the step" \
            "$(compare "$work/render-wide.wav" "$work/render-bell.wav" --to 1.3 | cut -d, -f1); $(compare "$work/render-wide.wav" "$work/render-bell.wav" --from 1.7 | cut -d, -f1)" \
            bash -c "'$audit' compare '$work/render-wide.wav' '$work/render-bell.wav' --to 1.3 --differ 40 && '$audit' compare '$work/render-wide.wav' '$work/render-bell.wav' --from 1.7 --differ 40"
        check "$F: Lookahead 2 -> $moved_look ms: the plug-in and the track report $samples samples to the DAW" \
            "$(field process latency $f plugin) / $(field process latency $f track)" \
            test "$(field process latency $f plugin) $(field process latency $f track)" = "$samples $samples"
        out=$(bounced process $f look)
        check "$F: Lookahead $moved_look ms: the bounce is zuzov-render's there, compensated (Wideband, then Dynamic bell)" \
            "$(compare "$work/render-wide-look.wav" "$out" --to 1.3 | cut -d, -f1); $(compare "$work/render-bell-look.wav" "$out" --from 1.7 | cut -d, -f1)" \
            bash -c "'$audit' compare '$work/render-wide-look.wav' '$out' --to 1.3 --equal 60 && '$audit' compare '$work/render-bell-look.wav' '$out' --from 1.7 --equal 60"
    fi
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
    if [ "$edition" = full ]; then
        check "$F: the saved plug-in state holds every value set, Lookahead at $moved_look ms (Reduce is automated)" "$saved" \
            bash -c "$(declare -f near holds); holds '$work/state-$f.txt' $values look=$moved_look mode=- key=0 bypass=0"
        check "$F: after the reload the plug-in and the track report $samples samples (Lookahead $moved_look ms)" \
            "$(field reload latency $f plugin) / $(field reload latency $f track)" \
            test "$(field reload latency $f plugin) $(field reload latency $f track)" = "$samples $samples"
    fi
    check "$F: after the reload the processor is active and ${labels[$automated]} keeps its automation (4 points, playing)" \
        "$(field reload active $f) / $(awk -v f=$f '$1 == "automation" && $2 == f { print $3, $4 }' "$work/reload.out")" \
        bash -c "[ '$(field reload active $f)' = 1 ] && [ '$(awk -v f=$f '$1 == "automation" && $2 == f { print $3 " " $4 }' "$work/reload.out")' = '4 4' ]"
    out=$(bounced reload $f reloaded)
    check "$F: after the reload the sound is the same as before the save" "$(compare "$(bounced process $f $last)" "$out")" \
        compare "$(bounced process $f $last)" "$out" --equal 80
done
check "VST3: after the reload the DAW reads back 5000 Hz, -30 dB, not bypassed" \
    "$(awk '$1 == "value" && $2 == "vst3" { printf "%s=%s ", $3, $4 }' "$work/reload.out")" \
    bash -c "$(declare -f near); near '$(field reload value vst3 freq)' 5000 1 && near '$(field reload value vst3 thr)' -30 0.01 && near '$(field reload value vst3 bypass)' 0 0.01"

if [ "$edition" = full ]; then
    check "VST3: after the reload the DAW reads back every value set, Lookahead at $moved_look ms (Reduce is automated)" \
        "$(awk '$1 == "value" && $2 == "vst3" { printf "%s=%s ", $3, $4 }' "$work/reload.out")" \
        bash -c "$(declare -f near reads_back); reads_back '$work/reload.out' vst3 $values look=$moved_look mode=- bypass=0"

    # 5. The key input: a send from the hissing track into each plug-in's sidechain input, the outputs recorded.
    cp -a "$work/pristine" "$work/keyed"
    # Not retried: recording ran reliably in this DAW, and a crash here with our plug-ins in the session is ours to see.
    session key "$work/keyed" 4
    check "the DAW routes a send into each plug-in's sidechain input and records the outputs" \
        "$(awk '$1 == "sidechain" { printf "%s: %s key ports of %s inputs; ", $2, $3, $4 }' "$work/key.out")" \
        test "$(grep -c '^capture ' "$work/key.out")" = 5
    check "each plug-in's sidechain input is stereo: the DAW takes its key ports for a side-chain, not main inputs" \
        "$(awk '$1 == "sidechain" { printf "%s: %s; ", $2, $3 }' "$work/key.out")" \
        test "$(awk '$1 == "sidechain" && $3 == 2' "$work/key.out" | wc -l)" = 4
    # took NAME FROM TO: how many dB the recorded output of track NAME lies below the tone from FROM to TO seconds
    # ("none" when there is no recording to judge).
    took() {
        local cap tone got
        cap=$(field key capture "$1")
        if ! tone=$("$audit" level "$work/tone.wav" --from "$2" --to "$3") ||
            ! got=$("$audit" level "${cap:-/none}" --from "$2" --to "$3"); then
            echo none
            return
        fi
        awk -v a="$tone" -v b="$got" 'BEGIN { printf "%.1f", a - b }'
    }
    hiss_from=$("$audit" level "$(field key capture key)" --from 1.9 --to 3.5)
    check "the key track hisses into the sends from 1.5 s (its own output recorded beside the plug-ins')" \
        "$("$audit" level "$(field key capture key)" --from 0.4 --to 1.3) dB, then $hiss_from dB" \
        awk -v h="$hiss_from" 'BEGIN { exit !(h == h + 0 && h > -20) }'
    for f in vst3 lv2; do
        F=${f^^}
        for k in keyed unkeyed; do
            quiet=$(took "$k-$f" 0.4 1.3) hissing=$(took "$k-$f" 1.9 3.5)
            if [ $k = keyed ]; then
                check "$F: Key Sidechain: the tone is untouched while the key is silent and taken down while it hisses" \
                    "down $quiet dB, then $hissing dB" \
                    awk -v q="$quiet" -v h="$hissing" 'BEGIN { exit !(q == q + 0 && h == h + 0 && q < 0.5 && q > -0.5 && h > 3) }'
            else
                check "$F: Key Input: the same routing leaves the tone untouched (the detector hears the tone)" \
                    "down $quiet dB, then $hissing dB" \
                    awk -v q="$quiet" -v h="$hissing" 'BEGIN { exit !(q == q + 0 && h == h + 0 && q < 0.5 && q > -0.5 && h < 0.5 && h > -0.5) }'
            fi
        done
    done
fi

say "       DAW steps took $(( $(date +%s) - started )) s"
finish
