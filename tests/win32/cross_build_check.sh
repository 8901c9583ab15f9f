#!/usr/bin/env bash
# Builds the module for its real target, 32-bit x86 Windows, with the MinGW-w64
# cross compiler, and checks the DLL as the host's loader will see it:
#   - every source compiles there (the layout static_asserts hold with 32-bit
#     pointers) with -Wall -Wextra and no warning;
#   - the DLL links against import libraries made from our own
#     host_interface/win32/libmx.def and libmex.def;
#   - its export and import tables pass check_dll_tables.sh, as the CMake
#     cross build's own checks do (cmake/toolchain-mingw-i686.cmake).
#
# Usage: cross_build_check.sh [source directory]
#   The source directory defaults to the repository holding this script.
#   TOOL_PREFIX (default i686-w64-mingw32-) selects the cross tools.
#   KEEP_BUILD=1 leaves the temporary build directory in place.
set -euo pipefail

src_dir=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
prefix=${TOOL_PREFIX:-i686-w64-mingw32-}
cxx=${prefix}g++
dlltool=${prefix}dlltool
objdump=${prefix}objdump

fail() {
    echo "cross_build_check: $*" >&2
    exit 1
}

for tool in "$cxx" "$dlltool" "$objdump"; do
    command -v "$tool" >/dev/null || fail "$tool not found (Debian: g++-mingw-w64-i686, binutils-mingw-w64-i686)"
done

# The module's own source list, so that a source added there is cross-built too.
mapfile -t module_sources < <(sed -n '/^set(MODULE_SOURCES/,/^)/p' "$src_dir/CMakeLists.txt" |
    grep -o '[A-Za-z0-9_/]*\.cpp')
(( ${#module_sources[@]} > 0 )) || fail "no MODULE_SOURCES found in $src_dir/CMakeLists.txt"

build_dir=$(mktemp -d "${TMPDIR:-/tmp}/halvern_win32.XXXXXX")
if [[ ${KEEP_BUILD:-0} == 1 ]]; then
    echo "cross_build_check: building in $build_dir (kept)"
else
    trap 'rm -rf "$build_dir"' EXIT
fi

# --- Import libraries from our own lists of host functions --------------------
win32_dir=$src_dir/host_interface/win32
for library in libmx libmex; do
    "$dlltool" --input-def "$win32_dir/$library.def" --dllname "$library.dll" \
        --output-lib "$build_dir/$library.dll.a"
done

# --- Compile and link -------------------------------------------------------
objects=()
for source in "${module_sources[@]}"; do
    object=$build_dir/$(basename "${source%.cpp}").o
    "$cxx" -std=c++20 -O2 -Wall -Wextra -Werror -I "$src_dir" -c "$src_dir/$source" -o "$object"
    objects+=("$object")
done

# The MinGW runtime is linked in statically so that the host process needs
# none of its DLLs beside the module.
dll=$build_dir/halvern_block_zeta.mexw32
"$cxx" -shared -o "$dll" "${objects[@]}" "$src_dir/host_interface/halvern_block_zeta.def" \
    -L"$build_dir" -lmx -lmex -static-libgcc -static-libstdc++ -Wl,--no-undefined

# --- The DLL as the loader sees it --------------------------------------------
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$script_dir/check_dll_tables.sh" exports "$dll" "$objdump" "$src_dir"
bash "$script_dir/check_dll_tables.sh" imports "$dll" "$objdump" "$src_dir"
