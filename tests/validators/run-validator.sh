#!/usr/bin/env bash
# One outside validator on one plug-in bundle, with HOME in a scratch folder and, for pluginval, a private Xvfb (it
# opens the editor and wants a display even without it).
#   run-validator.sh vst3-validator TOOL BUNDLE.vst3
#     Steinberg's validator, extended tests: passes when it exits 0 and its result line counts no failure.
#   run-validator.sh pluginval TOOL BUNDLE ORDER SEED REPEATS
#     pluginval at strictness 10 with the given random seed; ORDER "fixed" runs its tests once in their own order,
#     "shuffled" runs them REPEATS times, each time in an order drawn from the seed.
# TOOL empty: the tool is looked up on PATH when the test runs (vst3-validator or validator; pluginval). A tool that
# cannot be found skips the test (exit 77) with a message saying how to provide it: both are outside programs that a
# machine gets by building them from their public sources, which this repository does not carry.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"

kind=$1 tool=$2 bundle=$3

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

find_tool() { # prints the first of the names given that is an executable on PATH
    local name
    for name in "$@"; do command -v "$name" && return 0; done
    return 1
}

[ -d "$bundle" ] || fail "no bundle at $bundle (build the plug-ins first)"
bundle=$(cd "$bundle" && pwd)
open_scratch zuzov-validator

vst3_validator() {
    [ -n "$tool" ] || tool=$(find_tool vst3-validator validator) ||
        skip "Steinberg's VST3 validator is not on PATH (as vst3-validator or validator); build it from its public sources and put it there, or configure with -DZUZOV_VST3_VALIDATOR=PATH"
    local log="$scratch/validator.log" status
    "$tool" -e "$bundle" >"$log" 2>&1
    status=$?
    cat "$log"
    grep -qE '^Result: [0-9]+ tests passed, 0 tests failed' "$log" || fail "the validator reports failures (exit $status)"
    [ "$status" -eq 0 ] || fail "the validator exited $status"
}

