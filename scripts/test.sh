#!/usr/bin/env bash
# Command 2: builds and runs every test: a Release build, then a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$ROOT/build"

# stage <name>: the heading of the next stage, with the time so far.
stage() { echo "== $1 == (at $((SECONDS / 60))m$((SECONDS % 60))s)"; }

run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure -j "$JOBS" "$@")
}

# Both builds log framework assertions (tests fail on them); the shipped
# build of command 1 (build/release) leaves them compiled out. The Release
# build is a test build (QRV_LOG_ASSERTIONS: assertions logged, the instance
# hooks in). The Debug build logs assertions by itself and is left without
# the hooks, as every build but a test build is, so the test sources are
# also compiled and run the way the default configuration has them; the few
# tests that need the hooks skip themselves there. OFF is spelt out: a build
# folder left from before keeps the value it was configured with. Each
# build compiles the framework once (see cmake/JuceModules.cmake); the
# Release one also builds every benchmark, so they keep compiling.
stage "Release"
configure "$ROOT/build/test" -DCMAKE_BUILD_TYPE=Release -DQRV_LOG_ASSERTIONS=ON
build "$ROOT/build/test"
run_ctest "$ROOT/build/test"

stage "Debug, AddressSanitizer + UndefinedBehaviorSanitizer"
configure "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQRV_SANITIZE=ON -DQRV_LOG_ASSERTIONS=OFF -DQRV_BUILD_BENCH=OFF
build "$ROOT/build/asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest "$ROOT/build/asan"

# Further suites (thread sanitizer, fuzzing, real-window tests) each live in
# a script of their own under scripts/ci.d and run in name order.
for extra in "$ROOT"/scripts/ci.d/*.sh; do
    [ -e "$extra" ] || continue
    stage "$(basename "$extra")"
    bash "$extra"
done
stage "done"
