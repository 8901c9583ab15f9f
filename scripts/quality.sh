#!/usr/bin/env bash
# CI checks after the test suites of test.sh: the layout of every C++ file,
# clang-tidy on the module (with build/'s compile database), the fuzz targets
# (replay of their corpus, a bounded run of each, and the module's coverage
# by their final corpora), and the module's line and branch coverage by the
# tests. Any finding, crash or failed test fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

timeout 120 bash scripts/check-format.sh
timeout 900 bash scripts/lint-module.sh build
timeout 1200 bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
timeout 1800 bash scripts/coverage.sh
