#!/usr/bin/env bash
# What bash's completion offers for command lines: a fresh non-interactive
# bash that loads the completion file alone and calls the function it
# registers for blockhost as bash does, with the words bash would give it.
# Bash splits a word at each '=' (COMP_WORDBREAKS holds it by default), so
# `--rtw=rec` reaches the function as `--rtw`, `=`, `rec`; with
# --whole-words it comes as one word, as for a user who took '=' out of
# COMP_WORDBREAKS.
#
# Usage: complete_bash.sh COMPLETION_FILE WORKING_FOLDER [--whole-words] < LINES
#   Prints, for each command line read (the text after "blockhost " up to
#   the cursor), the words offered, space-separated, on one line.
set -euo pipefail

completion=$1
cd "$2"
split_at_equals=true
[[ ${3:-} == --whole-words ]] && split_at_equals=false

exec bash --norc --noprofile -c '
    source "$1" || exit 1
    registered=$(complete -p blockhost) || { echo "no completion is registered for blockhost" >&2; exit 1; }
    function=$(sed -n "s/.* -F \([^ ]*\) .*/\1/p" <<<"$registered")
    while IFS= read -r line; do
        COMP_WORDS=(blockhost)
        read -ra parts <<<"$line"
        for part in "${parts[@]}"; do
            if [[ $2 == true ]]; then
                while [[ $part == *=* ]]; do
                    [[ -z ${part%%=*} ]] || COMP_WORDS+=("${part%%=*}")
                    COMP_WORDS+=("=")
                    part=${part#*=}
                done
            fi
            [[ -z $part ]] || COMP_WORDS+=("$part")
        done
        # A blank before the cursor starts a new, empty word.
        if [[ -z $line || $line == *" " ]]; then COMP_WORDS+=(""); fi
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="blockhost $line"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" blockhost "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"
    done
' complete_bash "$(realpath "$completion")" "$split_at_equals"
