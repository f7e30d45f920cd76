#!/usr/bin/env bash
# A long fuzzing campaign from random seeds, for the readers of outside input
# (host state, preset files, the settings file). CI's fuzz stages always try
# the same inputs; run this before submitting any change to a reader.
# The three fuzzers run side by side, each in libFuzzer's fork mode with
# WORKERS processes, for MINUTES each; a crash, hang or leak does not stop the
# campaign. Every failing input is kept under
# build/fuzz-campaign/<target>/crashes: commit it to tests/fuzz/corpus/<reader>
# as a regression seed (named regression-<what it shows>) and fix the cause.
# Usage: scripts/fuzz-campaign.sh [minutes per fuzzer, 20] [workers per fuzzer, 1]
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/fuzz.sh"

MINUTES="${1:-20}"
WORKERS="${2:-1}"
OUT="$ROOT/build/fuzz-campaign"

# target, seed folder, max input bytes, hang seconds (as in CI's stages)
TARGETS=(
    "state_fuzzer state 4096 60"
    "preset_fuzzer preset 8192 10"
    "settings_fuzzer settings 4096 10"
)

names=()
for entry in "${TARGETS[@]}"; do
    read -r target _ <<<"$entry"
    names+=("$target")
done

# A fuzzer that does not build ends the campaign here, before any run.
build_fuzzers "${names[@]}"

# Each fuzzer runs from a copy: fork mode starts a new process for every job,
# and a rebuild of build/fuzz meanwhile would otherwise be picked up half
# written.
mkdir -p "$OUT/bin"
for target in "${names[@]}"; do
    cp "$FUZZ_BIN/$target" "$OUT/bin/$target"
done

pids=()
for entry in "${TARGETS[@]}"; do
    read -r target seeds max_len hang <<<"$entry"
    dir="$OUT/$target"
    rm -rf "$dir/corpus" "$dir/work"
    mkdir -p "$dir/corpus" "$dir/crashes" "$dir/work"
    echo "$target: $MINUTES min, $WORKERS worker(s), log in $dir/log"
    (
        cd "$dir/work"
        # No -seed: libFuzzer picks a random one per run. The fork mode's
        # workers write their own logs here.
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        "$OUT/bin/$target" -fork="$WORKERS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -max_total_time=$((MINUTES * 60)) -max_len="$max_len" -timeout="$hang" -rss_limit_mb=2048 \
            -artifact_prefix="$dir/crashes/" "$dir/corpus" "$ROOT/tests/fuzz/corpus/$seeds" >"$dir/log" 2>&1
    ) &
    pids+=($!)
done

for pid in "${pids[@]}"; do
    wait "$pid" || true
done

found=0
for entry in "${TARGETS[@]}"; do
    read -r target _ <<<"$entry"
    dir="$OUT/$target"
    # The fork mode's progress lines start with the total number of runs.
    runs="$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$dir/log" | tail -n 1)"
    seconds="$(sed -n 's/^#[0-9]*: cov:.* time: \([0-9]*\)s.*/\1/p' "$dir/log" | tail -n 1)"
    crashes="$(find "$dir/crashes" -type f | wc -l)"
    echo "$target: ${runs:-?} runs in ${seconds:-?} s, $crashes failing input(s) in $dir/crashes"
    found=$((found + crashes))
done

if [ "$found" -ne 0 ]; then
    echo "FUZZ CAMPAIGN: $found failing input(s) found; keep each as a regression seed and fix the cause" >&2
    exit 1
fi
