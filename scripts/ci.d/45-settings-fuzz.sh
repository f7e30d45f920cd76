#!/usr/bin/env bash
# Fuzzes the settings file reader and the save that merges into the file,
# starting from the committed seeds (a default file, odd but valid files,
# and the hostile files that once hung or overran the reader).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"
run_fuzzer settings_fuzzer "$ROOT/tests/fuzz/corpus/settings" \
    "${SETTINGS_FUZZ_RUNS:-200000}" "${SETTINGS_FUZZ_SECONDS:-80}" 4096 10
