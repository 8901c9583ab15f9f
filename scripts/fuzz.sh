#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/, replays each
# target's corpus in fuzz/corpus/<target>/ (the seeds and every regression
# case), then fuzzes each target for a bounded time from a working copy of
# that corpus. A crash or a failed property stops the run with a non-zero
# status, and the input that caused it is copied into the repository's
# corpus as regression-<target>-<hash>, to be kept once the fault is fixed.
# Last, each target runs its final corpus (the working copy, with what the
# fuzzing added) once more with clang's coverage counters on the module's
# code, and the line and branch coverage of host_interface/ and
# can_tx_block/ that the corpora reach is printed, with every line and
# branch they leave unreached.
#   usage: scripts/fuzz.sh [SECONDS_PER_TARGET]    (default 60, or $FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors
targets=(entry_call host_dispatch rtw_writers element_reads blockhost_model)
build=build-fuzz

command -v clang++ >/dev/null || { echo "fuzz: clang++ not found (Debian packages clang, libclang-rt-14-dev)" >&2; exit 1; }
# The profile tools must be those of the clang that wrote the counters.
llvm_bin=$(dirname "$(readlink -f "$(command -v clang++)")")
for tool in llvm-profdata llvm-cov; do
    [ -x "$llvm_bin/$tool" ] || { echo "fuzz: $llvm_bin/$tool not found (Debian package llvm)" >&2; exit 1; }
done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

summary="$build/fuzz-summary.txt"
profiles="$build/coverage"
rm -rf "$profiles"
mkdir -p "$profiles"
# Counters of the replay and the fuzzing itself are not the corpora's.
export LLVM_PROFILE_FILE="$profiles/discarded.profraw"
: >"$summary"
status=0
for target in "${targets[@]}"; do
    binary="$build/fuzz/fuzz_$target"
    corpus="fuzz/corpus/$target"
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    rm -rf "$artifacts"  # an earlier run's findings are in the corpus already, or were fixed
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

    # The final corpus once, counted.
    if ! LLVM_PROFILE_FILE="$profiles/$target.profraw" timeout 300 "$binary" -runs=0 \
        -artifact_prefix="$artifacts" "$work" >"$build/coverage-$target.log" 2>&1; then
        echo "fuzz: $target: the coverage run of $work failed" >&2
        tail -40 "$build/coverage-$target.log" >&2
        status=1
    fi
done

# The module's sources only. sfunction_record.h is left out: its code is
# three constexpr dtInfo helpers, one of which the module evaluates only at
# compile time and one of which only the host calls, so source-based
# coverage would count them as never run (gcov, in scripts/coverage.sh, does
# not); the third runs inside the writers, whose branches are counted.
shopt -s nullglob
counted=()
for target in "${targets[@]}"; do
    if [ -f "$profiles/$target.profraw" ]; then counted+=("$profiles/$target.profraw"); fi
done
if [ "${#counted[@]}" -eq 0 ]; then
    echo "fuzz: no coverage counters were written" >&2
    exit 1
fi
"$llvm_bin/llvm-profdata" merge -sparse "${counted[@]}" -o "$profiles/corpora.profdata"
binaries=("$build/fuzz/fuzz_${targets[0]}")
for target in "${targets[@]:1}"; do binaries+=(-object "$build/fuzz/fuzz_$target"); done
cov_args=("${binaries[@]}" -instr-profile="$profiles/corpora.profdata"
          -ignore-filename-regex='sfunction_record\.h$' host_interface can_tx_block)
echo
echo "Coverage of the module's code by the final corpora:"
"$llvm_bin/llvm-cov" report "${cov_args[@]}" | tee "$profiles/report.txt"
total=$(grep '^TOTAL' "$profiles/report.txt")
read -r _ _ _ _ _ _ _ lines missed_lines line_cover branches missed_branches branch_cover <<<"$total"
line="fuzz: module coverage by the final corpora: lines $((lines - missed_lines))/$lines ($line_cover), branches $((branches - missed_branches))/$branches ($branch_cover)"
echo "$line" | tee -a "$summary"
# Where they fall short, line by line (a branch counted once per template
# instantiation may be listed once for each).
"$llvm_bin/llvm-cov" export -format=lcov "${cov_args[@]}" | awk -v root="$PWD/" '
    /^SF:/ { file = substr($0, 4); if (index(file, root) == 1) file = substr(file, length(root) + 1) }
    /^DA:/ { split(substr($0, 4), f, ","); if (f[2] == 0) print "fuzz: not reached: " file ":" f[1] " (line)" }
    /^BRDA:/ { split(substr($0, 6), f, ","); if (f[4] == "-" || f[4] == 0) print "fuzz: not reached: " file ":" f[1] " (a branch)" }
' | uniq
exit "$status"
