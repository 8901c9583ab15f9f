#!/usr/bin/env bash
# What a user gets from `cmake --install BUILD --prefix DIR`, checked as the
# user meets it: the installed tree, moved to another folder after the
# install, holds exactly the module, blockhost and its library, the example,
# the package's README, the licence, the change log, blockhost's man page and
# its bash and zsh completions; the documents work there (check_documents.sh:
# links, `man -l` and the man page's sections and examples, the completions
# in bash and zsh), the man page's exit statuses are the README's; the installed
# blockhost finds its installed module by itself and prints what the build
# tree's blockhost prints, for the example road and the example model.
#
# Usage: check_install.sh BUILD_DIR BUILD_BLOCKHOST SOURCE_DIR VERSION LIBDIR BLOCKHOST_DESCRIPTION
#   LIBDIR is the build's library folder under the prefix (usually lib);
#   BLOCKHOST_DESCRIPTION the NAME line of blockhost's man page.
set -euo pipefail

build=$1 build_blockhost=$2 src=$3 version=$4 libdir=$5 description=$6
module=halvern_block_zeta.mex

fail() {
    echo "check_install: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_install.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
# Nothing in the installed tree may point back at the prefix it was
# installed to, nor at the build.
mv "$work/prefix" "$work/moved"
tree=$work/moved
blockhost=$tree/bin/blockhost
moduledir=$tree/$libdir/halvern_block_zeta

# --- The files and where they go ----------------------------------------------
expected="bin/blockhost
$libdir/halvern_block_zeta/$module
$libdir/halvern_block_zeta/libsim_host.so
share/bash-completion/completions/blockhost
share/doc/halvern_block_zeta/CHANGELOG.md
share/doc/halvern_block_zeta/LICENSE
share/doc/halvern_block_zeta/README.md
share/halvern_block_zeta/blockhost-output.schema.json
share/halvern_block_zeta/examples/can_model.json
share/man/man1/blockhost.1
share/zsh/site-functions/_blockhost"
installed=$(cd "$tree" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ "$installed" == "$(LC_ALL=C sort <<<"$expected")" ]] ||
    fail "the install holds other files than expected:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$installed") || true)"
for document in packaging/README-package.md:README.md LICENSE:LICENSE CHANGELOG.md:CHANGELOG.md; do
    cmp -s "$src/${document%%:*}" "$tree/share/doc/halvern_block_zeta/${document#*:}" ||
        fail "the installed ${document#*:} differs from ${document%%:*}"
done
cmp -s "$src/packaging/blockhost-completion.bash" "$tree/share/bash-completion/completions/blockhost" ||
    fail "the installed bash completion differs from packaging/blockhost-completion.bash"
cmp -s "$src/packaging/_blockhost" "$tree/share/zsh/site-functions/_blockhost" ||
    fail "the installed zsh completion differs from packaging/_blockhost"
cmp -s "$src/examples/can_model.json" "$tree/share/halvern_block_zeta/examples/can_model.json" ||
    fail "the installed example differs from examples/can_model.json"
cmp -s "$src/sim_host/blockhost/blockhost-output.schema.json" "$tree/share/halvern_block_zeta/blockhost-output.schema.json" ||
    fail "the installed schema differs from sim_host/blockhost/blockhost-output.schema.json"

