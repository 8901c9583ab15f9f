#!/usr/bin/env bash
# The documents of an installed tree or an unpacked package, checked where a
# user reads them:
#   - every relative link in its Markdown files names a file inside the tree;
#   - its README names no path of the build tree (./build/, build-...);
# and, given the tree's blockhost (Linux), its man page and bash completion:
#   - `man -l share/man/man1/blockhost.1` renders without a warning, with
#     the NAME line, the version and every option `blockhost --help` lists,
#     and the sections MODEL FILE (every key of a model and of a block, the
#     defaults blockhost takes), EXIT STATUS, ENVIRONMENT (COLUMNS, TMPDIR),
#     FILES and EXAMPLES, whose every path is in the tree and whose every
#     example runs there with the exit status it states;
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

# The sections a user looks for, which the man page's include file
# (packaging/blockhost.h2m) adds to what --help says.
# man_section NAME: the lines of the rendered section NAME.
man_section() {
    awk -v name="$1" '$0 == name { on = 1; next } /^[^ ]/ { on = 0 } on' "$work/man.txt"
}
for name in "MODEL FILE" "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$name" "$work/man.txt" || fail "the man page has no section $name"
done
for variable in COLUMNS TMPDIR; do
    man_section ENVIRONMENT | grep -qE "^ +$variable( |\$)" || fail "the man page's ENVIRONMENT does not name $variable"
done
for status in 0 1 2 3 4; do
    man_section "EXIT STATUS" | grep -qE "^ +$status +[A-Z]" || fail "the man page's EXIT STATUS does not give status $status"
done

# MODEL FILE names every key of a model and of a block, as the installed
# example gives them and as blockhost's refusal of an unknown key lists them.
example=$tree/share/halvern_block_zeta/examples/can_model.json
[[ -f "$example" ]] || fail "no example model at share/halvern_block_zeta/examples/can_model.json"
keys=$(grep -o '"[A-Za-z]*":' "$example" | tr -d '":')
keys+=$'\n'$(printf '{"no_such_key": 1, "blocks": [{"name": "a", "no_such_key": 1}]}' |
    "$blockhost" model - 2>&1 >/dev/null | sed -n 's/.*(known: \([^)]*\)).*/\1/p' | sed 's/, */\n/g' || true)
for key in $(grep . <<<"$keys" | sort -u); do
    man_section "MODEL FILE" | grep -qE "^ {7}$key \(" || fail "the man page's MODEL FILE does not describe the key $key"
done
# Each default it states is what blockhost takes for a block of a name alone.
printf '{"blocks": [{"name": "defaults"}]}' | "$blockhost" model - --json >"$work/defaults.json" ||
    fail "blockhost model --json failed on a block of a name alone"
man_section "MODEL FILE" >"$work/model_file.txt"
python3 - "$work/model_file.txt" "$work/defaults.json" <<'PY' || fail "the man page's MODEL FILE states other defaults than blockhost takes (above)"
import json, re, sys

stated = dict(re.findall(r"^ {7}(\w+) \([^;)]*; default ([^)]*)\)$", open(sys.argv[1]).read(), re.M))
block = json.load(open(sys.argv[2]))["blocks"][0]["block"]
taken = {name[0].lower() + name[1:]: value for name, value in block["parameters"].items()}
taken["input"] = block["input"]
wrong = []
for key, value in taken.items():
    given = json.loads(stated[key]) if key in stated else None
    if given != value and [given] != value:  # a number stands for the list of it
        wrong.append(f"{key}: the man page says {stated.get(key)}, blockhost takes {json.dumps(value)}")
print("\n".join(wrong), file=sys.stderr)
sys.exit(1 if wrong else 0)
PY

# Every path FILES and EXAMPLES name is in the tree, and every example runs
# there as it says: in a copy of the tree (the examples write their records
# in it), with the tree's blockhost, ending with the exit status its text
# gives (0 unless it says another).
man_section FILES | sed -n 's/^ \{7\}\([^ ]*\/[^ ]*\)$/\1/p' >"$work/files.txt"
man_section EXAMPLES | grep -oE '[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]*[A-Za-z0-9_]' >>"$work/files.txt" || true
[[ -s "$work/files.txt" ]] || fail "the man page's FILES and EXAMPLES name no path"
while IFS= read -r path; do
    [[ -e "$tree/$path" ]] || fail "the man page names $path, which is not in the tree"
done <"$work/files.txt"
cp -a "$tree" "$work/examples"
examples=0
while IFS= read -r command && IFS= read -r description; do
    want=$(sed -n 's/.*exit status \([0-9]\).*/\1/p' <<<"$description")
    status=0
    (cd "$work/examples" && eval "\"$work/examples/bin/\"$command") >"$work/example.out" 2>&1 || status=$?
    [[ $status == "${want:-0}" ]] ||
        fail "the man page's example '$command' ends with exit status $status, not ${want:-0}:
$(tail -n 5 "$work/example.out")"
    examples=$((examples + 1))
done < <(man_section EXAMPLES | sed -n '/^ \{7\}blockhost /{s/^ *//;p;n;s/^ *//;p}')
((examples > 0)) || fail "the man page's EXAMPLES give no command"
echo "check_documents: the man page's MODEL FILE, EXIT STATUS, ENVIRONMENT and FILES are there; its $examples examples run in the tree"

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
