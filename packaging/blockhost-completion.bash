# bash completion for blockhost: its commands, each command's options, the
# input sources of --input, and file names where a command or an option
# takes a file, as `--opt value` or `--opt=value`. Installed as
# share/bash-completion/completions/blockhost, where bash-completion loads it
# the first time blockhost is completed; or load it by hand with
# `source FILE`. Needs nothing but bash itself.

# --- What blockhost takes: keep in step with `blockhost COMMAND --help` -------
# The install test (tests/package/check_install.sh) fails when an option that
# `blockhost COMMAND --help` lists is missing here.
_blockhost_commands="run model sizes help"
_blockhost_program_options="-h --help --version"
_blockhost_run_options="-h --help --module --sample-time --tx-mode --buffers --fifo-queue-length --input --name
    --rtw --json --compact --quiet --warnings-as-errors --module-file"
_blockhost_model_options="-h --help --rtw --json --compact --quiet --warnings-as-errors --max-model-size --module-file"
_blockhost_sizes_options="-h --help --flag --nlhs --json --compact --module-file"
_blockhost_help_options="-h --help --all"
# Options followed by a value: a file name, a value of a fixed set, or a
# number or name of the user's own (nothing is offered for those).
_blockhost_file_options="--rtw --module-file"
_blockhost_value_options="$_blockhost_file_options --input --module --sample-time --tx-mode --buffers
    --fifo-queue-length --name --max-model-size --flag --nlhs"
_blockhost_input_sources="standard extended inherited double unconnected"
# -----------------------------------------------------------------------------

# True when the word $1 is one of the words of $2.
_blockhost_among() {
    [[ " $2 " == *[[:space:]]"$1"[[:space:]]* ]]
}

_blockhost() {
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    COMPREPLY=()

    # The words before the one completed, with each `--opt=value` that bash
    # split at its '=' (COMP_WORDBREAKS holds '=' by default) joined again.
    local -a before=()
    local word i
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = && ${#before[@]} -gt 0 && ${before[-1]} == --* && ${before[-1]} != *=* ]]; then
            before[-1]+="="
            if ((i + 1 < cword)); then
                i=$((i + 1))
                before[-1]+=${COMP_WORDS[i]}
            fi
        else
            before+=("$word")
        fi
    done

    # The option whose value is completed, if any, and what each reply must
    # carry before the value (`--rtw=` when the option is in the word itself).
    local value_of="" prefix=""
    local last=""
    if ((${#before[@]})); then last=${before[-1]}; fi
    if [[ $cur == = && ${COMP_WORDS[cword - 1]} == --* ]]; then
        value_of=${COMP_WORDS[cword - 1]}  # `--rtw=`, split: the value starts empty after '='
        cur=""
    elif [[ $last == --*= ]]; then
        value_of=${last%=}  # `--rtw=rec`, split
    elif [[ $cur == --*=* ]]; then
        value_of=${cur%%=*}  # `--rtw=rec` in one word
        prefix=$value_of=
        cur=${cur#*=}
    elif [[ $last == --* && $last != *=* ]] && _blockhost_among "$last" "$_blockhost_value_options"; then
        value_of=$last
    fi

    # The command is the first word that is not an option (the program's own
    # options take no value); then its positional arguments and the options
    # given, each option's value skipped.
    local command="" positionals=0 given="" rest=false
    for word in "${before[@]}"; do
        if [[ -z $command ]]; then
            [[ $word == -* ]] || command=$word
            continue
        fi
        if [[ $rest == false && $word == -- ]]; then
            rest=true
        elif [[ $rest == false && $word == -?* ]]; then
            given+=" ${word%%=*}"
            if [[ $word != *=* ]] && _blockhost_among "$word" "$_blockhost_value_options"; then
                rest=value  # the next word is this option's value
            fi
        elif [[ $rest == value ]]; then
            rest=false
        else
            positionals=$((positionals + 1))
        fi
    done

    if [[ -n $value_of ]]; then
        if _blockhost_among "$value_of" "$_blockhost_file_options"; then
            _blockhost_files "$cur"
        elif [[ $value_of == --input ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$_blockhost_input_sources" -- "$cur")
        fi
        if [[ -n $prefix ]]; then COMPREPLY=("${COMPREPLY[@]/#/$prefix}"); fi
        return 0
    fi

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$_blockhost_program_options" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$_blockhost_commands" -- "$cur")
        fi
        return 0
    fi
    _blockhost_among "$command" "$_blockhost_commands" || return 0

    # What comes next: the command's one positional argument (a model file,
    # or a command to give the help of), a dialog parameter of sizes, or
    # else an option (each once), as when the word starts with '-'.
    local positional=""
    case $command in
    model | help) ((positionals > 0)) || positional=$command ;;
    sizes) positional=sizes ;;
    esac
    if [[ $rest != true && ($cur == -* || -z $positional) ]]; then
        local options="" option
        local options_name=_blockhost_${command}_options
        for option in ${!options_name}; do
            _blockhost_among "$option" "$given" || options+=" $option"
        done
        if [[ $positional == model && $cur == - ]]; then options+=" -"; fi
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ $positional == model ]]; then
        _blockhost_files "$cur"
        if [[ -z $cur ]]; then COMPREPLY+=(-); fi  # standard input
    elif [[ $positional == help ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_blockhost_commands% help}" -- "$cur")
    fi
    return 0
}

# File and folder names starting with $1, shown as bash shows them for any
# file argument (a folder with its slash, names with spaces quoted).
_blockhost_files() {
    compopt -o filenames 2>/dev/null  # only inside a completion, not when called by hand
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

complete -F _blockhost blockhost
