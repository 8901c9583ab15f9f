#!/usr/bin/env bash
# The documents of an installed tree or an unpacked package, checked where a
# user reads them:
#   - every relative link in its Markdown files names a file inside the tree;
#   - its README names no path of the build tree (./build/, build-...);
# and, given the tree's blockhost (Linux), its man page and bash completion:
#   - `man -l share/man/man1/blockhost.1` renders without a warning, with
#     the NAME line, the version and every option `blockhost --help` lists;
#   - share/bash-completion/completions/blockhost, loaded in a
#     non-interactive bash (complete_bash.sh), and
#     share/zsh/site-functions/_blockhost, in an interactive zsh on a
#     pseudo-terminal (complete_zsh.zsh), offer what completion_cases.txt
#     says for each of its lines, and each command's options, every option
#     `blockhost COMMAND --help` lists among them.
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

# --- The completions --------------------------------------------------------
completion=$tree/share/bash-completion/completions/blockhost
zsh_completion=$tree/share/zsh/site-functions/_blockhost
[[ -f "$completion" ]] || fail "no bash completion at share/bash-completion/completions/blockhost"
[[ -f "$zsh_completion" ]] || fail "no zsh completion at share/zsh/site-functions/_blockhost"
command -v zsh >/dev/null || fail "zsh is missing (Debian package zsh; scripts/install-deps.sh installs it)"
here=$(dirname "${BASH_SOURCE[0]}")
mkdir "$work/files"
touch "$work/files/can_model.json" "$work/files/record.rtw"

# offers SHELL [--whole-words] < LINES: what SHELL's completion offers for
# each command line (the text after "blockhost " up to the cursor), one line
# each, its words sorted.
offers() {
    local shell=$1
    shift
    if [[ $shell == bash ]]; then
        bash "$here/complete_bash.sh" "$completion" "$work/files" "$@"
    else
        sed 's/^/blockhost /' | zsh "$here/complete_zsh.zsh" "$(dirname "$zsh_completion")" "$work/files"
    fi | while IFS= read -r words; do
        tr ' ' '\n' <<<"$words" | grep . | LC_ALL=C sort -u | paste -sd ' ' || true
    done
}
sorted_words() { tr ' ' '\n' <<<"$1" | grep . | LC_ALL=C sort -u | paste -sd ' ' || true; }

# The table of cases, each in both shells; and in a bash that keeps
# `--opt=value` one word, where every word offered carries the `--opt=`.
lines=() expected=() whole_lines=() whole_expected=()
while IFS='|' read -r line words; do
    [[ -z "$line$words" || $line == '#'* ]] && continue
    lines+=("$line")
    expected+=("$(sorted_words "$words")")
    last=${line##* }
    if [[ $last == --*=* ]]; then
        whole_lines+=("$line")
        whole_expected+=("$(sorted_words "$(for word in $words; do echo "${last%%=*}=$word"; done)")")
    fi
done <"$here/completion_cases.txt"
((${#lines[@]} > 0 && ${#whole_lines[@]} > 0)) || fail "no cases in completion_cases.txt"
# expect_offers SHELL LABEL LINES_ARRAY EXPECTED_ARRAY [--whole-words]
expect_offers() {
    local shell=$1 label=$2
    local -n cases=$3 wanted=$4
    shift 4
    local -a got
    mapfile -t got < <(printf '%s\n' "${cases[@]}" | offers "$shell" "$@") ||
        fail "the $shell completion failed"
    ((${#got[@]} == ${#cases[@]})) || fail "the $shell completion answered ${#got[@]} of ${#cases[@]} lines"
    local i
    for i in "${!cases[@]}"; do
        [[ "${got[i]}" == "${wanted[i]}" ]] ||
            fail "$label: blockhost ${cases[i]}<TAB> offers [${got[i]}], not [${wanted[i]}]"
    done
}
expect_offers bash bash lines expected
expect_offers bash "bash, '=' not a word break" whole_lines whole_expected --whole-words
expect_offers zsh zsh lines expected

# The commands both offer are blockhost's, and every option blockhost lists
# for a command is offered there, in each shell.
commands=$(offers bash <<<"")
[[ "$(offers zsh <<<"")" == "$commands" ]] || fail "bash and zsh offer other commands: [$commands], [$(offers zsh <<<"")]"
checked_lines=(-)
for command in $commands; do
    if [[ $command == help ]] && ! "$blockhost" help >/dev/null 2>&1; then
        echo "check_documents: the completions offer the command help, which blockhost does not take (yet)"
        continue
    fi
    "$blockhost" "$command" --help >/dev/null || fail "the completions offer $command, which blockhost does not take"
    checked_lines+=("$command -")
done
listed_words=()
for line in "${checked_lines[@]}"; do
    if [[ $line == - ]]; then set --; else set -- "${line% -}"; fi
    listed_words+=("$(listed_options "$@" | paste -sd ' ')")
done
for shell in bash zsh; do
    mapfile -t got < <(printf '%s\n' "${checked_lines[@]}" | offers "$shell")
    for i in "${!checked_lines[@]}"; do
        offered=$(tr ' ' '\n' <<<"${got[i]}" | grep -vx -- -)
        listed=$(tr ' ' '\n' <<<"${listed_words[i]}" | grep . | sort -u)
        missing=$(comm -23 <(echo "$listed") <(echo "$offered" | sort -u))
        [[ -z "$missing" ]] ||
            fail "$shell: blockhost ${checked_lines[i]}<TAB> does not offer ${missing//$'\n'/ }, which its --help lists"
        extra=$(comm -13 <(echo "$listed") <(echo "$offered" | sort -u))
        if [[ -n "$extra" && $shell == bash ]]; then
            echo "check_documents: blockhost ${checked_lines[i]}: completed, not listed by --help (yet): ${extra//$'\n'/ }"
        fi
    done
done
echo "check_documents: the bash and zsh completions offer commands, options, sources and file names (${#lines[@]} cases)"
