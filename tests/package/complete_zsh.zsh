#!/usr/bin/env zsh
# What zsh's completion offers for command lines, as a person at an
# interactive zsh gets it: a zsh started on a pseudo-terminal (zpty) with
# compinit and the completion file's folder alone in front of its fpath,
# given each line and a TAB. Every word the completion functions add and
# zsh's matching keeps is recorded (compadd -O), whatever zsh then shows.
#
# Usage: zsh complete_zsh.zsh COMPLETION_FOLDER WORKING_FOLDER < LINES
#   Prints, for each command line read (the text up to the cursor), the
#   words offered, sorted and space-separated, on one line.
emulate -R zsh
setopt err_exit no_unset pipe_fail
zmodload zsh/zpty zsh/zselect

folder=${1:A} working=${2:A}
work=$(mktemp -d "${TMPDIR:-/tmp}/halvern_zsh.XXXXXX")
offered=$work/offered
trap 'zpty -d completion 2>/dev/null; rm -rf $work' EXIT

# A shell of its own: no start-up files, only what completion needs. Each
# TAB runs the completion widget, which writes what was offered and an end
# mark; ^U then clears the line for the next.
cat >$work/setup.zsh <<SETUP
PS1='' PS2='' RPS1=''
unsetopt auto_list list_beep beep auto_menu
fpath=(${(q)folder} \$fpath)
autoload -Uz compinit && compinit -u -D
compadd() {
    local -i own=1 i
    for ((i = 1; i <= \$#; i++)); do
        [[ \${@[i]} == (-|--) ]] && break
        [[ \${@[i]} == -[OAD]* ]] && own=0
    done
    if ((own)); then
        local -a found
        builtin compadd -O found "\$@"
        if ((\$#found)); then print -rl -- \$found >>${(q)offered}; fi
    fi
    builtin compadd "\$@"
}
_offered_complete() {
    _main_complete
    local answer=\$?
    print -r -- '<end>' >>${(q)offered}
    return answer
}
zle -C offered-complete complete-word _offered_complete
bindkey -e
bindkey '^I' offered-complete
cd ${(q)working}
print -r -- '<ready>' >${(q)offered}
SETUP

# wait_for MARK: waits until the file of offered words ends with MARK, for
# a minute at most (a loaded machine is slow to load the completion system).
wait_for() {
    local -i tries
    for ((tries = 0; tries < 3000; tries++)); do
        [[ -f $offered && "$(tail -n 1 $offered)" == $1 ]] && return 0
        # Read what the shell echoes, so that the terminal never fills.
        while zpty -rt completion chunk 2>/dev/null; do :; done
        zselect -t 2 || true  # 20 ms
    done
    print -u2 "complete_zsh: zsh did not answer (waited for $1)"
    return 1
}

zpty -b completion "env -i HOME=${(q)work} TERM=dumb PATH=${(q)PATH} zsh -f -i"
zpty -w completion "source ${(q)work}/setup.zsh"
wait_for '<ready>'
while IFS= read -r line; do
    : >$offered
    zpty -w -n completion "$line"$'\t'
    wait_for '<end>'
    zpty -w -n completion $'\C-u'
    words=(${(f)"$(grep -vx '<end>' $offered || true)"})
    words=(${(ou)words%=})  # an option that takes its value after '=' is offered as "--rtw="
    print -r -- ${(j: :)words}
done
zpty -w completion 'exit'
