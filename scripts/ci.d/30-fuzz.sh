#!/usr/bin/env bash
# Fuzzes the three readers of outside input from their committed seeds:
# - the host state restore (current and older chunks);
# - both preset readers (the current XML format and the older sealed one);
# - the settings file reader and the save that merges into the file.
# Each fuzzer is one process, so the three run side by side. Each tries a
# fixed number of inputs from a constant seed (see scripts/fuzz.sh); the
# times are only guards, far above what a loaded machine needs (run alone at
# a load of 16: state 200,000 runs in 320-360 s, preset 100,000 in 470-510 s,
# settings 25,000 in about 90 s, the last two mostly writing their input
# file, now in memory).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"

# One build tree: built one after another, then run at once.
state="$(build_fuzzer state_fuzzer)"
preset="$(build_fuzzer preset_fuzzer)"
settings="$(build_fuzzer settings_fuzzer)"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

run_built_fuzzer "$state" state_fuzzer "$ROOT/tests/fuzz/corpus/state" \
    "${STATE_FUZZ_RUNS:-200000}" "${STATE_FUZZ_SECONDS:-1200}" 4096 60 >"$logs/state" 2>&1 &
pids=("$!")
run_built_fuzzer "$preset" preset_fuzzer "$ROOT/tests/fuzz/corpus/preset" \
    "${PRESET_FUZZ_RUNS:-100000}" "${PRESET_FUZZ_SECONDS:-1800}" 8192 10 >"$logs/preset" 2>&1 &
pids+=("$!")
run_built_fuzzer "$settings" settings_fuzzer "$ROOT/tests/fuzz/corpus/settings" \
    "${SETTINGS_FUZZ_RUNS:-25000}" "${SETTINGS_FUZZ_SECONDS:-600}" 4096 10 >"$logs/settings" 2>&1 &
pids+=("$!")

# A failing fuzzer's whole log is shown; a passing one's closing lines.
failed=0
names=(state preset settings)
for i in 0 1 2; do
    if wait "${pids[$i]}"; then
        echo "-- ${names[$i]} fuzzer: passed"
        tail -n 12 "$logs/${names[$i]}"
    else
        failed=1
        echo "-- ${names[$i]} fuzzer: FAILED"
        cat "$logs/${names[$i]}"
    fi
done
exit "$failed"
