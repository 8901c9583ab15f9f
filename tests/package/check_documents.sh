#!/usr/bin/env bash
# The documents of an installed tree or an unpacked package, checked where a
# user reads them:
#   - every relative link in its Markdown files names a file inside the tree;
#   - its README names no path of the build tree (./build/, build-...);
# and, given the tree's blockhost (Linux), its man page and bash completion:
#   - `man -l share/man/man1/blockhost.1` renders without a warning, with
#     the NAME line, the version and every option `blockhost --help` lists;
#   - share/bash-completion/completions/blockhost loads in a non-interactive
#     bash, completes `blockhost mo` to `model`, the options of each command
#     (every option `blockhost COMMAND --help` lists among them), the
#     sources of --input, and file names for `model` and `--rtw`.
#
# Usage: check_documents.sh TREE [BLOCKHOST VERSION DESCRIPTION]
set -euo pipefail

tree=$1
blockhost=${2:-}
version=${3:-}
description=${4:-}

fail() {
    echo "check_documents: $*" >&2
    exit 1
}

[[ -d "$tree" ]] || fail "no folder $tree"
tree=$(cd "$tree" && pwd -P)
readme=$tree/share/doc/halvern_block_zeta/README.md
[[ -f "$readme" ]] || fail "no README at share/doc/halvern_block_zeta/README.md"

# --- Links and paths ----------------------------------------------------------
links=0
while IFS= read -r document; do
    folder=$(dirname "$document")
    # [text](target) and [text](target "title"); the target up to a space or ).
    while IFS= read -r target; do
        case $target in
        http://* | https://* | mailto:* | '#'*) continue ;;
        esac
        file=${target%%#*}
        resolved=$(realpath -m "$folder/$file")
        [[ "$resolved" == "$tree"/* && -e "$resolved" ]] ||
            fail "${document#"$tree"/} links to $target, which is not in the tree"
        links=$((links + 1))
    done < <(grep -o '\]([^) ]*' "$document" | sed 's/^](//')
done < <(find "$tree" -name '*.md' -type f)

if grep -nE '(^|[^A-Za-z0-9_-])(\./)?build(-[a-z0-9]+)?/' "$readme" >&2; then
    fail "the README names paths of the build tree (above)"
fi
echo "check_documents: every link in the tree's Markdown files resolves inside it ($links links)"

[[ -n "$blockhost" ]] || exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_documents.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- The man page ---------------------------------------------------------------
man_page=$tree/share/man/man1/blockhost.1
[[ -f "$man_page" ]] || fail "no man page at share/man/man1/blockhost.1"
command -v man >/dev/null || fail "man is missing (Debian package man-db; scripts/install-deps.sh installs it)"
# Plain ASCII, one line per paragraph, so that every word can be looked for.
LC_ALL=C MANWIDTH=2000 MANPAGER=cat man --warnings -l "$man_page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man -l share/man/man1/blockhost.1 failed: $(cat "$work/man.err")"
[[ ! -s "$work/man.err" ]] || fail "man -l share/man/man1/blockhost.1 warns:
$(cat "$work/man.err")"
grep -qE "^ +blockhost - $description\$" "$work/man.txt" || fail "the man page has no NAME line \"blockhost - $description\""
grep -q "halvern_block_zeta $version" "$work/man.txt" || fail "the man page does not name version $version"

# The options an option table of `blockhost [COMMAND] --help` lists, one a
# line: the first word of each line that starts with two spaces and a dash,
# split at its commas (-h,--help).
listed_options() {
    "$blockhost" "$@" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort -u
}
# Every option that `blockhost --help` lists, its commands' included.
for option in $("$blockhost" --help | sed -n 's/^ \+\(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort -u); do
    grep -qF -- "$option" "$work/man.txt" || fail "the man page lacks $option, which blockhost --help lists"
done
echo "check_documents: man -l renders blockhost's man page, version $version, without a warning"

# --- The bash completion -----------------------------------------------------
completion=$tree/share/bash-completion/completions/blockhost
[[ -f "$completion" ]] || fail "no bash completion at share/bash-completion/completions/blockhost"
mkdir "$work/files"
touch "$work/files/can_model.json" "$work/files/record.rtw"

# complete WORD...: what the completion offers for the last word of
# `blockhost WORD...`, one a line, in a fresh non-interactive bash that loads
# the completion file only.
complete_words() {
    (cd "$work/files" && bash --norc --noprofile -c '
        source "$1" || exit 1
        registered=$(complete -p blockhost) || { echo "no completion is registered for blockhost" >&2; exit 1; }
        function=$(sed -n "s/.* -F \([^ ]*\) .*/\1/p" <<<"$registered")
        shift
        COMP_WORDS=(blockhost "$@")
        COMP_CWORD=$#
        COMP_LINE="blockhost $*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" blockhost "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}"; fi
    ' completion "$completion" "$@") | sort
}
expect_completion() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@") || fail "the completion failed for: blockhost $*"
    [[ "$got" == "$(sort <<<"$want")" ]] || fail "blockhost $* completes to [${got//$'\n'/ }], not [${want//$'\n'/ }]"
}

expect_completion model mo
expect_completion $'model\nrun\nsizes' ''
expect_completion --version --vers
expect_completion --input run --in
expect_completion extended run --input ex
expect_completion $'double\nextended\ninherited\nstandard\nunconnected' run --tx-mode 1 --input ''
expect_completion can_model.json model can
expect_completion can_model.json model --json can
expect_completion record.rtw run --rtw rec
expect_completion record.rtw model can_model.json --rtw rec

# Each command it completes is one of blockhost's, and every option that
# blockhost lists for a command is completed there.
for command in $(complete_words ''); do
    "$blockhost" "$command" --help >/dev/null || fail "the completion offers $command, which blockhost does not take"
    offered=$(complete_words "$command" -)
    missing=$(comm -23 <(listed_options "$command") <(echo "$offered"))
    [[ -z "$missing" ]] || fail "blockhost $command - does not complete ${missing//$'\n'/ }, which blockhost $command --help lists"
    extra=$(comm -13 <(listed_options "$command") <(echo "$offered" | grep -vx -- -))
    if [[ -n "$extra" ]]; then
        echo "check_documents: blockhost $command: completed, not listed by --help (yet): ${extra//$'\n'/ }"
    fi
done
missing=$(comm -23 <(listed_options) <(complete_words -))
[[ -z "$missing" ]] || fail "blockhost - does not complete ${missing//$'\n'/ }, which blockhost --help lists"
echo "check_documents: the bash completion loads and completes commands, options, sources and file names"
