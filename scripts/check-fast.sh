#!/usr/bin/env bash
# The everyday check while changing the module or the project's host: builds
# build/ (preset default) and runs every CTest test there but one, the Octave
# host suite's second run under valgrind (octave_host.valgrind, the slowest
# by far). So it runs the module, unit, blockhost and allocation test
# programs, the module file check, the install tests (the one right after
# scripts/run-example.sh among them), the Octave host tests and the 32-bit
# Windows cross-build check. About a minute and a half from a fresh build
# folder on four cores, seconds after a small change.
# scripts/test.sh runs everything, before a change goes in: the valgrind run
# too, the sanitizers, 32-bit Linux, Windows under Wine, the packages,
# coverage and fuzzing.
#
# JOBS sets the number of build and test jobs (default: the machine's
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
start=$SECONDS

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
status=0
timeout 600 ctest --preset default -j "$jobs" -E '^octave_host\.valgrind$' || status=$?
if [[ $status == 0 ]]; then
    echo "check-fast: every test in build/ but octave_host.valgrind passes ($((SECONDS - start)) s)"
fi
exit "$status"
