# bash completion for blockhost: its commands, each command's options, the
# input sources of --input, and file names where a command or an option
# takes a file. Installed as share/bash-completion/completions/blockhost,
# where bash-completion loads it the first time blockhost is completed; or
# load it by hand with `source FILE`. Needs nothing but bash itself.

# --- What blockhost takes: keep in step with `blockhost COMMAND --help` -------
# The install test (tests/package/check_install.sh) fails when an option that
# `blockhost COMMAND --help` lists is missing here.
_blockhost_commands="run model sizes"
_blockhost_program_options="-h --help --version"
_blockhost_run_options="-h --help --module --sample-time --tx-mode --buffers --fifo-queue-length --input --name
    --rtw --json --compact --quiet --warnings-as-errors --module-file"
_blockhost_model_options="-h --help --rtw --json --compact --quiet --warnings-as-errors --max-model-size --module-file"
_blockhost_sizes_options="-h --help --flag --nlhs --json --compact --module-file"
# Options followed by a file name, and by a value of a fixed set.
_blockhost_file_options="--rtw --module-file"
_blockhost_input_sources="standard extended inherited double unconnected"
# -----------------------------------------------------------------------------

_blockhost() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local previous=""
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The command is the first word after the program's own options.
    local command="" word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case " $_blockhost_commands " in
        *" $word "*) command=$word; break ;;
        esac
    done

    # The value of an option.
    if [[ " $_blockhost_file_options " == *" $previous "* ]]; then
        _blockhost_files "$cur"
        return 0
    fi
    case $previous in
    --input)
        mapfile -t COMPREPLY < <(compgen -W "$_blockhost_input_sources" -- "$cur")
        return 0
        ;;
    --module | --sample-time | --tx-mode | --buffers | --fifo-queue-length | --name | --flag | --nlhs)
        return 0  # a number or a name of the user's own
        ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$_blockhost_program_options" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$_blockhost_commands" -- "$cur")
        fi
        return 0
    fi

    local options_name=_blockhost_${command}_options
    if [[ $cur == -* ]]; then
        # `model -` reads the model from standard input.
        local extra=""
        if [[ $command == model && $cur == - ]]; then extra=-; fi
        mapfile -t COMPREPLY < <(compgen -W "${!options_name} $extra" -- "$cur")
    elif [[ $command == model ]]; then
        _blockhost_files "$cur"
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
