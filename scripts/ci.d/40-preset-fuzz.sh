#!/usr/bin/env bash
# Fuzzes both preset readers (current XML format and the older sealed format),
# starting from the committed seeds. 100,000 runs took 470-510 s on 8 cores
# with a load of 16 (most of it writing the input file); the time is only a
# guard (see scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"
run_fuzzer preset_fuzzer "$ROOT/tests/fuzz/corpus/preset" \
    "${PRESET_FUZZ_RUNS:-100000}" "${PRESET_FUZZ_SECONDS:-1800}" 8192 10
