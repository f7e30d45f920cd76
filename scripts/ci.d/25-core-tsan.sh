#!/usr/bin/env bash
# ThreadSanitizer run of the plug-in core's threads: a processing thread
# under the callback lock, automation from a second thread, the window's
# meter reads and resets from a third, "Oversampling" changes on the message
# thread, the settings writer saving while two stores change values, and
# instances built and torn down on a host's thread while the plug-in's own
# message thread runs.
# The framework is built under the sanitizer too, so what it hands between
# threads is seen as well. Optimised build: the sanitizer slows everything
# several times over.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

DIR="$ROOT/build/tsan-core"
mkdir -p "$ROOT/build"
configure "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_TSAN=ON -DQRV_LOG_ASSERTIONS=ON -DQRV_BUILD_BENCH=OFF
build "$DIR" --target plugin_tests

# Third-party internals only (see the file, each entry says why).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp"

# Every test that runs more than one thread of the core: the thread tests
# above, the meters' reset race, the settings store and its writer thread,
# the oversampling change on the message thread, and instances built and
# torn down on a host's thread while the plug-in's message thread runs.
FILTER='CoreThreads.*:Meters.*:AppSettingsTest.*:ProcessorTest.Oversampling*:InstanceThreads.*'
"$DIR/tests/plugin/plugin_tests" --gtest_filter="$FILTER" --gtest_brief=1

# The thread tests once more, repeated: each run meets the threads at other
# moments.
"$DIR/tests/plugin/plugin_tests" --gtest_filter='CoreThreads.*:Meters.ResetRaces*' --gtest_repeat=20 --gtest_brief=1
