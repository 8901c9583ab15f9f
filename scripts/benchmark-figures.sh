#!/usr/bin/env bash
# Every figure benchmarks/README.md quotes, measured at this commit on this
# machine, in the README's order: the commit and the machine, then each tool
# under the command that ran it, its output as the README quotes it:
# scripts/callgrind.sh (every table, blockhost's among them), the end of
# module_benchmark's output (its ratios), the Octave timing, and
# blockhost_scale_benchmark with the model of a million blocks. Paste each
# section into the README in place of the one it replaces.
#
# Usage: scripts/benchmark-figures.sh [BUILD_DIR]   (default: build, a build of
#        the default preset with benchmarks; needs valgrind, and octave-cli for
#        the Octave figures)
# CORE=N pins the timed tools to core N (default 13); BLOCKHOST_ONLY=1 prints
# the commit, the machine and blockhost's two tables alone (about 2 minutes;
# everything takes about 8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${CORE:-13}
for tool in module_benchmark module_call_driver blockhost_scale_benchmark; do
    [ -x "$build/benchmarks/$tool" ] || { echo "benchmark-figures.sh: $build/benchmarks/$tool not built" >&2; exit 2; }
done

section() {  # section COMMAND...: the command as the README gives it, then its output
    printf '\n== %s\n' "$*"
}

commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- || commit="$commit, with changes not committed"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=${build_type:-RelWithDebInfo}  # CMakeLists.txt's when none is given
echo "commit $commit, built in $build/ ($build_type, $("$compiler" --version | head -1))"
echo "CPU $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "nproc $(grep -c '^processor' /proc/cpuinfo) (processors in /proc/cpuinfo)," \
    "$(sed -n 's/^PRETTY_NAME="\(.*\)"/\1/p' /etc/os-release), $(valgrind --version)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "${BLOCKHOST_ONLY:-0}" = 1 ]; then
    section "BLOCKHOST_ONLY=1 scripts/callgrind.sh $build"
    BLOCKHOST_ONLY=1 scripts/callgrind.sh "$build"
else
    section "scripts/callgrind.sh $build"
    scripts/callgrind.sh "$build"

    section "taskset -c $core $build/benchmarks/module_benchmark --benchmark_repetitions=9 --benchmark_min_time=0.2"
    taskset -c "$core" "$build/benchmarks/module_benchmark" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
        --benchmark_color=false 2>/dev/null | sed -n '/^Ratios to the floors/,$p'

    if command -v octave-cli >/dev/null; then
        section "taskset -c $core octave-cli --no-gui --norc --no-window-system --no-history" \
            "benchmarks/octave/registration_timing.m $build $build/benchmarks/floors"
        taskset -c "$core" octave-cli --no-gui --norc --no-window-system --no-history \
            benchmarks/octave/registration_timing.m "$build" "$build/benchmarks/floors"
    fi
fi

section "taskset -c $core $build/benchmarks/blockhost_scale_benchmark --million"
taskset -c "$core" "$build/benchmarks/blockhost_scale_benchmark" --million
