#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one test program under Wine,
#   run_in_wine.sh <wine> <program> [arguments...]
# with the prefix and settings that scripts/test-wine.sh gives it, and
# HALVERN_WINE_RETRY_LOG naming the file that logs a run started again.
#
# A Windows program that faults ends with the exception's status as its exit
# code, never by a signal: Wine turns the fault into a structured exception
# inside the program. A Wine process killed by a signal is Wine's own crash,
# not the program's. Here one comes about once in several thousand runs,
# after the program's last line: as the process ends, a second thread is
# stopped inside a call to the Wine server, and Wine's signal handler faults
# in pthread_getspecific as the thread is torn down (so a core dump shows).
# Only such a run is started again, once, and logged; any other exit code,
# and a second crash, stays the test's result. (An exit status above 128 is
# taken for a signal: the test programs themselves exit with 0 or 1.)
#
# The other failure of Wine's own: under load, Wine now and then fails to
# start the program at all, and its launcher prints "ShellExecuteEx failed:
# Internal error" (on standard output or error) and fails before the
# program's first line. That run is started again too, once, and logged; a
# program that ran fails as it failed.
set -u -o pipefail
wine=$1
shift

said=$(mktemp -d)
trap 'rm -rf "$said"' EXIT
# Each stream passed on as it comes and kept to be read: standard error
# through one tee, standard output through the other. With pipefail the
# status is wine's unless a tee failed.
{ { "$wine" "$@" 2>&1 1>&3 3>&- | tee "$said/err" >&2; } 3>&1 | tee "$said/out"; }
status=$?
if (( status > 128 )); then
    reason="Wine died by signal $((status - 128))"
elif (( status != 0 )) && grep -qs "ShellExecuteEx failed" "$said/out" "$said/err"; then
    reason="Wine could not start the program"
else
    exit "$status"
fi

program=$(basename "$1")
echo "run_in_wine: $reason running $program; running it again" >&2
printf '%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$reason" "$*" >>"${HALVERN_WINE_RETRY_LOG:-/dev/null}"
"$wine" "$@"