pluginval_run() {
    local order=$4 seed=$5 repeats=$6 target log="$scratch/pluginval.log" status uri
    [ -n "$tool" ] || tool=$(find_tool pluginval) ||
        skip "pluginval is not on PATH; build it from its public sources (with its allocation test, exporting operator new and delete) and put it there, or configure with -DZUZOV_PLUGINVAL=PATH"
    # The allocation test sees a plug-in's allocations only through the host's own operator new and delete, which the
    # plug-in binds to at load time only when the host exports them; without them it passes whatever the plug-in does.
    nm -D --defined-only "$tool" | grep -qE ' _Znwm$' ||
        fail "$tool does not export operator new: its allocation test cannot see the plug-in's allocations"

    case $bundle in
    *.vst3) target=$bundle ;;
    *.lv2)
        # JUCE 7 hosts an LV2 plug-in by its URI, found on its search path, which begins at ~/.lv2: put the bundle
        # there, and make sure no installed copy elsewhere on that path answers to the same URI.
        mkdir -p "$HOME/.lv2"
        ln -s "$bundle" "$HOME/.lv2/"
        uri=$(LV2_PATH="$HOME/.lv2" lv2ls) || fail "lv2ls could not read $bundle"
        if [ -z "$uri" ] || [ "$(wc -l <<<"$uri")" -ne 1 ]; then
            fail "expected one plug-in in $bundle, found: $uri"
        fi
        if LV2_PATH=/usr/lib/lv2:/usr/local/lib/lv2:/usr/lib64/lv2:/usr/local/lib64/lv2 lv2ls 2>/dev/null | grep -qxF "$uri"; then
            fail "an installed plug-in has the URI $uri and would be validated instead of $bundle"
        fi
        target=$uri
        ;;
    *) fail "not a VST3 or LV2 bundle: $bundle" ;;
    esac

    # pluginval takes any option it is not given from the environment as well; none may leak in from the caller's.
    unset SKIP_GUI_TESTS VERBOSE TIMEOUT_MS DATA_FILE OUTPUT_DIR DISABLED_TESTS SAMPLE_RATES BLOCK_SIZES \
        VST3VALIDATOR REPEAT RANDOMISE STRICTNESS_LEVEL RANDOM_SEED VALIDATE
    local options=(--strictness-level 10 --random-seed "$seed")
    case $order in
    fixed) ;;
    shuffled) options+=(--repeat "$repeats" --randomise) ;;
    *) fail "unknown order $order" ;;
    esac

    # Tests left out of a run, each for a fault shown to be the validator's own hosting's (JUCE 7.0.5 here), not
    # the plug-in's; every other test runs, and the plug-in's side of each is held by a test of ours:
    # - LV2, shuffled: "Plugin state restoration". After a restore the framework's LV2 hosting refreshes only
    #   parameters that are control ports, and sends its stale values back at the next block; the smallest plug-in
    #   of the same framework fails it alike, and passes it as a VST3. The fixed order hides it only because the
    #   test before it leaves the same values behind. The host suite checks that a restored state shows in the
    #   host's view after the next block, in both formats.
    # - VST3, shuffled: "Allocations during process". On the first block after its state test the host's own VST3
    #   hosting allocates (a backtrace puts the six calls in its processAudio, growing its own buffers). The same
    #   test runs in the fixed order.
    # - LV2, either order: "Allocations during process". The framework's LV2 hosting copies every event a plug-in
    #   writes to its output port into a queue for the plug-in's UI, an 8 KB vector that only a 60 Hz timer on the
    #   message thread empties, and grows it on the audio thread when more has come since. The test prepares the
    #   plug-in fifteen times, and at each prepare this host makes a new instance and restores the state into it; a
    #   plug-in of the framework then reports each restored parameter to the host in its next block (about 800 bytes
    #   for ours). Fifteen of those before the timer runs twice overflow the queue: a backtrace puts the allocation in
    #   the host's processBlock (a std::vector<char> insert of 16368 bytes), and a plug-in of the same framework that
    #   does nothing but hold 13 float parameters fails the test alike, more often than ours, in either order. How
    #   often the timer runs is up to the machine's load, so the test passed or failed by it.
    # The host suite's probe holds the plug-in's side of both: it fails on any heap call made on the audio thread
    # with the plug-in's binary on the stack, in every block, in both formats, after restores included.
    local disabled=()
    case $order:$bundle in
    shuffled:*.lv2) disabled=("Plugin state restoration" "Allocations during process") ;;
    fixed:*.lv2) disabled=("Allocations during process") ;;
    shuffled:*.vst3) disabled=("Allocations during process") ;;
    esac
    if ((${#disabled[@]})); then
        printf '%s\n' "${disabled[@]}" >"$scratch/disabled-tests"
        options+=(--disabled-tests "$scratch/disabled-tests")
        echo "left out of this run (faults of the validator's own hosting, see run-validator.sh): ${disabled[*]}"
    fi

    start_xvfb 400 460 1280x800x24 || fail "could not start Xvfb"
    "$tool" "${options[@]}" --validate "$target" >"$log" 2>&1
    status=$?
    cat "$log"
    if [ "$status" -ne 0 ]; then
        echo "pluginval's failures, each with how often it came:"
        sed -nE 's/^!!! Test [0-9]+ failed: //p' "$log" | sort | uniq -c | sort -rn | head -n 20
        [ "$status" -lt 128 ] || fail "pluginval died of signal $((status - 128)) in: $(grep -F 'Starting tests in:' "$log" | tail -n 1)"
        fail "pluginval exited $status"
    fi
    if [[ " ${disabled[*]} " != *" Allocations during process "* ]]; then
        grep -qF 'Starting tests in: pluginval / Allocations during process' "$log" ||
            fail "pluginval ran no allocation test (a build of it without its extreme tests?)"
    fi
}

case $kind in
vst3-validator) vst3_validator ;;
pluginval) pluginval_run "$@" ;;
*) fail "unknown validator $kind" ;;
esac
echo "PASS: $kind on $(basename "$bundle")"
