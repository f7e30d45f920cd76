#!/usr/bin/env bash
# Fuzzes the three readers of outside input from their committed seeds:
# - the host state restore (current and older chunks);
# - both preset readers (the current XML format and the older sealed one);
# - the settings file reader and the save that merges into the file.
# A hostile chunk, preset or settings file must never crash, hang, leak or
# leave a value out of range, and these readers are where one gets in.
# All three fuzzers are built first, then run side by side, one process
# each. Each tries a fixed number of inputs from a constant seed with
# nothing else left to chance (scripts/fuzz.sh), so a commit gets the same
# verdict on every run; the stage's first line says whether this machine
# allowed that. The time limits are only guards, set far above what a
# loaded machine needs. Side by side on 8 cores already running other
# builds (load 5 to 9), with a second, shorter run of each beside them, the
# state fuzzer's 200,000 runs take 100-110 s, the preset fuzzer's 100,000
# 15-21 s and the settings fuzzer's 25,000 7-11 s, and the stage, relinking
# the fuzzers first, about 2 minutes; with eight more busy processes on top,
# the state fuzzer takes about 2 minutes.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"

fuzz_determinism_note

# One build of all three before any run: a fuzzer that does not build fails
# the stage here, with the compiler's own error.
build_fuzzers state_fuzzer preset_fuzzer settings_fuzzer
state="$FUZZ_BIN/state_fuzzer"
preset="$FUZZ_BIN/preset_fuzzer"
settings="$FUZZ_BIN/settings_fuzzer"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Each fuzzer runs twice side by side: in full, and again for a shorter
# count whose inputs the full run must repeat (same_progress).
runs=("${STATE_FUZZ_RUNS:-200000}" "${PRESET_FUZZ_RUNS:-100000}" "${SETTINGS_FUZZ_RUNS:-25000}")
repeats=(20000 20000 10000)
guards=("${STATE_FUZZ_SECONDS:-1200}" "${PRESET_FUZZ_SECONDS:-1800}" "${SETTINGS_FUZZ_SECONDS:-600}")
max_lens=(4096 8192 4096)
hangs=(60 10 10)
names=(state preset settings)
binaries=("$state" "$preset" "$settings")
pids=()
for i in 0 1 2; do
    name="${names[$i]}"
    [ "${repeats[$i]}" -le "${runs[$i]}" ] || repeats[$i]="${runs[$i]}"
    for tag in full repeat; do
        count="${runs[$i]}"
        [ "$tag" = full ] || count="${repeats[$i]}"
        run_built_fuzzer "${binaries[$i]}" "${name}_fuzzer" "$ROOT/tests/fuzz/corpus/$name" \
            "$count" "${guards[$i]}" "${max_lens[$i]}" "${hangs[$i]}" "$logs/$name.$tag.progress" \
            >"$logs/$name.$tag" 2>&1 &
        pids+=("$!")
    done
done

# A failing run's whole log is shown; a passing full run's closing lines.
failed=0
for i in 0 1 2; do
    name="${names[$i]}"
    full=passed repeat=passed
    wait "${pids[$((2 * i))]}" || full=FAILED
    wait "${pids[$((2 * i + 1))]}" || repeat=FAILED
    echo "-- $name fuzzer: $full"
    if [ "$full" = passed ]; then
        tail -n 12 "$logs/$name.full"
    else
        failed=1
        cat "$logs/$name.full"
    fi
    if [ "$repeat" = FAILED ]; then
        failed=1
        echo "-- $name fuzzer, repeat run: FAILED"
        cat "$logs/$name.repeat"
    elif [ "$full" = passed ]; then
        same_progress "${name}_fuzzer" "$logs/$name.repeat.progress" "${repeats[$i]}" "$logs/$name.full.progress" || failed=1
    fi
done
exit "$failed"
