#!/usr/bin/env bash
# run_in_wine.sh runs a program again only when Wine died by a signal or
# could not start it, and only once: a fake wine plays each ending in turn,
# and the test counts the runs and the log lines.
#   run_in_wine_test.sh <path of run_in_wine.sh>
set -u
emulator=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fake wine: the Nth run ends as the Nth word of $ENDINGS says, a number
# being an exit code, "segv" a death by SIGSEGV, "nostart-out" and
# "nostart-err" the launcher's failure to start the program told on standard
# output (as Wine's launcher does) or error, and "says" a program that
# prints the launcher's words itself and succeeds.
cat >"$work/wine" <<'EOF'
#!/usr/bin/env bash
count_file=$WORK/runs
runs=$(( $(cat "$count_file" 2>/dev/null || echo 0) + 1 ))
echo "$runs" >"$count_file"
read -ra endings <<<"$ENDINGS"
ending=${endings[runs - 1]}
if [[ $ending == segv ]]; then kill -SEGV $$; fi
if [[ $ending == nostart-out ]]; then
    printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n\n'
    exit 1
fi
if [[ $ending == nostart-err ]]; then
    echo "ShellExecuteEx failed: Internal error." >&2
    exit 1
fi
if [[ $ending == says ]]; then
    echo "ShellExecuteEx failed" >&2
    exit 0
fi
exit "$ending"
EOF
chmod +x "$work/wine"

failures=0
# endings | exit status | runs | log lines
while read -r endings status runs logged; do
    rm -f "$work/runs" "$work/log"
    ENDINGS=${endings//,/ } WORK=$work HALVERN_WINE_RETRY_LOG=$work/log \
        bash "$emulator" "$work/wine" "$work/program.exe" --an-argument >/dev/null 2>&1
    got_status=$?
    got_runs=$(cat "$work/runs")
    got_logged=0
    if [[ -f $work/log ]]; then got_logged=$(wc -l <"$work/log"); fi
    if [[ "$got_status $got_runs $got_logged" != "$status $runs $logged" ]]; then
        echo "endings $endings: exit $got_status after $got_runs runs, $got_logged logged;" \
             "expected exit $status after $runs runs, $logged logged" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
0         0   1 0
1         1   1 0
53        53  1 0
nostart-out,0           0 2 1
nostart-out,1           1 2 1
nostart-out,nostart-out 1 2 1
nostart-err,0           0 2 1
says      0   1 0
segv,0    0   2 1
segv,1    1   2 1
segv,segv 139 2 1
CASES

# The log of the last case.
if (( failures == 0 )); then
    grep -q $'\tWine died by signal 11\t.*program.exe --an-argument$' "$work/log" ||
        { echo "the log line names neither the signal nor the command" >&2; failures=1; }
fi
exit $(( failures > 0 ))
