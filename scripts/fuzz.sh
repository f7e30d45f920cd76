# Builds one libFuzzer target in the clang-instrumented tree (build/fuzz) and
# runs it for a bounded number of inputs, starting from its committed seeds.
# Any crash, sanitizer report, leak or hang fails. New inputs go to a scratch
# corpus (the seeds stay untouched); failing inputs are kept under
# build/fuzz-artifacts for a look afterwards.
# Usage (after sourcing common.sh): run_fuzzer <target> <seed folder> <runs> <seconds> <max input bytes> <hang seconds>
run_fuzzer() {
    local target="$1" seeds="$2" runs="$3" seconds="$4" max_len="$5" hang="$6"

    if ! command -v clang++ >/dev/null; then
        echo "clang++ not found: fuzzing needs Debian's clang" >&2
        return 1
    fi

    local dir="$ROOT/build/fuzz"
    mkdir -p "$dir"
    CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON -DQRV_BUILD_BENCH=OFF
    build "$dir" --target "$target"

    local fuzzer work artifacts="$ROOT/build/fuzz-artifacts"
    fuzzer="$(find "$dir" -type f -name "$target" -perm -u+x | head -n 1)"
    work="$(mktemp -d)"
    mkdir -p "$artifacts"
    (
        trap 'rm -rf "$work"' EXIT
        cd "$work"
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        "$fuzzer" -runs="$runs" -max_total_time="$seconds" -max_len="$max_len" -timeout="$hang" \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds"
    )
}
