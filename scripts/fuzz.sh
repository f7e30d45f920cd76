# Builds the libFuzzer targets in the clang-instrumented tree (build/fuzz)
# and runs them. Sourced after common.sh.

# Where each fuzz target's binary lands: a path the build itself sets
# (tests/fuzz/CMakeLists.txt), never a search of the build tree.
FUZZ_BIN="$ROOT/build/fuzz/fuzzers"

# build_fuzzers <target>...: configures build/fuzz and builds the targets;
# their binaries are then "$FUZZ_BIN/<target>". Call it as a command of its
# own, never inside $(...) or a condition, where bash ignores set -e: a
# failed configure or build then ends the caller with the build's own error.
# The old binaries go first, so a build that makes none leaves none to run.
build_fuzzers() {
    if ! command -v clang++ >/dev/null; then
        echo "clang++ not found: fuzzing needs Debian's clang" >&2
        return 1
    fi

    local dir="$ROOT/build/fuzz" target
    mkdir -p "$dir"

    for target in "$@"; do
        rm -f "$FUZZ_BIN/$target"
    done

    CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_BUILD_BENCH=OFF \
        || { echo "FUZZ BUILD FAILED: configuring $dir" >&2; return 1; }
    build "$dir" --target "$@" \
        || { echo "FUZZ BUILD FAILED: $*" >&2; return 1; }

    for target in "$@"; do
        if [ ! -x "$FUZZ_BIN/$target" ]; then
            echo "FUZZ BUILD FAILED: the build left no $FUZZ_BIN/$target" >&2
            return 1
        fi
    done
}

# fixed_addresses: prints the command prefix that runs a program with
# address randomisation off (setarch -R), or nothing where the machine does
# not allow it (a container may forbid the personality call).
fixed_addresses() {
    local arch
    arch="$(uname -m)"

    if setarch "$arch" -R true 2>/dev/null; then
        echo "setarch $arch -R"
    fi
}

# fuzz_determinism_note: one line on what makes two runs of a commit alike.
fuzz_determinism_note() {
    if [ -n "$(fixed_addresses)" ]; then
        echo "fuzz runs: fixed seed, run count, seeds, file names and addresses, no corpus rereads, no compare-guided mutations: the same commit tries the same inputs on this machine (checked below)"
    else
        echo "fuzz runs: fixed seed, run count, seeds and file names, no corpus rereads; address randomisation could NOT be turned off here (setarch -R refused), so two runs may keep different inputs and reach different verdicts (not checked)"
    fi
}

# CI's run: a bounded number of inputs from a constant seed, starting from
# the committed seeds, so the same commit always tries the same inputs and
# gets the same verdict. The run count is the limit; the time is only a
# generous guard, and reaching it fails loudly (a machine too slow to finish
# would otherwise stop at a different input each time). Any crash, sanitizer
# report, leak or hang fails. New inputs go to a scratch corpus (the seeds
# stay untouched); failing inputs are kept under build/fuzz-artifacts.
# What else would make two runs differ is held still: the harnesses draw
# no name at random and start no thread; libFuzzer does not reread
# its corpus folder (it would on a clock, and each reread runs inputs again),
# nor splice values the code compared into new inputs (-use_cmp=0: some of
# those values, addresses among them, differ between runs; the campaign
# keeps this mutation); and the run's addresses are not randomised where the
# machine allows it (fixed_addresses), since an address can steer a run as
# an input does.
# Usage: run_built_fuzzer <binary> <target> <seed folder> <runs> <guard seconds> <max input bytes> <hang seconds> [progress file]
# (the binary from build_fuzzers). FUZZ_SEED overrides the constant
# seed (1). The run's progress lines go to the progress file when one is
# named (see same_progress).
run_built_fuzzer() {
    local fuzzer="$1" target="$2" seeds="$3" runs="$4" seconds="$5" max_len="$6" hang="$7" progress="${8:-}"
    local work artifacts="$ROOT/build/fuzz-artifacts"
    local -a prefix=()
    read -r -a prefix <<<"$(fixed_addresses)"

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
        "${prefix[@]}" "$fuzzer" -seed="${FUZZ_SEED:-1}" -runs="$runs" -max_total_time="$seconds" -max_len="$max_len" \
            -reload=0 -use_cmp=0 -timeout="$hang" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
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

        if [ -n "$progress" ]; then
            progress_lines "$work/log" >"$progress"
        fi
    )
}

# progress_lines <log>: the inputs a run kept and where: libFuzzer's
# progress lines, less speed, memory and the clock-driven "pulse" lines.
progress_lines() {
    grep -E '^#[0-9]+' "$1" | grep -vE '^#[0-9]+[[:space:]]+(pulse|DONE)' \
        | sed -E 's/ exec\/s: [0-9]+//; s/ rss: [0-9]+Mb//'
}

# same_progress <target> <short run's progress> <its runs> <long run's progress>:
# fails unless the long run, up to the short run's count, kept the same
# inputs at the same points as the short one. Both start from the same seed,
# so anything else that steers a run (a thread, a clock, a random name, an
# address) shows here as soon as it changes what a single input reaches.
# Where addresses cannot be held still the check is not made, and says so.
same_progress() {
    local target="$1" short="$2" runs="$3" long="$4"

    if [ -z "$(fixed_addresses)" ]; then
        echo "NOT CHECKED: whether $target's runs repeat (address randomisation cannot be turned off here)"
        return 0
    fi

    if ! awk -v n="$runs" '{ k = substr($1, 2) + 0; if (k <= n) print }' "$long" | cmp -s "$short" -; then
        echo "FUZZ FAILURE: two runs of $target from the same seed kept different inputs within $runs runs;" \
             "something other than the input steers it (first difference: short run <, long run >)"
        diff "$short" <(awk -v n="$runs" '{ k = substr($1, 2) + 0; if (k <= n) print }' "$long") | head -n 6
        return 1
    fi

    echo "$target: two runs from the same seed kept the same $(grep -c . "$short") inputs within $runs runs"
}
