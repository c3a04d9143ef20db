#!/usr/bin/env bash
# Installs what is missing, lints, builds, and runs every test: the native unit and host suites, the outside plug-in
# validators on the built bundles (tests/validators), the page tests in node and Chromium, a clang build of the
# plug-ins and tools, a sanitizer build of the unit tests with a short fuzzing run, and a thread-sanitizer build of
# the unit tests. Ends with one "N passed, N failed" line.
# apt's output goes to artifacts/setup.log, each stage's to artifacts/test-STAGE.log; the terminal gets each stage's
# tail. With --setup-only it installs what is missing and stops.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
mkdir -p artifacts
SETUP_LOG=artifacts/setup.log tools/setup.sh || exit 1
[ "${1:-}" != --setup-only ] || exit 0

passed=0
failed=0
skipped=0
broken=()

count_ctest() { # adds the counts of a ctest summary line; ctest counts a skipped test among the passed, this does not
  local line total bad skips
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || return 1
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$1")
  passed=$((passed + total - bad - skips)); failed=$((failed + bad)); skipped=$((skipped + skips))
}

count_node() { # adds the counts of node's test runner summary
  local p f
  p=$(grep -E '^# pass [0-9]+' "$1" | tail -n 1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$1" | tail -n 1 | awk '{print $3}')
  [ -n "$p" ] || return 1
  passed=$((passed + p)); failed=$((failed + ${f:-0}))
}

count_plain() { # adds the counts of a closing "N passed, N failed" line
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$1" | tail -n 1)
  [ -n "$line" ] || return 1
  passed=$((passed + ${line%% *})); failed=$((failed + $(awk '{ print $3 }' <<<"$line")))
}

stage() { # stage NAME COUNTER COMMAND...: runs one stage, keeps its log, adds its counts
  local name=$1 counter=$2; shift 2
  local log="artifacts/test-$name.log"
  echo "== $name"
  if "$@" >"$log" 2>&1; then status=0; else status=$?; fi
  tail -n 25 "$log"
  if [ "$counter" != none ] && ! "$counter" "$log"; then
    failed=$((failed + 1))
  fi
  if [ "$status" -ne 0 ]; then
    broken+=("$name")
  fi
}

lv2_validate_bundles() { # every built LV2 bundle (each edition's description and presets) against the LV2 vocabularies installed on the machine
  # lv2_validate splits its arguments at spaces and skips the pieces, and our bundles' names have spaces: each is
  # validated through a link of a plain name, and a skipped file of ours counts as a failure.
  # One finding is kept on purpose: a choice parameter's lv2:enumeration. The vocabulary gives port properties to
  # ports only, but hosts read it on parameters too (the framework's LV2 hosting shows a choice's labels only with
  # it), so the full edition's Reduce, Detect and Key keep it; any other finding fails.
  local bundle found=0 status=0 plain log
  plain=$(mktemp -d) log=$(mktemp)
  while IFS= read -r bundle; do
    found=$((found + 1))
    ln -sfn "$PWD/$bundle" "$plain/bundle.lv2"
    echo "lv2_validate $bundle"
    lv2_validate "$plain"/bundle.lv2/*.ttl > "$log" 2>&1
    cat "$log"
    if grep -q "Skipping file $plain" "$log"; then echo "lv2_validate skipped files of $bundle"; status=1; fi
    if ! awk '/^error: / { total++; kept += ($0 ~ /not in domain <http:\/\/lv2plug.in\/ns\/lv2core#Port>/); next }
              /lv2core#portProperty$/ { property = 1; next }
              property && /lv2core#enumeration$/ { enumerations++ }
              { property = 0 }
              END { exit !(total == kept && kept == enumerations) }' "$log"; then
      echo "lv2_validate found errors in $bundle"
      status=1
    fi
  done < <(find build -maxdepth 5 -type d -path '*_artefacts/*/LV2/*.lv2' | sort)
  rm -rf "$plain" "$log"
  [ "$found" -ge 2 ] || { echo "expected both editions' LV2 bundles under build/, found $found"; return 1; }
  return "$status"
}

package_install() { # the Debian package, built in release mode, installed into a minimal Debian made for the test
  local made voice sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  made=$(tools/package.sh) || return 1
  voice=artifacts/package-voice.wav
  build-package/tools/demo-voice/zuzov-demo-voice "$voice" || return 1
  "${sudo_cmd[@]}" tests/package/install-test.sh "$(grep '\.deb$' <<<"$made")" "$(grep '\.tar\.xz$' <<<"$made")" "$voice"
}

stage shellcheck none tools/lint.sh shell
stage eslint none tools/lint.sh js
stage format none tools/lint.sh format
stage build none tools/build.sh build -DCMAKE_BUILD_TYPE=Release
stage lv2-validate none lv2_validate_bundles
stage native count_ctest ctest --test-dir build --output-on-failure --timeout 900 -LE validators
stage validators count_ctest ctest --test-dir build --output-on-failure --timeout 900 -L validators
stage pages-node count_node npm run -s test:js
stage pages-browser count_node npm run -s test:browser
stage package count_plain package_install
stage clang-build none tools/build.sh build-clang -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZUZOV_TESTS=OFF -DZUZOV_BENCH=OFF
stage sanitize-build none tools/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZUZOV_SANITIZE=address,undefined \
  -DZUZOV_PLUGIN_FORMATS=OFF -DZUZOV_BENCH=OFF -DZUZOV_FUZZ=ON
stage sanitize count_ctest ctest --test-dir build-asan --output-on-failure --timeout 900 -L "unit|fuzz"
stage tsan-build none tools/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZUZOV_SANITIZE=thread \
  -DZUZOV_PLUGIN_FORMATS=OFF -DZUZOV_BENCH=OFF
stage tsan count_ctest ctest --test-dir build-tsan --output-on-failure --timeout 900 -L unit

echo
if ((${#broken[@]})); then
  echo "Stages that failed: ${broken[*]}"
  [ "$failed" -gt 0 ] || failed=${#broken[@]}
fi
if [ "$skipped" -gt 0 ]; then echo "$passed passed, $failed failed, $skipped skipped"; else echo "$passed passed, $failed failed"; fi
[ "$failed" -eq 0 ] && ((${#broken[@]} == 0))
