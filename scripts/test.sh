#!/usr/bin/env bash
# Builds the module, the project's host and the tests, then runs every test:
# once in build/, and once more in build-sanitize/ with address and
# undefined-behaviour checks. Octave (plainly and under valgrind) and the
# Windows cross build are required here, so a missing tool fails the run
# instead of skipping those tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors
# Each step's end with the seconds since the start, so that a slow step shows.
mark() { echo "test.sh: $1 done at ${SECONDS} s"; }

cmake --preset default -DHALVERN_REQUIRE_OCTAVE=ON -DHALVERN_REQUIRE_CROSS=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
mark "build/ and its tests"

# A sanitized module needs the sanitizer runtime in its host process, so the
# checks that load it into Octave, cross-build it or inspect the file itself
# belong to the plain build only (the sanitize test preset leaves them out).
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
mark "build-sanitize/ and its tests"

# The measuring tools still build and run (figures are not checked).
timeout 600 bash scripts/test-benchmarks.sh build
mark "the benchmarks"

# 32-bit Linux, and 32-bit and 64-bit Windows cross-built and run under Wine.
timeout 1200 bash scripts/test-32bit.sh
timeout 1200 bash scripts/test-wine.sh
timeout 1200 bash scripts/test-wine.sh win64
mark "32-bit Linux and Windows under Wine"

# The three packages a user unpacks, built afresh into dist/ and checked
# unpacked: contents and documents, the modules' tables and version
# resources, blockhost on Linux and blockhost.exe under Wine of each width.
timeout 900 bash scripts/package.sh
timeout 600 bash tests/package/check_packages.sh dist
mark "the packages"

# The module's own code: clang-tidy, the fuzz targets (corpus replay and 60 s
# each), line and branch coverage, and the mutation check.
timeout 4200 bash scripts/quality.sh
mark "the quality checks"
