#!/usr/bin/env bash
# ThreadSanitizer run of the sound engine's tests: the lock-free event queues
# and everything that hands data between threads. Engine-only build, so it
# needs no JUCE and stays quick.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

DIR="$ROOT/build/tsan-engine"
mkdir -p "$ROOT/build"
configure "$DIR" -DCMAKE_BUILD_TYPE=Debug -DQRV_ENGINE_ONLY=ON -DQRV_TSAN=ON -DQRV_BUILD_BENCH=OFF
build "$DIR" --target kiln_tests

# Known false positives inside the moodycamel queues only (see the file).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp"
(cd "$DIR" && ctest --output-on-failure -j "$JOBS" -L engine)

# The processing-versus-set-up tests once more, repeated: each run meets the
# two threads at different moments, so repetition widens what is checked.
"$DIR/tests/engine/kiln_tests" --gtest_filter='EngineThreads.*:EngineGuards.*' --gtest_repeat=20 --gtest_brief=1
