#!/usr/bin/env bash
# Cross-builds the module for Windows and runs its suites under Wine:
#   scripts/test-wine.sh         32-bit x86 Windows, the module's real target:
#                                build-win32/ (preset win32), 32-bit Wine
#   scripts/test-wine.sh win64   64-bit x86 Windows: build-win64/ (preset
#                                win64), 64-bit Wine (Debian's wine64)
# Checks the export and import tables and the version resources of
# halvern_block_zeta.mexw32 (.mexw64) and blockhost.exe, and runs the module,
# unit and blockhost test suites, built against the project's host as
# stand-in libmx.dll and libmex.dll, under Wine.
#
# Wine runs headless in a fresh prefix inside the build folder. Its server is
# started before CTest and killed after it, on failure too, so no Wine process
# outlives this script and CTest cannot hang on one. JOBS sets the number of
# build and test jobs (default: the machine's processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # parallel build and test jobs: JOBS, or the machine's processors
platform=${1:-win32}

case $platform in
win32) cross_compiler=i686-w64-mingw32-g++-posix wine_loader=wine ;;
win64) cross_compiler=x86_64-w64-mingw32-g++-posix wine_loader=wine64 ;;
*) echo "usage: scripts/test-wine.sh [win32|win64]" >&2; exit 2 ;;
esac
build=$PWD/build-$platform

for tool in wine wineboot wineserver "$cross_compiler"; do
    command -v "$tool" >/dev/null || { echo "test-wine: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# The wine launcher runs a 64-bit program with Wine's 64-bit loader, which
# Debian's wine64 package brings.
if [[ $wine_loader == wine64 && ! -x /usr/lib/wine/wine64 ]]; then
    echo "test-wine: 64-bit Wine is missing (Debian package wine64; scripts/install-deps.sh installs it)" >&2
    exit 1
fi

export WINEPREFIX=$build/wineprefix
export WINEARCH=$platform
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine installs on first boot
unset DISPLAY WAYLAND_DISPLAY

# The emulator carries the same environment, so that CTest run by hand in
# the build folder uses this prefix too (with its server started as below). It
# runs a program again, once, if Wine itself dies by a signal
# (tests/win32/run_in_wine.sh says when), and logs that in wine-retries.log.
retries=$build/wine-retries.log
emulator="env;WINEPREFIX=$WINEPREFIX;WINEARCH=$WINEARCH;WINEDEBUG=$WINEDEBUG;WINEDLLOVERRIDES=$WINEDLLOVERRIDES"
emulator+=";HALVERN_WINE_RETRY_LOG=$retries;bash;$PWD/tests/win32/run_in_wine.sh;$(command -v wine)"

cmake --preset "$platform" "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
cmake --build --preset "$platform" -j "$jobs"

stop_wine() {
    timeout 60 wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w 2>/dev/null || true
}
trap stop_wine EXIT
trap 'exit 143' TERM INT  # through the EXIT trap

# A server of an earlier prefix here would outlive its deleted folder.
if [[ -d "$WINEPREFIX" ]]; then stop_wine; fi
rm -rf "$WINEPREFIX"
timeout 300 wineboot -i
timeout 120 wineserver -w
timeout 30 wineserver -p  # persistent: one server for every test process
timeout 120 wineboot

rm -f "$retries"
status=0
timeout 900 ctest --preset "$platform" -j "$jobs" || status=$?

stop_wine
trap - EXIT
if [[ -s "$retries" ]]; then
    echo "test-wine: Wine itself crashed and these programs were run again:" >&2
    cat "$retries" >&2
fi
# Every process started for this prefix is gone. The variable is unset first:
# the commands of the check itself would carry it.
prefix=$WINEPREFIX
unset WINEPREFIX
left=$(grep -lsz "^WINEPREFIX=$prefix\$" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ' || true)
if [[ -n "$left" ]]; then
    echo "test-wine: Wine processes left behind: $left" >&2
    exit 1
fi
exit "$status"
