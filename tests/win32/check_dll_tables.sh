#!/usr/bin/env bash
# Checks the built Windows module as the host's loader sees it, from the
# tables that objdump -p prints:
#   exports  the DLL is of the machine its name promises (.mexw32: 32-bit x86,
#            .mexw64: x86-64) and exports mexFunction and nothing else, by
#            name (undecorated, as a cdecl or x64 C function is);
#   imports  it imports only from libmx.dll, libmex.dll, KERNEL32.dll and
#            msvcrt.dll (so no MinGW runtime DLL), each host function from its
#            own library and only functions host_library.h declares; and our
#            libmx.def and libmex.def list exactly those functions.
#
# Usage: check_dll_tables.sh exports|imports DLL OBJDUMP SOURCE_DIR
set -euo pipefail

what=$1 dll=$2 objdump=$3 src_dir=$4

fail() {
    echo "check_dll_tables: $*" >&2
    exit 1
}

[[ -f "$dll" ]] || fail "no DLL at $dll"
headers=$("$objdump" -p "$dll")
# A host picks the module file by its extension, so the extension must name
# the machine the code is for.
case $dll in
*.mexw32) format=pei-i386 machine="32-bit x86" ;;
*.mexw64) format=pei-x86-64 machine=x86-64 ;;
*) fail "$dll is named neither .mexw32 nor .mexw64" ;;
esac
grep -q "file format $format\$" <<<"$headers" || fail "$dll is not a $machine PE file ($format)"

declared=$(grep -oE '\b(mx|mex)[A-Z][A-Za-z]*\(' "$src_dir/host_interface/host_library.h" | tr -d '(' | sort -u)

case $what in
exports)
    # Names of the export table: the lines "[   n] name" after its heading.
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
        sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p')
    [[ "$exports" == "mexFunction" ]] ||
        fail "the DLL must export mexFunction only, undecorated; it exports: [${exports//$'\n'/ }]"
    echo "check_dll_tables: $(basename "$dll") ($format) exports mexFunction only"
    ;;
imports)
    win32_dir=$src_dir/host_interface/win32
    listed=$(sed -n '/^EXPORTS/,$p' "$win32_dir/libmx.def" "$win32_dir/libmex.def" |
        grep -oE '^\s+(mx|mex)[A-Za-z]+' | tr -d ' \t' | sort -u)
    [[ "$declared" == "$listed" ]] ||
        fail "libmx.def and libmex.def must list exactly the functions of host_library.h;
  declared only: $(comm -23 <(echo "$declared") <(echo "$listed") | tr '\n' ' ')
  listed only:   $(comm -13 <(echo "$declared") <(echo "$listed") | tr '\n' ' ')"

    # Imports per DLL: "DLL Name: x" starts a block whose entries end in the name.
    imports=$(awk '
        /^\tDLL Name: / { dll = $3; next }
        dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print tolower(dll), $3 }
        /^$/ { dll = "" }' <<<"$headers")
    dlls=$(cut -d' ' -f1 <<<"$imports" | sort -u)
    [[ -n "$dlls" ]] || fail "no import table found in $dll"
    for name in $dlls; do
        case $name in
        libmx.dll | libmex.dll) ;;  # the host's libraries
        msvcrt.dll) ;;              # the system's C runtime
        kernel32.dll) ;;            # the system, for the runtime's DLL start-up
        *) fail "the DLL imports from $name; only libmx.dll, libmex.dll, KERNEL32.dll and msvcrt.dll are allowed
$imports" ;;
        esac
    done

    for function in $declared; do
        want=libmx.dll
        [[ $function == mex* ]] && want=libmex.dll
        from=$(awk -v f="$function" '$2 == f { print $1 }' <<<"$imports")
        [[ -z "$from" || "$from" == "$want" ]] || fail "$function is imported from $from, not $want"
    done
    for function in $(awk '$1 == "libmx.dll" || $1 == "libmex.dll" { print $2 }' <<<"$imports"); do
        grep -qx "$function" <<<"$declared" ||
            fail "$function is imported from the host but not declared in host_library.h"
    done
    echo "check_dll_tables: $(basename "$dll") imports from: ${dlls//$'\n'/ }"
    echo "check_dll_tables: host functions imported: $(awk '$1 ~ /^libme?x\.dll$/ { printf "%s ", $2 }' <<<"$imports")"
    ;;
*)
    fail "usage: check_dll_tables.sh exports|imports DLL OBJDUMP SOURCE_DIR"
    ;;
esac
