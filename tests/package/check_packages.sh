#!/usr/bin/env bash
# The two packages of scripts/package.sh, checked as a user meets them: each
# unpacked into a fresh folder holds exactly its files in one top folder of
# the package's name; the unpacked Linux blockhost, and the unpacked
# blockhost.exe under Wine, each run the example road and the example model on
# the unpacked module with no --module-file; the road's report and record are
# the project's golden ones, and both systems print and write the same for
# the model. The Windows module keeps its export and import tables and says
# the project's version in its version resource; every DLL that the unpacked
# programs and the module import is in the package or is the system's.
#
# Usage: check_packages.sh [DIST_DIR]   (default dist/)
#   Wine runs headless in a fresh prefix in a temporary folder; its server is
#   killed at the end, on failure too.
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(cd "${1:-$src/dist}" && pwd)
project=halvern_block_zeta
objdump=i686-w64-mingw32-objdump

fail() {
    echo "check_packages: $*" >&2
    exit 1
}

for tool in tar readelf "$objdump" wine wineboot wineserver; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
python=/usr/bin/python3  # Debian's, which python3-pefile serves
[[ -x $python ]] || python=python3

# The one place the version is written, read here on its own.
version=$(sed -n "s/^project($project VERSION \([0-9][0-9.]*\) .*/\1/p" "$src/CMakeLists.txt")
description=$(sed -n "s/^project($project .*DESCRIPTION \"\([^\"]*\)\".*/\1/p" "$src/CMakeLists.txt")
[[ -n "$version" && -n "$description" ]] || fail "no project($project VERSION ... DESCRIPTION ...) in CMakeLists.txt"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_packages.XXXXXX")
export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine installs on first boot
unset DISPLAY WAYLAND_DISPLAY
wine_started=0
cleanup() {
    if (( wine_started )); then
        timeout 60 wineserver -k 2>/dev/null || true
        timeout 60 wineserver -w 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT  # through the EXIT trap

# unpack ARCHIVE NAME: unpacks into $work/NAME and checks that the archive
# holds one folder, named as the archive, with exactly the files listed on
# standard input; prints that folder.
unpack() {
    local archive=$1 name=$2
    [[ -f "$archive" ]] || fail "no package $archive (scripts/package.sh makes it)"
    mkdir "$work/$name"
    (cd "$work/$name" && cmake -E tar xf "$archive") || fail "cannot unpack $archive"
    local top
    top=$(cd "$work/$name" && ls -A)
    [[ "$top" == "$(basename "$archive" ".$3")" ]] || fail "$archive unpacks into [$top], not one folder of its name"
    local expected found
    expected=$(LC_ALL=C sort)
    found=$(cd "$work/$name/$top" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
    [[ "$found" == "$expected" ]] || fail "$archive holds other files than expected:
$(diff <(echo "$expected") <(echo "$found") || true)"
    cmp -s "$src/README.md" "$work/$name/$top/share/doc/$project/README.md" || fail "$archive: README.md differs from the source's"
    cmp -s "$src/examples/can_model.json" "$work/$name/$top/share/$project/examples/can_model.json" ||
        fail "$archive: the example differs from examples/can_model.json"
    echo "$work/$name/$top"
}

# run_road NAME BLOCKHOST...: the example road and the example model, each
# in a folder of its own that gets its record; checks the road against the
# golden report (with the module's file name MODULE_NAME) and record.
run_road() {
    local name=$1 module_name=$2 model=$3
    shift 3
    mkdir "$work/$name.run" "$work/$name.model"
    local status=0
    (cd "$work/$name.run" && "$@" run --rtw record.rtw >out.txt 2>err.txt) || status=$?
    [[ $status == 0 ]] || fail "$name: blockhost run: exit status $status: $(cat "$work/$name.run/err.txt")"
    diff -u <(sed "1s/$project\.mex\$/$module_name/" "$src/tests/fixtures/blockhost_run_mode3.txt"
              echo "code-generation record written to record.rtw") \
        "$work/$name.run/out.txt" >&2 || fail "$name: blockhost run prints other lines than the golden report"
    cmp -s "$src/tests/fixtures/blockhost_run_mode3.rtw" "$work/$name.run/record.rtw" ||
        fail "$name: blockhost run --rtw writes another record than the golden one"
    (cd "$work/$name.model" && "$@" model "$model" --rtw record.rtw >out.txt 2>err.txt) || status=$?
    [[ $status == 0 ]] || fail "$name: blockhost model: exit status $status: $(cat "$work/$name.model/err.txt")"
    grep -q "^model \"can_model\": 3 of 3 blocks complete" "$work/$name.model/out.txt" ||
        fail "$name: the example model did not complete: $(cat "$work/$name.model/out.txt")"
}

# --- Linux x86-64 -------------------------------------------------------------
linux=$(unpack "$dist/$project-$version-linux-x86_64.tar.gz" linux tar.gz <<EOF
bin/blockhost
lib/$project/$project.mex
lib/$project/libsim_host.so
share/doc/$project/README.md
share/$project/examples/can_model.json
EOF
)
cmake -DMODULE="$linux/lib/$project/$project.mex" -P "$src/tests/check_module_file.cmake" >/dev/null ||
    fail "the packaged Linux module fails the module file check"
runpath=$(readelf -d "$linux/bin/blockhost" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
[[ "$runpath" == '$ORIGIN/../lib/'"$project" ]] || fail "the packaged blockhost's RUNPATH is [$runpath], not its own lib folder"
version_text=$("$linux/bin/blockhost" --version)
[[ "$version_text" == "blockhost ($project) $version
module file: $linux/lib/$project/$project.mex" ]] || fail "the packaged blockhost --version printed:
$version_text"
run_road linux "$project.mex" "$linux/share/$project/examples/can_model.json" "$linux/bin/blockhost"
echo "check_packages: $(basename "$dist/$project-$version-linux-x86_64.tar.gz"): files, module, blockhost $version run and model"

# --- 32-bit Windows -----------------------------------------------------------
win32=$(unpack "$dist/$project-$version-win32.zip" win32 zip <<EOF
README-windows.txt
bin/blockhost.exe
bin/libgcc_s_dw2-1.dll
bin/libmex.dll
bin/libmx.dll
bin/libstdc++-6.dll
bin/libwinpthread-1.dll
lib/$project/$project.mexw32
share/doc/$project/README.md
share/$project/examples/can_model.json
EOF
)
module=$win32/lib/$project/$project.mexw32
for table in exports imports; do
    bash "$src/tests/win32/check_dll_tables.sh" "$table" "$module" "$objdump" "$src" >/dev/null ||
        fail "the packaged Windows module fails the $table check"
done
"$python" "$src/tests/package/check_version_resource.py" "$module" "$version" "$description" "$project.mexw32" >/dev/null

# Where unpacked, the loader finds every DLL in bin/, blockhost.exe's folder,
# or among the system's own.
for file in "$win32"/bin/*.exe "$win32"/bin/*.dll "$module"; do
    for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        case ${dll,,} in
        kernel32.dll | msvcrt.dll) ;;
        *) [[ -f "$win32/bin/$dll" ]] || fail "$(basename "$file") imports $dll, which the package lacks" ;;
        esac
    done
done
grep -q $'\r$' "$win32/README-windows.txt" && ! grep -q $'[^\r]$' "$win32/README-windows.txt" ||
    fail "README-windows.txt must have Windows line ends"
grep -qF "lib\\$project" "$win32/README-windows.txt" || fail "README-windows.txt does not say where the module is"

timeout 300 wineboot -i >/dev/null 2>&1
wine_started=1
timeout 120 wineserver -w
timeout 30 wineserver -p  # persistent: one server for every run below
wine_run() { HALVERN_WINE_RETRY_LOG=$work/wine-retries.log bash "$src/tests/win32/run_in_wine.sh" "$(command -v wine)" "$@"; }

version_text=$(wine_run "$win32/bin/blockhost.exe" --version | tr -d '\r')
windows_module="Z:${module//\//\\}"
[[ "$version_text" == "blockhost ($project) $version
module file: $windows_module" ]] || fail "the packaged blockhost.exe --version printed:
$version_text"
run_road win32 "$project.mexw32" "$win32/share/$project/examples/can_model.json" wine_run "$win32/bin/blockhost.exe"

# The same model report on both systems, but for the module's file name and
# the path of the model given.
diff -u <(sed "1s/\.mex\$/.mexw32/; s|$linux|TOP|" "$work/linux.model/out.txt") \
    <(sed "s|$win32|TOP|" "$work/win32.model/out.txt") >&2 ||
    fail "blockhost.exe model prints other lines than the Linux blockhost"
cmp -s "$work/linux.model/record.rtw" "$work/win32.model/record.rtw" ||
    fail "blockhost.exe model writes another record than the Linux blockhost"
if [[ -s "$work/wine-retries.log" ]]; then
    echo "check_packages: Wine itself crashed and these programs were run again:" >&2
    cat "$work/wine-retries.log" >&2
fi
echo "check_packages: $(basename "$dist/$project-$version-win32.zip"): files, DLLs, module tables, version resource $version, blockhost.exe run and model under Wine"
echo "check_packages: both packages of version $version unpack and run"
