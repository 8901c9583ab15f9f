#!/usr/bin/env bash
# Builds the module, the project's host and the tests in build/, then runs
# every test. Octave and the Windows cross build are required here, so a
# missing tool fails the run instead of skipping those tests.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DHALVERN_BUILD_TESTS=ON -DHALVERN_REQUIRE_OCTAVE=ON -DHALVERN_REQUIRE_CROSS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
