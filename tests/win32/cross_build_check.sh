#!/usr/bin/env bash
# Builds the module for its real target, 32-bit x86 Windows, with the MinGW-w64
# cross compiler, and checks the DLL as the host's loader will see it:
#   - every source compiles there (the layout static_asserts hold with 32-bit
#     pointers) with -Wall -Wextra and no warning;
#   - the DLL links against import libraries made from our own
#     host_interface/win32/libmx.def and libmex.def, which list exactly the
#     host functions declared in host_interface/host_library.h;
#   - it exports mexFunction and nothing else;
#   - it imports only from libmx.dll, libmex.dll and the C runtime and system
#     DLLs, each host function from its own library, and needs no MinGW
#     runtime DLL.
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
declared=$(grep -oE '\b(mx|mex)[A-Z][A-Za-z]*\(' "$src_dir/host_interface/host_library.h" | tr -d '(' | sort -u)
listed=$(sed -n '/^EXPORTS/,$p' "$win32_dir/libmx.def" "$win32_dir/libmex.def" | grep -oE '^\s+(mx|mex)[A-Za-z]+' | tr -d ' \t' | sort -u)
[[ "$declared" == "$listed" ]] ||
    fail "libmx.def and libmex.def must list exactly the functions of host_library.h;
  declared only: $(comm -23 <(echo "$declared") <(echo "$listed") | tr '\n' ' ')
  listed only:   $(comm -13 <(echo "$declared") <(echo "$listed") | tr '\n' ' ')"

for library in libmx libmex; do
    "$dlltool" --input-def "$win32_dir/$library.def" --dllname "$library.dll" \
        --output-lib "$build_dir/$library.dll.a"
done

# --- Compile and link -------------------------------------------------------
objects=()
for source in "${module_sources[@]}"; do
    object=$build_dir/$(basename "${source%.cpp}").o
    "$cxx" -std=c++20 -O2 -Wall -Wextra -Werror -c "$src_dir/$source" -o "$object"
    objects+=("$object")
done

# The MinGW runtime is linked in statically so that the host process needs
# none of its DLLs beside the module.
dll=$build_dir/halvern_block_zeta.mexw32
"$cxx" -shared -o "$dll" "${objects[@]}" "$src_dir/host_interface/halvern_block_zeta.def" \
    -L"$build_dir" -lmx -lmex -static-libgcc -static-libstdc++ -Wl,--no-undefined

# --- The DLL as the loader sees it --------------------------------------------
headers=$("$objdump" -p "$dll")
grep -q 'file format pei-i386' <<<"$headers" || fail "$dll is not a 32-bit x86 PE file"

# Names of the export table: the lines "[   n] name" after its heading.
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p')
[[ "$exports" == "mexFunction" ]] ||
    fail "the DLL must export mexFunction only; it exports: [${exports//$'\n'/ }]"

# Imports per DLL: "DLL Name: x" starts a block whose entries end in the name.
imports=$(awk '
    /^\tDLL Name: / { dll = $3; next }
    dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print tolower(dll), $3 }
    /^$/ { dll = "" }' <<<"$headers")
dlls=$(cut -d' ' -f1 <<<"$imports" | sort -u)
[[ -n "$dlls" ]] || fail "no import table found in $dll"
for name in $dlls; do
    case $name in
    libmx.dll | libmex.dll) ;;
    msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;  # the C runtime
    kernel32.dll) ;;  # the system, for the runtime's DLL start-up
    *) fail "the DLL imports from $name; only libmx.dll, libmex.dll and the C runtime are allowed
$imports" ;;
    esac
done

# Each host function comes from its own library.
for function in $declared; do
    want=libmx.dll
    [[ $function == mex* ]] && want=libmex.dll
    from=$(awk -v f="$function" '$2 == f { print $1 }' <<<"$imports")
    [[ -z "$from" || "$from" == "$want" ]] || fail "$function is imported from $from, not $want"
done
for function in $(awk '$1 == "libmx.dll" || $1 == "libmex.dll" { print $2 }' <<<"$imports"); do
    grep -qx "$function" <<<"$declared" || fail "$function is imported from the host but not declared in host_library.h"
done

echo "cross_build_check: $(basename "$dll") (PE i386) exports mexFunction only; imports from: ${dlls//$'\n'/ }"
echo "cross_build_check: host functions imported: $(awk '$1 ~ /^libme?x\.dll$/ { printf "%s ", $2 }' <<<"$imports")"
