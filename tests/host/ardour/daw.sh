# shellcheck shell=bash
# Sourced by the DAW suites (run-ardour.sh, run-presets.sh): a scratch DAW home, the bundles where Debian's Ardour 7
# looks for them, and the suites' check lines.

# open_daw ARTIFACTS LOG_NAME: finds ardour7-lua (lua_tool; exits 77, a skip, without it), makes the folder ARTIFACTS
# and the log there (log), and a scratch folder (work, kept when RY_ARDOUR_KEEP is set) holding HOME and LV2_PATH, so
# that nothing installed elsewhere takes part.
open_daw() {
    # shellcheck disable=SC2034 # the suite's own
    lua_tool=$(command -v ardour7-lua) || { echo "SKIP: ardour7-lua is not installed (tools/setup.sh installs Debian's ardour)"; exit 77; }
    mkdir -p "$1"
    log="$1/$2"
    : > "$log"
    work=$(mktemp -d /tmp/ry-ardour.XXXXXX)
    trap '[ -n "${RY_ARDOUR_KEEP:-}" ] || rm -rf "$work"' EXIT
    export HOME="$work/home"
    export LV2_PATH="$work/lv2"
    mkdir -p "$HOME/.vst3" "$LV2_PATH"
    passes=0 failures=0
}

# install_bundles VST3 LV2: the LV2 bundle is found through LV2_PATH; the VST3 bundle goes into ~/.vst3 with an older
# time stamp and is scanned, since the DAW without its editor reads only the scan cache and ignores an entry older
# than the module.
install_bundles() {
    cp -a "$1" "$HOME/.vst3/" && cp -a "$2" "$LV2_PATH/"
    find "$HOME/.vst3" -exec touch -h -d '-2 minutes' {} +
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/$(basename "$1")" >> "$log" 2>&1
}

say() { echo "$*" | tee -a "$log"; }
check() { # check NAME DETAIL COMMAND...
    local name=$1 detail=$2; shift 2
    if "$@" >> "$log" 2>&1; then say "[ ok ] $name${detail:+ - $detail}"; passes=$((passes + 1))
    else say "[FAIL] $name${detail:+ - $detail}"; failures=$((failures + 1)); fi
}
finish() { say "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; exit; }
