# Builds the libFuzzer targets in the clang-instrumented tree (build/fuzz)
# and runs them. Sourced after common.sh.

# build_fuzzer <target>: builds one target and prints the path of its binary.
build_fuzzer() {
    local target="$1"

    if ! command -v clang++ >/dev/null; then
        echo "clang++ not found: fuzzing needs Debian's clang" >&2
        return 1
    fi

    local dir="$ROOT/build/fuzz"
    mkdir -p "$dir"
    CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_BUILD_BENCH=OFF >&2
    build "$dir" --target "$target" >&2
    find "$dir" -type f -name "$target" -perm -u+x | head -n 1
}

# CI's run: a bounded number of inputs from a constant seed, starting from
# the committed seeds, so the same commit always tries the same inputs and
# gets the same verdict. The run count is the limit; the time is only a
# generous guard, and reaching it fails loudly (a machine too slow to finish
# would otherwise stop at a different input each time). Any crash, sanitizer
# report, leak or hang fails. New inputs go to a scratch corpus (the seeds
# stay untouched); failing inputs are kept under build/fuzz-artifacts.
# Usage: run_built_fuzzer <binary> <target> <seed folder> <runs> <guard seconds> <max input bytes> <hang seconds>
# (the binary as build_fuzzer printed it). FUZZ_SEED overrides the constant
# seed (1).
run_built_fuzzer() {
    local fuzzer="$1" target="$2" seeds="$3" runs="$4" seconds="$5" max_len="$6" hang="$7"
    local work artifacts="$ROOT/build/fuzz-artifacts"

    # The preset and settings fuzzers write and reread a file on every run:
    # in memory (where the machine has /dev/shm) that costs a fraction of a
    # disk's synchronised write.
    work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
    mkdir -p "$artifacts"
    (
        trap 'rm -rf "$work"' EXIT
        mkdir "$work/corpus"
        cd "$work"
        status=0
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        "$fuzzer" -seed="${FUZZ_SEED:-1}" -runs="$runs" -max_total_time="$seconds" -max_len="$max_len" \
            -timeout="$hang" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$work/corpus" "$seeds" 2>&1 | tee "$work/log" || status=$?

        if [ "$status" -ne 0 ]; then
            echo "FUZZ FAILURE: $target exited with status $status (input kept under $artifacts)" >&2
            exit "$status"
        fi

        # libFuzzer exits 0 when its time runs out, as when it completes.
        local done_runs
        done_runs="$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$work/log" | tail -n 1)"

        if [ -z "$done_runs" ] || [ "$done_runs" -lt "$runs" ]; then
            echo "FUZZ FAILURE: $target reached its ${seconds}s guard after ${done_runs:-an unknown number of} of $runs runs;" \
                 "the machine is far slower than expected, or an input got slow" >&2
            exit 1
        fi
    )
}
