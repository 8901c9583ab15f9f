#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/, replays each
# target's corpus in fuzz/corpus/<target>/ (the seeds and every regression
# case), then fuzzes each target for a bounded time from a working copy of
# that corpus. A crash or a failed property stops the run with a non-zero
# status, and the input that caused it is copied into the repository's
# corpus as regression-<target>-<hash>, to be kept once the fault is fixed.
#   usage: scripts/fuzz.sh [SECONDS_PER_TARGET]    (default 60, or $FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
jobs=$(nproc)
targets=(entry_call host_dispatch rtw_writers blockhost_model)
build=build-fuzz

command -v clang++ >/dev/null || { echo "fuzz: clang++ not found (Debian packages clang, libclang-rt-14-dev)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVERN_SANITIZE=ON -DHALVERN_FUZZ=ON -DHALVERN_BUILD_TESTS=OFF -DHALVERN_MODULE_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

summary="$build/fuzz-summary.txt"
: >"$summary"
status=0
for target in "${targets[@]}"; do
    binary="$build/fuzz/fuzz_$target"
    corpus="fuzz/corpus/$target"
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$work" "$artifacts"
    cp "$corpus"/* "$work"/

    # Every file of the repository's corpus once: the regression cases must
    # stay fixed.
    replayed=$(find "$corpus" -type f | wc -l)
    if ! timeout 300 "$binary" -runs=0 -artifact_prefix="$artifacts" "$corpus" >"$build/replay-$target.log" 2>&1; then
        echo "fuzz: $target: replaying $corpus failed" >&2
        tail -40 "$build/replay-$target.log" >&2
        status=1
    fi

    log="$build/fuzz-$target.log"
    if timeout $((seconds + 120)) "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$work" >"$log" 2>&1; then
        crashes=0
    else
        crashes=1
        status=1
        tail -40 "$log" >&2
    fi
    # Keep whatever made it fail, so that the case is replayed from now on.
    for artifact in "$artifacts"*; do
        [ -f "$artifact" ] || continue
        cp "$artifact" "$corpus/regression-$target-$(basename "$artifact" | sed 's/^[a-z-]*-//')"
        echo "fuzz: $target: kept $artifact as a regression case in $corpus" >&2
    done
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    line="fuzz: $target: replayed $replayed corpus files; ${runs:-?} executions in ${seconds}s; crashes: $crashes"
    echo "$line" | tee -a "$summary"
done
exit "$status"
