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
set -u
wine=$1
shift

"$wine" "$@"
status=$?
if (( status <= 128 )); then exit "$status"; fi

program=$(basename "$1")
echo "run_in_wine: Wine died by signal $((status - 128)) running $program; running it again" >&2
printf '%s\tsignal %d\t%s\n' "$(date -u +%FT%TZ)" "$((status - 128))" "$*" >>"${HALVERN_WINE_RETRY_LOG:-/dev/null}"
"$wine" "$@"
