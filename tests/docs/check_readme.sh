#!/usr/bin/env bash
# The source tree's documents say what is there:
#   - the Layout table of README.md names every file of the module's own
#     folders, host_interface/ and can_tx_block/, in the row of its folder
#     (by its path in the folder, `win32/libmx.def`, or its name alone);
#   - every relative link in a Markdown file of the tree names a file or
#     folder that exists (but for the packages' README,
#     packaging/README-package.md, whose links name files beside it in a
#     package: tests/package/check_documents.sh checks them there).
#
# Usage: check_readme.sh SOURCE_DIR
set -euo pipefail

src=$(cd "$1" && pwd -P)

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

links=0
while IFS= read -r document; do
    folder=$(dirname "$document")
    while IFS= read -r target; do
        case $target in
        http://* | https://* | mailto:* | '#'*) continue ;;
        esac
        [[ -e "$folder/${target%%#*}" ]] || fail "${document#"$src"/} links to $target, which does not exist"
        links=$((links + 1))
    done < <(grep -o '\]([^) ]*' "$document" | sed 's/^](//')
done < <(find "$src" \( -name '.git' -o -name 'build' -o -name 'build-*' -o -name 'dist' \) -prune -o \
    -name '*.md' -type f ! -path "$src/packaging/README-package.md" -print)
echo "check_readme: the Layout rows name every file of host_interface/ and can_tx_block/; $links links resolve"
