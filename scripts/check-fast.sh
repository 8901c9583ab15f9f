#!/usr/bin/env bash
# The everyday check while changing the module or the project's host: builds
# the module and the module and unit test programs in build/ (preset
# default) and runs both, in about a minute from a fresh build folder and a
# few seconds after a small change. scripts/test.sh runs everything else
# (blockhost, Octave, the sanitizers, 32-bit, Windows, packages, coverage)
# before a change goes in.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target module_tests unit_tests
status=0
for suite in module_tests unit_tests; do
    echo "check-fast: $suite"
    timeout 300 build/tests/$suite --gtest_brief=1 || status=1
done
if [ "$status" -eq 0 ]; then echo "check-fast: the module and unit tests pass"; fi
exit "$status"
