#!/usr/bin/env bash
# Builds the module, the project's host, blockhost and every test for 32-bit
# x86 Linux in build-i686/ (preset i686, cmake/toolchain-linux-i686.cmake: -m32, GoogleTest
# from its sources) and runs them, so that the record address, the sizes
# vector and the record layouts are tried with 4-byte pointers as on the
# module's real target. The Octave test skips itself there (a 64-bit Octave
# cannot load a 32-bit module), and the hand-made Windows cross build check
# is left to the 64-bit build and scripts/test-wine.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors

cmake --preset i686
cmake --build --preset i686 -j "$jobs"
timeout 600 ctest --preset i686 -j "$jobs"
