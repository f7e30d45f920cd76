#!/usr/bin/env bash
# Fuzzes both preset readers (current XML format and the older sealed format),
# starting from the committed seeds.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"
run_fuzzer preset_fuzzer "$ROOT/tests/fuzz/corpus/preset" \
    "${PRESET_FUZZ_RUNS:-100000}" "${PRESET_FUZZ_SECONDS:-120}" 8192 10
