#!/usr/bin/env bash
# The main job, then an install, as a user types them on a fresh checkout:
#   bash scripts/run-example.sh && cmake --install build --prefix DIR
# scripts/run-example.sh configures and builds a folder of its own from
# nothing and runs the example road; check_install.sh then installs that
# folder and checks the installed tree as it checks the full build's. So the
# example's build holds every file an install copies.
#
# Usage: check_install_after_example.sh SOURCE_DIR VERSION BLOCKHOST_DESCRIPTION
#   JOBS sets the example's build jobs (default 2: CTest runs other tests
#   beside this one).
set -euo pipefail

src=$1 version=$2 description=$3

fail() {
    echo "check_install_after_example: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_example.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build

BUILD_DIR=$build JOBS=${JOBS:-2} bash "$src/scripts/run-example.sh" >"$work/example.log" 2>&1 ||
    { cat "$work/example.log" >&2; fail "scripts/run-example.sh failed"; }
[[ -f $build/CMakeCache.txt ]] || fail "scripts/run-example.sh made no build in BUILD_DIR ($build)"
# The library folder under the prefix, as that build's configure chose it.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[[ -n "$libdir" ]] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"
bash "$src/tests/package/check_install.sh" "$build" "$build/blockhost" "$src" "$version" "$libdir" "$description" ||
    fail "the install right after scripts/run-example.sh fails its check"
echo "check_install_after_example: scripts/run-example.sh, then cmake --install: the installed tree passes"
