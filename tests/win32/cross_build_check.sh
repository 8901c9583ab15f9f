#!/usr/bin/env bash
# Builds the module for its real target, 32-bit x86 Windows, from the
# project's own CMake files with the MinGW-w64 toolchain
# (cmake/toolchain-mingw-i686.cmake), so the DLL is made exactly as the
# Windows build and the packages make it, and runs that build's checks of it:
#   - every source compiles there (the layout static_asserts hold with 32-bit
#     pointers), with the module's warnings as errors;
#   - the DLL links against import libraries made from our own
#     host_interface/win32/libmx.def and libmex.def;
#   - its export and import tables and its version resource pass
#     (tests win32_dll.*).
#
# Usage: cross_build_check.sh SOURCE_DIR BUILD_DIR
#   BUILD_DIR is kept between runs, so a run rebuilds only what changed.
#   It builds with JOBS jobs, at most 2 (the default): CTest runs other tests
#   beside it.
set -euo pipefail

src_dir=$1
build_dir=$2

cmake -S "$src_dir" -B "$build_dir" --toolchain "$src_dir/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_BUILD_TESTS=OFF -DHALVERN_BUILD_BENCHMARKS=OFF \
    -DHALVERN_MODULE_WERROR=ON >"$build_dir.configure.log" 2>&1 ||
    { cat "$build_dir.configure.log" >&2; exit 1; }
jobs=${JOBS:-2}
((jobs <= 2)) || jobs=2
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -R '^win32_dll\.' --no-tests=error
