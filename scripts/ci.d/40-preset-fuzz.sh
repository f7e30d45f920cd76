#!/usr/bin/env bash
# Fuzzes both preset readers (current XML format and the older sealed format)
# for a bounded number of inputs, starting from the committed seeds. Any
# crash, sanitizer report, leak or hang (one input over 10 s) fails the suite.
# Shares the instrumented build of the state fuzzer (build/fuzz).
set -euo pipefail
source "$(dirname "$0")/../common.sh"

if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: preset fuzzing needs Debian's clang" >&2
    exit 1
fi

DIR="$ROOT/build/fuzz"
mkdir -p "$DIR"
CC=clang CXX=clang++ configure "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_BUILD_BENCH=OFF
build "$DIR" --target preset_fuzzer

FUZZER="$(find "$DIR" -type f -name preset_fuzzer -perm -u+x | head -n 1)"
SEEDS="$ROOT/tests/fuzz/corpus/preset"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# New inputs go to a scratch corpus; the committed seeds stay untouched.
ARTIFACTS="$ROOT/build/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
cd "$WORK"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
"$FUZZER" -runs="${PRESET_FUZZ_RUNS:-100000}" -max_total_time="${PRESET_FUZZ_SECONDS:-120}" \
    -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$WORK" "$SEEDS"
