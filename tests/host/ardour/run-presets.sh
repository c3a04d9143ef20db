#!/usr/bin/env bash
# The factory presets in a real DAW's preset list: Debian's Ardour 7 without its editor (ardour7-lua, dummy backend),
# HOME and LV2_PATH in a scratch folder. The DAW lists the LV2 bundle's presets and the installed .vstpreset files by
# the table's labels; loading each LV2 preset by its label, into the plug-in bypassed and set away from every preset,
# sets the edition's values from the table (the Lite's three, every setting for the full edition) and turns Bypass
# off, as the plug-in's own state saved with the session shows (the DAW keeps no readable value for the framework's
# LV2 parameters).
# Usage: run-presets.sh [--edition lite|full] --name NAME --uri URI --lv2 BUNDLE --vst3 BUNDLE --vst3-presets DIR
#                       --audit BIN --presets-table JSON --artifacts DIR
set -u
edition=lite
while [ $# -gt 1 ]; do
    case $1 in
        --edition) edition=$2 ;; --name) name=$2 ;; --uri) uri=$2 ;;
        --lv2) lv2=$2 ;; --vst3) vst3=$2 ;; --vst3-presets) vst3_presets=$2 ;; --audit) audit=$2 ;;
        --presets-table) table=$2 ;; --artifacts) artifacts=$2 ;;
    esac
    shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daw.sh"
open_daw "$artifacts" "$([ "$edition" = lite ] && echo ardour-presets.log || echo "ardour-presets-$edition.log")"
mkdir -p "$HOME/.vst3/presets"
install_bundles "$vst3" "$lv2"
cp -a "$vst3_presets/." "$HOME/.vst3/presets/"

# The edition's presets as "LABEL<tab>id=value..." lines in the table's order, and the session script's edition table.
if ! node "$here/edition.mjs" lua "$edition" "$name" "$uri" "$table" > "$work/edition.lua" ||
    ! node "$here/edition.mjs" presets "$edition" "$table" > "$work/table.tsv"; then
    check "the edition's tables are made from the settings and presets" "" false
    finish
fi

# A crash of the DAW on its way out is retried once; what was printed before it counts either way.
for attempt in 1 2; do
    rm -rf "$work/session"
    timeout -k 5 120 "$lua_tool" "$here/presets.lua" "$work/session" "$work/edition.lua" > "$work/out.log" 2>&1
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

# holds STATE_TXT ID=VALUE...: the audit's "id=value" lines hold these values (within float rounding), Bypass off.
# shellcheck disable=SC2317 # called through check
holds() {
    local file=$1; shift
    awk -F= -v want="$* bypass=0" '
        BEGIN { n = split(want, kv, " "); for (i = 1; i <= n; i++) { split(kv[i], p, "="); v[p[1]] = p[2] } }
        function near(a, b) { t = (b < 0 ? -b : b) * 1e-5; if (t < 0.001) t = 0.001; return (a - b <= t) && (b - a <= t) }
        ($1 in v) && near($2, v[$1]) { ok[$1] = 1 }
        END { for (id in v) if (!(id in ok)) { print id ": not " v[id]; bad = 1 } exit bad }' "$file"
}
while IFS=$'\t' read -r label rest; do
    read -ra values <<< "${rest//$'\t'/ }"
    kept=$(awk -v l="${label// /_}" '$1 == "loaded" && $2 == l { print $3 }' "$work/out")
    # The copy's times are the copying's: the DAW numbers its saves (stateN), the latest is the highest.
    state_file=$(find "${kept:-/nonexistent}" -path '*/state*/state.ttl' 2>/dev/null | sort -V | tail -n 1)
    "$audit" state "${state_file:-/nonexistent}" > "$work/state.txt" 2>&1
    if [ "$edition" = lite ]; then sets="${values[0]#*=} Hz, ${values[1]#*=} dB, ${values[2]#*=} dB"
    else sets="${values[*]}"; fi
    check "loading \"$label\" sets $sets and Bypass off in the plug-in's saved state" \
        "$(tr '\n' ' ' < "$work/state.txt")" \
        holds "$work/state.txt" "${values[@]}"
done < "$work/table.tsv"
finish