# Its library is found relative to blockhost alone: a path into the build
# would still resolve here, and nowhere else.
runpath=$(readelf -d "$blockhost" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
[[ -n "$runpath" ]] || fail "the installed blockhost has no RUNPATH to find libsim_host.so"
IFS=: read -ra entries <<<"$runpath"
for entry in "${entries[@]}"; do
    [[ "$entry" == '$ORIGIN'* ]] || fail "the installed blockhost's RUNPATH has an entry not relative to it: $runpath"
done

# --- The documents work where they are read -----------------------------------
bash "$src/tests/package/check_documents.sh" "$tree" "$blockhost" "$version" "$description" ||
    fail "the installed documents fail their check"

# The man page's EXIT STATUS gives each status the meaning the README's
# table gives it, which blockhost's tests hold to the program's own table.
LC_ALL=C MANWIDTH=2000 MANPAGER=cat man -l "$tree/share/man/man1/blockhost.1" >"$work/man.txt" ||
    fail "man -l share/man/man1/blockhost.1 failed"
statuses=0
while IFS='|' read -r _ status meaning _; do
    status=$(xargs <<<"$status") meaning=${meaning# } meaning=${meaning% }
    stated=$(awk '$0 == "EXIT STATUS" { on = 1; next } /^[^ ]/ { on = 0 } on' "$work/man.txt" |
        sed -n "s/^ \{7\}$status \{6\}//p")
    [[ "$stated" == "$meaning" ]] || fail "the man page's EXIT STATUS gives status $status as
  $stated
and the README as
  $meaning"
    statuses=$((statuses + 1))
done < <(sed -n '/^| Status | Meaning |$/,/^$/p' "$src/README.md" | grep '^| [0-9]')
((statuses > 0)) || fail "the README has no exit-status table"

# --- The installed blockhost finds its installed module ------------------------
version_text=$("$blockhost" --version) || fail "blockhost --version failed"
[[ "$version_text" == "blockhost (halvern_block_zeta) $version
module file: $moduledir/$module" ]] || fail "blockhost --version printed:
$version_text"

# The same road and model as the build tree's blockhost, with the same
# arguments, each run in a folder of its own that gets its record: the
# reports name the module by file name only and the model and the record by
# the paths given.
same_as_build() {
    local name=$1
    shift
    mkdir "$work/$name.installed" "$work/$name.build"
    local status=0 build_status=0
    (cd "$work/$name.installed" && "$blockhost" "$@" --rtw record.rtw >out.txt 2>&1) || status=$?
    (cd "$work/$name.build" && "$build_blockhost" "$@" --rtw record.rtw >out.txt 2>&1) || build_status=$?
    [[ $status == 0 && $build_status == 0 ]] ||
        fail "blockhost $*: exit status $status installed, $build_status in the build:
$(cat "$work/$name.installed/out.txt")"
    diff -u "$work/$name.build/out.txt" "$work/$name.installed/out.txt" >&2 ||
        fail "blockhost $*: the installed blockhost prints other lines than the build tree's"
    cmp -s "$work/$name.build/record.rtw" "$work/$name.installed/record.rtw" ||
        fail "blockhost $*: the installed blockhost writes another record than the build tree's"
}
same_as_build run run
same_as_build model model "$tree/share/halvern_block_zeta/examples/can_model.json"
grep -qx 'model "can_model": 3 of 3 blocks complete' "$work/model.installed/out.txt" ||
    fail "the installed example model did not complete: $(cat "$work/model.installed/out.txt")"

# --- Where the module is looked for --------------------------------------------
# A module beside blockhost comes first, as in the build tree.
cp "$moduledir/$module" "$tree/bin/$module"
version_text=$("$blockhost" --version)
[[ "$version_text" == *"module file: $tree/bin/$module" ]] || fail "a module beside blockhost is not the one it names:
$version_text"
"$blockhost" run >/dev/null || fail "blockhost run failed on the module beside it"
rm "$tree/bin/$module" "$moduledir/$module"

# With no module in either place, --version says where it looked, and a
# command fails as for any module file that cannot be loaded.
version_text=$("$blockhost" --version)
[[ "$version_text" == "blockhost (halvern_block_zeta) $version
module file: none found; looked for
  $tree/bin/$module
  $moduledir/$module" ]] || fail "blockhost --version without a module printed:
$version_text"
status=0
"$blockhost" run >/dev/null 2>"$work/missing.err" || status=$?
[[ $status == 3 ]] || fail "blockhost run without a module: exit status $status, not 3"
grep -qF "cannot load the module file $tree/bin/$module" "$work/missing.err" ||
    fail "blockhost run without a module: $(cat "$work/missing.err")"

echo "check_install: installed, moved and run: blockhost $version finds its module in $libdir/halvern_block_zeta"
