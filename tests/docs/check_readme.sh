#!/usr/bin/env bash
# The source tree's documents say what is there:
#   - the Layout table of README.md names every file of the module's own
#     folders, host_interface/ and can_tx_block/, in the row of its folder
#     (by its path in the folder, `win32/libmx.def`, or its name alone);
#   - every relative link in a Markdown file of the tree names a file or
#     folder that exists, and a link to a heading (`FILE.md#heading`) a
#     heading that file has (but for the packages' README,
#     packaging/README-package.md, whose links name files beside it in a
#     package: tests/package/check_documents.sh checks them there);
#   - README.md's section "Commands for a fresh machine" gives the two
#     commands, install-deps.sh with run-example.sh and with test.sh;
#   - README.md's first screen, before its first section, holds a model
#     file, the command that runs it and a link to the model file's format;
#     given blockhost, that command, run on that model, ends its report with
#     the lines the README shows, and with exit status 0.
#
# Usage: check_readme.sh SOURCE_DIR [BLOCKHOST]
set -euo pipefail

src=$(cd "$1" && pwd -P)
blockhost=${2:+$(realpath "$2")}

fail() {
    echo "check_readme: $*" >&2
    exit 1
}

readme=$src/README.md
missing=()
for folder in host_interface can_tx_block; do
    row=$(grep -F "| \`$folder/\` |" "$readme") || fail "the README's Layout table has no row for $folder/"
    while IFS= read -r file; do
        relative=${file#"$src/$folder/"}
        [[ "$row" == *"\`$relative\`"* || "$row" == *"\`$(basename "$relative")\`"* ]] ||
            missing+=("$folder/$relative")
    done < <(find "$src/$folder" -type f | LC_ALL=C sort)
done
((${#missing[@]} == 0)) || fail "the README's Layout rows do not name: ${missing[*]}"

# The anchors a Markdown file's headings get: lower case, each blank a '-',
# every other character but letters, digits, '_' and '-' dropped.
anchors() {
    sed -n 's/^#\{1,6\} \+//p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
links=0
while IFS= read -r document; do
    folder=$(dirname "$document")
    while IFS= read -r target; do
        case $target in
        http://* | https://* | mailto:*) continue ;;
        esac
        file=${target%%#*}
        [[ -n "$file" ]] || file=$(basename "$document")
        [[ -e "$folder/$file" ]] || fail "${document#"$src"/} links to $target, which does not exist"
        if [[ $target == *#* && $file == *.md ]]; then
            anchors "$folder/$file" | grep -qxF -- "${target#*#}" ||
                fail "${document#"$src"/} links to $target, a heading $file does not have"
        fi
        links=$((links + 1))
    done < <(grep -o '\]([^) ]*' "$document" | sed 's/^](//')
done < <(find "$src" \( -name '.git' -o -name 'build' -o -name 'build-*' -o -name 'dist' -o -name 'node_modules' \) -prune -o \
    -name '*.md' -type f ! -path "$src/packaging/README-package.md" -print)

# --- The commands for a fresh machine --------------------------------------------
fresh=$(awk '/^## Commands for a fresh machine/ { on = 1; next } /^## / { on = 0 } on' "$readme")
[[ -n "$fresh" ]] || fail "the README has no section \"Commands for a fresh machine\""
for command in "bash scripts/install-deps.sh && bash scripts/run-example.sh" \
    "bash scripts/install-deps.sh && bash scripts/test.sh"; do
    grep -qxF "    $command" <<<"$fresh" || fail "the README's commands for a fresh machine lack: $command"
done
for script in install-deps.sh run-example.sh test.sh; do
    [[ -f "$src/scripts/$script" ]] || fail "the README's commands for a fresh machine name scripts/$script, which does not exist"
done

# --- The first screen: a model, its command, the format's link --------------------
first_screen=$(awk '/^## / { exit } { print }' "$readme")
model=$(awk '/^```json$/ { on = 1; next } on && /^```$/ { exit } on' <<<"$first_screen")
[[ -n "$model" ]] || fail "the README's first screen shows no model file (a \`\`\`json block)"
command=$(sed -n 's/^    \$ \.\/build\/blockhost \(model .*\)/\1/p' <<<"$first_screen" | head -n 1)
[[ -n "$command" ]] || fail "the README's first screen gives no command \`\$ ./build/blockhost model FILE\`"
grep -qF '](sim_host/blockhost/README.md#model-files' <<<"$first_screen" ||
    fail "the README's first screen does not link to the model file's format in sim_host/blockhost/README.md"
# The lines shown after the command, "..." standing for the ones left out.
shown=$(awk -v command="    \$ ./build/blockhost $command" '
    $0 == command { on = 1; next }
    on && !/^    / { exit }
    on && $0 != "    ..." { print substr($0, 5) }' <<<"$first_screen")
[[ -n "$shown" ]] || fail "the README's first screen shows no output of blockhost $command"
echo "check_readme: the Layout rows name every file of host_interface/ and can_tx_block/; $links links resolve; the first screen and the fresh-machine commands are there"

[[ -n "$blockhost" ]] || exit 0
work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
read -r _ model_file _ <<<"$command"
printf '%s\n' "$model" >"$work/$model_file"
status=0
(cd "$work" && eval "\"\$blockhost\" $command" >out.txt 2>&1) || status=$?
[[ $status == 0 ]] || fail "blockhost $command on the README's model: exit status $status:
$(tail -n 5 "$work/out.txt")"
diff -u <(echo "$shown") <(tail -n "$(wc -l <<<"$shown")" "$work/out.txt") >&2 ||
    fail "blockhost $command on the README's model ends with other lines than the README shows"
echo "check_readme: blockhost $command runs the README's model as it shows"
