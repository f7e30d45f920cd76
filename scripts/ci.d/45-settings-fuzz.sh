#!/usr/bin/env bash
# Fuzzes the settings file reader and the save that merges into the file,
# starting from the committed seeds (a default file, odd but valid files,
# and the hostile files that once hung or overran the reader). Every run
# writes and rereads the file: 25,000 runs are about what the earlier 80 s
# allowed (60,000 took 240-260 s on 8 cores with a load of 16); the time is
# only a guard (see scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"
run_fuzzer settings_fuzzer "$ROOT/tests/fuzz/corpus/settings" \
    "${SETTINGS_FUZZ_RUNS:-25000}" "${SETTINGS_FUZZ_SECONDS:-600}" 4096 10
