#!/usr/bin/env bash
# The same editor check with the bundle and the host of the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/asan): opening,
# driving and closing the editor the way a DAW does, with every memory error
# and the framework's own debug checks (gestures, leaks) in force.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/xvfb.sh"

BUILD="${QRV_ASAN_BUILD:-$ROOT/build/asan}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    mkdir -p "$BUILD"
    # As scripts/test.sh configures it: a Debug build logs assertions by itself.
    configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DQRV_SANITIZE=ON -DQRV_LOG_ASSERTIONS=OFF -DQRV_BUILD_BENCH=OFF
fi

# The X libraries keep a few allocations for the life of the process: only
# memory errors and undefined behaviour count here, leaks are checked by the
# framework's own leak detector (an assertion) and by the unit tests.
run_editor_host_check "$BUILD" 131 \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
