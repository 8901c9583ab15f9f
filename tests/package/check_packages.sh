#!/usr/bin/env bash
# The three packages of scripts/package.sh (Linux x86-64, 32-bit and 64-bit
# Windows), checked as a user meets them: each unpacked into a fresh folder
# holds exactly its files in one top folder of the package's name, with the
# package's README, the licence and the change log, whose links resolve
# inside the package (check_documents.sh; on Linux also the man page and the
# bash and zsh completions); the unpacked Linux blockhost, and each unpacked
# blockhost.exe under Wine of its width, run the example road and the example
# model on the unpacked module with no --module-file; the road's report and
# record are the project's golden ones, and every system prints and writes
# the same for the model. Each Windows module keeps its export and import
# tables, and it and blockhost.exe say the project's version in their version
# resources; every DLL that the unpacked programs and the module import is
# in the package or is the system's.
#
# Usage: check_packages.sh [DIST_DIR]   (default dist/)
#   Wine runs headless in a fresh prefix per Windows package in a temporary
#   folder; each server is killed when its package is checked, and at the
#   end, on failure too.
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(cd "${1:-$src/dist}" && pwd)
project=halvern_block_zeta

fail() {
    echo "check_packages: $*" >&2
    exit 1
}

for tool in tar readelf i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump wine wineboot wineserver; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
python=/usr/bin/python3  # Debian's, which python3-pefile serves
[[ -x $python ]] || python=python3

# The one place the version is written, read here on its own.
version=$(sed -n "s/^project($project VERSION \([0-9][0-9.]*\) .*/\1/p" "$src/CMakeLists.txt")
description=$(sed -n "s/^project($project .*DESCRIPTION \"\([^\"]*\)\".*/\1/p" "$src/CMakeLists.txt")
[[ -n "$version" && -n "$description" ]] || fail "no project($project VERSION ... DESCRIPTION ...) in CMakeLists.txt"
blockhost_description=$(sed -n 's/^set(HALVERN_BLOCKHOST_DESCRIPTION "\([^"]*\)")/\1/p' "$src/CMakeLists.txt")
[[ -n "$blockhost_description" ]] || fail "no set(HALVERN_BLOCKHOST_DESCRIPTION ...) in CMakeLists.txt"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_packages.XXXXXX")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine installs on first boot
unset DISPLAY WAYLAND_DISPLAY
# The prefix whose Wine server runs, if any.
wine_prefix=""
stop_wine() {
    if [[ -n $wine_prefix ]]; then
        WINEPREFIX=$wine_prefix timeout 60 wineserver -k 2>/dev/null || true
        WINEPREFIX=$wine_prefix timeout 60 wineserver -w 2>/dev/null || true
        wine_prefix=""
    fi
}
# start_wine win32|win64: a fresh prefix of that width, and its server,
# persistent for every run that follows.
start_wine() {
    export WINEPREFIX=$work/wineprefix-$1 WINEARCH=$1
    wine_prefix=$WINEPREFIX
    timeout 300 wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
    timeout 30 wineserver -p
    # The session's own processes start here, so that none of them is
    # started by a program run below and holds on to its pipes.
    timeout 120 wineboot >/dev/null 2>&1
}
cleanup() {
    stop_wine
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
    local document
    for document in packaging/README-package.md:README.md LICENSE:LICENSE CHANGELOG.md:CHANGELOG.md; do
        cmp -s "$src/${document%%:*}" "$work/$name/$top/share/doc/$project/${document#*:}" ||
            fail "$archive: ${document#*:} differs from the source's ${document%%:*}"
    done
    cmp -s "$src/examples/can_model.json" "$work/$name/$top/share/$project/examples/can_model.json" ||
        fail "$archive: the example differs from examples/can_model.json"
    cmp -s "$src/sim_host/blockhost/blockhost-output.schema.json" "$work/$name/$top/share/$project/blockhost-output.schema.json" ||
        fail "$archive: the schema differs from sim_host/blockhost/blockhost-output.schema.json"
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
share/bash-completion/completions/blockhost
share/doc/$project/CHANGELOG.md
share/doc/$project/LICENSE
share/doc/$project/README.md
share/$project/blockhost-output.schema.json
share/$project/examples/can_model.json
share/man/man1/blockhost.1
share/zsh/site-functions/_blockhost
EOF
)
bash "$src/tests/package/check_documents.sh" "$linux" "$linux/bin/blockhost" "$version" "$blockhost_description" >/dev/null ||
    fail "the Linux package's documents fail their check"
cmake -DMODULE="$linux/lib/$project/$project.mex" -P "$src/tests/check_module_file.cmake" >/dev/null ||
    fail "the packaged Linux module fails the module file check"
