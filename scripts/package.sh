#!/usr/bin/env bash
# usage: scripts/package.sh [--help]
#
# Builds the three packages a user unpacks and runs, each from a build folder
# of its own made afresh, and leaves them in dist/:
#   halvern_block_zeta-<version>-linux-x86_64.tar.gz  (preset package-linux,
#       in build-package-linux/)
#   halvern_block_zeta-<version>-win32.zip            (preset package-win32,
#       in build-package-win32/, cross-built with cmake/toolchain-mingw-i686.cmake)
#   halvern_block_zeta-<version>-win64.zip            (preset package-win64,
#       in build-package-win64/, cross-built with cmake/toolchain-mingw-x86_64.cmake)
# The version is the one in project() of CMakeLists.txt. No tests are built
# here; tests/package/check_packages.sh checks what this leaves. JOBS sets
# the number of build jobs (default: the machine's processors).
set -euo pipefail

usage() {  # the comment above, from its second line
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
}
if (($# > 0)); then
    if [[ $1 == -h || $1 == --help ]]; then
        usage
        exit 0
    fi
    echo "package: unexpected argument '$1'" >&2
    usage >&2
    exit 2
fi

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build (and test) jobs: JOBS, or the machine's processors
dist=$PWD/dist
mkdir -p "$dist"

# package PRESET EXTENSION: the preset's build folder is build-PRESET.
package() {
    local preset=$1 extension=$2
    local build=build-$preset
    rm -rf "$build"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    (cd "$build" && cpack -B "$PWD/cpack")
    local made=("$build"/cpack/*."$extension")
    if [[ ${#made[@]} != 1 || ! -f ${made[0]} ]]; then
        echo "package: expected one .$extension in $build/cpack, found: ${made[*]}" >&2
        exit 1
    fi
    cp "${made[0]}" "$dist/"
    echo "package: $dist/$(basename "${made[0]}")"
}

package package-linux tar.gz
package package-win32 zip
package package-win64 zip
