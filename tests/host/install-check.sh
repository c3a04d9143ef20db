#!/usr/bin/env bash
# The install rules put both editions' bundles, apps and presets and the programs where they belong: installs the
# build into a staging folder (DESTDIR, so nothing outside it is touched) and looks for each installed file.
# Usage: install-check.sh BUILD_DIR STAGING_DIR VST3_DIR LV2_DIR BIN_DIR VST3_PRESETS_DIR [PROGRAM...]
# (PROGRAM: each further program expected in BIN_DIR beside the app)
set -u

build=$1 staging=$2 vst3=$3 lv2=$4 bin=$5 presets=$6
shift 6
failures=0
checks=0

rm -rf "$staging"
if ! DESTDIR="$staging" cmake --install "$build" > "$staging.log" 2>&1; then
    echo "[FAIL] cmake --install: $(tail -n 3 "$staging.log")"
    echo "0 passed, 1 failed"
    exit 1
fi

expect() {
    if [ -e "$staging$1" ] && { [ "$2" != x ] || [ -x "$staging$1" ]; }; then
        echo "[ ok ] installed $1"
    else
        echo "[FAIL] missing $1"
        failures=$((failures + 1))
    fi
    checks=$((checks + 1))
}

for name in "Velloran Zuzov Lite" "Velloran Zuzov"; do
    expect "$vst3/$name.vst3/Contents/x86_64-linux/$name.so" f
    expect "$lv2/$name.lv2/manifest.ttl" f
    expect "$lv2/$name.lv2/dsp.ttl" f
    expect "$lv2/$name.lv2/lib$name.so" f
    expect "$lv2/$name.lv2/presets.ttl" f
    expect "$presets/Ryvane/$name/Default.vstpreset" f
    expect "$bin/$name" x
done
for program in "$@"; do
    expect "$bin/$program" x
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