runpath=$(readelf -d "$linux/bin/blockhost" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
[[ "$runpath" == '$ORIGIN/../lib/'"$project" ]] || fail "the packaged blockhost's RUNPATH is [$runpath], not its own lib folder"
version_text=$("$linux/bin/blockhost" --version)
[[ "$version_text" == "blockhost ($project) $version
module file: $linux/lib/$project/$project.mex" ]] || fail "the packaged blockhost --version printed:
$version_text"
run_road linux "$project.mex" "$linux/share/$project/examples/can_model.json" "$linux/bin/blockhost"
echo "check_packages: $(basename "$dist/$project-$version-linux-x86_64.tar.gz"): files, documents, man page, completion, module, blockhost $version run and model"

# --- Windows, 32-bit and 64-bit ---------------------------------------------------
wine_run() { HALVERN_WINE_RETRY_LOG=$work/wine-retries.log bash "$src/tests/win32/run_in_wine.sh" "$(command -v wine)" "$@"; }

# check_windows win32|win64: the package of that width, under Wine of that
# width.
check_windows() {
    local platform=$1 objdump module_name libgcc_dll
    case $platform in
    win32) objdump=i686-w64-mingw32-objdump module_name=$project.mexw32 libgcc_dll=libgcc_s_dw2-1.dll ;;
    win64) objdump=x86_64-w64-mingw32-objdump module_name=$project.mexw64 libgcc_dll=libgcc_s_seh-1.dll ;;
    esac
    local archive=$dist/$project-$version-$platform.zip tree
    tree=$(unpack "$archive" "$platform" zip <<EOF
README-windows.txt
bin/blockhost.exe
bin/$libgcc_dll
bin/libmex.dll
bin/libmx.dll
bin/libstdc++-6.dll
bin/libwinpthread-1.dll
lib/$project/$module_name
share/doc/$project/CHANGELOG.md
share/doc/$project/LICENSE
share/doc/$project/README.md
share/$project/blockhost-output.schema.json
share/$project/examples/can_model.json
EOF
    )
    bash "$src/tests/package/check_documents.sh" "$tree" >/dev/null || fail "$platform: the package's documents fail their check"
    local module=$tree/lib/$project/$module_name table
    for table in exports imports; do
        bash "$src/tests/win32/check_dll_tables.sh" "$table" "$module" "$objdump" "$src" >/dev/null ||
            fail "the packaged $platform module fails the $table check"
    done
    "$python" "$src/tests/package/check_version_resource.py" "$module" "$version" "$description" "$module_name" >/dev/null
    "$python" "$src/tests/package/check_version_resource.py" "$tree/bin/blockhost.exe" "$version" \
        "$blockhost_description" blockhost.exe >/dev/null

    # Where unpacked, the loader finds every DLL in bin/, blockhost.exe's
    # folder, or among the system's own.
    local file dll
    for file in "$tree"/bin/*.exe "$tree"/bin/*.dll "$module"; do
        for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
            case ${dll,,} in
            kernel32.dll | msvcrt.dll) ;;
            *) [[ -f "$tree/bin/$dll" ]] || fail "$platform: $(basename "$file") imports $dll, which the package lacks" ;;
            esac
        done
    done
    grep -q $'\r$' "$tree/README-windows.txt" && ! grep -q $'[^\r]$' "$tree/README-windows.txt" ||
        fail "$platform: README-windows.txt must have Windows line ends"
    grep -qF "lib\\$project\\$module_name" "$tree/README-windows.txt" ||
        fail "$platform: README-windows.txt does not say where the module is"
    grep -qF "for ${platform#win}-bit Windows" "$tree/README-windows.txt" ||
        fail "$platform: README-windows.txt does not say which Windows it is for"

    start_wine "$platform"
    local version_text windows_module
    version_text=$(wine_run "$tree/bin/blockhost.exe" --version | tr -d '\r')
    windows_module="Z:${module//\//\\}"
    [[ "$version_text" == "blockhost ($project) $version
module file: $windows_module" ]] || fail "the packaged $platform blockhost.exe --version printed:
$version_text"
    run_road "$platform" "$module_name" "$tree/share/$project/examples/can_model.json" wine_run "$tree/bin/blockhost.exe"
    stop_wine

    # The same model report as on Linux, but for the module's file name and
    # the path of the model given.
    diff -u <(sed "1s/\.mex\$/${module_name#"$project"}/; s|$linux|TOP|" "$work/linux.model/out.txt") \
        <(sed "s|$tree|TOP|" "$work/$platform.model/out.txt") >&2 ||
        fail "$platform: blockhost.exe model prints other lines than the Linux blockhost"
    cmp -s "$work/linux.model/record.rtw" "$work/$platform.model/record.rtw" ||
        fail "$platform: blockhost.exe model writes another record than the Linux blockhost"
    echo "check_packages: $(basename "$archive"): files, documents, DLLs, module tables, version resources $version, blockhost.exe run and model under Wine"
}

check_windows win32
check_windows win64

if [[ -s "$work/wine-retries.log" ]]; then
    echo "check_packages: Wine itself crashed and these programs were run again:" >&2
    cat "$work/wine-retries.log" >&2
fi
echo "check_packages: the three packages of version $version unpack and run"
