#!/usr/bin/env bash
# The factory presets in a real DAW's preset list: Debian's Ardour 7 without its editor (ardour7-lua, dummy backend),
# HOME and LV2_PATH in a scratch folder. The DAW lists the LV2 bundle's presets and the installed .vstpreset files by
# the table's labels; loading each LV2 preset by its label, into the plug-in bypassed and set away from every preset,
# sets the table's three values and turns Bypass off, as the plug-in's own state saved with the session shows (the
# DAW keeps no readable value for the framework's LV2 parameters).
# Usage: run-presets.sh --lv2 BUNDLE --vst3 BUNDLE --vst3-presets DIR --audit BIN --presets-table JSON --artifacts DIR
set -u
while [ $# -gt 1 ]; do
    case $1 in
        --lv2) lv2=$2 ;; --vst3) vst3=$2 ;; --vst3-presets) vst3_presets=$2 ;; --audit) audit=$2 ;;
        --presets-table) table=$2 ;; --artifacts) artifacts=$2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daw.sh"
open_daw "$artifacts" ardour-presets.log
mkdir -p "$HOME/.vst3/presets"
install_bundles "$vst3" "$lv2"
cp -a "$vst3_presets/." "$HOME/.vst3/presets/"

# The table's presets as "LABEL<tab>freq<tab>thr<tab>range" lines, in its order.
node -e 'for (const p of JSON.parse(require("fs").readFileSync(process.argv[1])).presets)
  console.log([p.label, p.freq, p.thr, p.range].join("\t"))' "$table" > "$work/table.tsv"

# A crash of the DAW on its way out is retried once; what was printed before it counts either way.
for attempt in 1 2; do
    rm -rf "$work/session"
    timeout -k 5 120 "$lua_tool" "$here/presets.lua" "$work/session" > "$work/out.log" 2>&1
    rc=$?
    { echo "== ardour7-lua presets.lua (attempt $attempt, exit $rc)"; grep -v 'call-slot' "$work/out.log" | tail -n 15; } >> "$log"
    grep -q '^@@ loaded' "$work/out.log" && break
done
grep '^@@ ' "$work/out.log" | cut -c4- > "$work/out"

# The DAW sorts a plug-in's presets by label, whatever order the bundle gives.
expected=$(cut -f1 "$work/table.tsv" | sort | paste -sd '|')
for f in lv2 vst3; do
    listed=$(awk -v f=$f '$1 == "listed" && $2 == f { $1 = $2 = ""; sub(/^ +/, ""); print }' "$work/out" | sort | paste -sd '|')
    check "the DAW lists the ${f^^} presets by label" "$listed" test "$listed" = "$expected"
done

# holds STATE_TXT FREQ THR RANGE: the audit's "id=value" lines hold these values (within float rounding), Bypass off.
# shellcheck disable=SC2317 # called through check
holds() {
    awk -F= -v f="$2" -v t="$3" -v r="$4" '
        function near(a, b, tol) { return (a - b <= tol) && (b - a <= tol) }
        $1 == "freq" { ok += near($2, f, 0.01) } $1 == "thr" { ok += near($2, t, 0.001) }
        $1 == "range" { ok += near($2, r, 0.001) } $1 == "bypass" { ok += ($2 == 0) }
        END { exit ok != 4 }' "$1"
}
while IFS=$'\t' read -r label freq thr range; do
    kept=$(awk -v l="${label// /_}" '$1 == "loaded" && $2 == l { print $3 }' "$work/out")
    # The copy's times are the copying's: the DAW numbers its saves (stateN), the latest is the highest.
    state_file=$(find "${kept:-/nonexistent}" -path '*/state*/state.ttl' 2>/dev/null | sort -V | tail -n 1)
    "$audit" state "${state_file:-/nonexistent}" > "$work/state.txt" 2>&1
    check "loading \"$label\" sets $freq Hz, $thr dB, $range dB and Bypass off in the plug-in's saved state" \
        "$(tr '\n' ' ' < "$work/state.txt")" \
        holds "$work/state.txt" "$freq" "$thr" "$range"
done < "$work/table.tsv"
finish
