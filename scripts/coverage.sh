#!/usr/bin/env bash
# Builds the module, the project's host and the tests with coverage counters
# (g++ --coverage) in build-coverage/, runs the test suite, and prints the
# line and branch coverage of the module's own code (host_interface/ and
# can_tx_block/) with gcovr, and fails unless both are 100%.
#
# Branches the compiler adds for exceptions thrown through a call
# (--exclude-throw-branches) are left out: the module throws nothing, and a
# host's mexErrMsgTxt that unwinds never returns into the module. So are
# branches gcov marks as never reachable (--exclude-unreachable-branches).
#   usage: scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors
build=build-coverage

command -v gcovr >/dev/null || { echo "coverage: gcovr not found (Debian package gcovr)" >&2; exit 1; }
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs"

# Counters from an earlier run would add to this one.
find "$build" -name '*.gcda' -delete
# The module file loaded into another process (Octave), cross-built or
# inspected as a file says nothing about which of its lines ran (the coverage
# test preset leaves those tests out).
ctest --preset coverage -j "$jobs"

gcovr_args=(--root . --filter 'host_interface/' --filter 'can_tx_block/'
            --exclude-throw-branches --exclude-unreachable-branches "$build")
echo
echo "Line coverage of the module's code:"
gcovr "${gcovr_args[@]}"
echo
echo "Branch coverage of the module's code:"
gcovr "${gcovr_args[@]}" --branches
# Every line and every counted branch of the module is reached today; a
# change that leaves one untested fails here (exit status 2 and up from gcovr).
gcovr "${gcovr_args[@]}" --print-summary --output "$build/coverage-report.txt" --fail-under-line 100 --fail-under-branch 100
