#!/usr/bin/env bash
# CI checks after the test suites of test.sh: the layout of every C++ file,
# clang-tidy on the module (with build/'s compile database), the fuzz targets
# (replay of their corpus, a bounded run of each, and the module's coverage
# by their final corpora), the module's line and branch coverage by the
# tests, and the mutation check against the test programs, in a sanitized
# build of its own in build-mutation/: every mutant of the module's code, and
# a fixed sample of the host library's (seed 1, fraction 0.15:
# MUTATION_HOST_SAMPLE=1 runs them all; MUTATION_SAMPLE=0.3 a fixed part of
# the module's). The whole host set is a command of its own:
#   python3 scripts/mutation.py --set host
# Any finding, crash, failed test or unlisted surviving mutant fails the run.
# JOBS sets the parallel jobs of every step: the builds, the tests and the
# mutation check's workers (default: the machine's processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors
export JOBS=$jobs       # for the scripts this one runs

timeout 120 bash scripts/check-format.sh
timeout 900 bash scripts/lint-module.sh build
timeout 1200 bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
timeout 1800 bash scripts/coverage.sh
echo "quality.sh: lint, fuzzing and coverage done at ${SECONDS} s"
timeout 2700 python3 scripts/mutation.py --workers "$jobs" --sample "${MUTATION_SAMPLE:-1}" \
    --host-sample "${MUTATION_HOST_SAMPLE:-0.15}" --seed 1
