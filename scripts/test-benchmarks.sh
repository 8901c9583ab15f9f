#!/usr/bin/env bash
# CI smoke run of the measuring tools, so that they cannot rot: the benchmark
# binary (its start checks that every floor still does the host work of its
# call), every kind of call of the instruction-count driver once, natively,
# the Octave timing script with a few calls, and blockhost on tiny models. Figures are not looked at;
# measuring is done by hand (README, "Cost of the host calls").
# Usage: scripts/test-benchmarks.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

timeout 120 "$build/benchmarks/module_benchmark" --benchmark_min_time=0.001 --benchmark_repetitions=1 \
    --benchmark_color=false >/dev/null

driver=$build/benchmarks/module_call_driver
while read -r call args; do
    timeout 30 "$driver" "$call" 2 $args
done <<'CALLS'
registration-command-line 20
floor-sizes38-command-line
floor-empty-command-line
floor-required-work-command-line
registration-host
floor-sizes38-host
mdlInitializeSizes
floor-sizes-host-services
negotiation
floor-negotiation-host-services
dispatch 119
floor-empty-dispatch
floor-error-status-dispatch
direct-slot-call
direct-error-status-method
direct-mdlRTW
mdlRTW 3 10000 double
floor-host-writers 1 3
CALLS

timeout 120 octave-cli --no-gui --norc --no-window-system --no-history benchmarks/octave/registration_timing.m \
    "$build" "$build/benchmarks/floors" 10 1 >/dev/null
timeout 60 "$build/benchmarks/blockhost_scale_benchmark" --sizes 10,20 --repetitions 1 >/dev/null
echo "test-benchmarks: the benchmarks, the call driver, the Octave timing script and the blockhost scale benchmark run"
