#!/usr/bin/env bash
# Fuzzes the host state restore, starting from the committed seed corpus of
# current and older chunks. The hang limit is generous because CI machines are
# shared. 200,000 runs took 320-360 s on 8 cores with a load of 16; the time
# is only a guard (see scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/fuzz.sh"
run_fuzzer state_fuzzer "$ROOT/tests/fuzz/corpus/state" \
    "${STATE_FUZZ_RUNS:-200000}" "${STATE_FUZZ_SECONDS:-1200}" 4096 60
