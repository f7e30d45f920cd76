#!/usr/bin/env bash
# Fuzzes the host state restore for a bounded number of inputs, starting from
# the committed seed corpus of current and older chunks. Any crash, sanitizer
# report, leak or hang (one input over 60 s; generous because CI machines are shared) fails the suite.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: state fuzzing needs Debian's clang" >&2
    exit 1
fi

DIR="$ROOT/build/fuzz"
mkdir -p "$DIR"
CC=clang CXX=clang++ configure "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_BUILD_BENCH=OFF
build "$DIR" --target state_fuzzer

FUZZER="$(find "$DIR" -type f -name state_fuzzer -perm -u+x | head -n 1)"
SEEDS="$ROOT/tests/fuzz/corpus/state"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# New inputs go to a scratch corpus; the committed seeds stay untouched.
# Inputs that fail are kept under build/ for a look afterwards.
ARTIFACTS="$ROOT/build/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
cd "$WORK"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
"$FUZZER" -runs="${STATE_FUZZ_RUNS:-200000}" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$WORK" "$SEEDS"
