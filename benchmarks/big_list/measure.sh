#!/usr/bin/env bash
# Peak memory of blockhost on a model of one block whose Buffers list is
# long (make_model.py): `blockhost model big.json --rtw out.rtw`, its report
# to a file, in text and with --json, and the model's reading alone. Prints
# each run's maximum resident set (GNU time) and that as a multiple of the
# model file's bytes.
#
#   benchmarks/big_list/measure.sh [BUILD_DIR] [COUNT]
#     BUILD_DIR: where blockhost was built (default build)
#     COUNT: numbers in Buffers (default 20000000, a file of about 100 MB)
# The model and the outputs go to a temporary folder, removed at the end
# (TMPDIR chooses where).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
count=${2:-20000000}
blockhost=$build/blockhost
[[ -x $blockhost ]] || blockhost=$(find "$build" -name blockhost -type f -perm -u+x | head -n 1)
if [[ -z $blockhost || ! -x $blockhost ]]; then
    echo "measure.sh: no blockhost in $build" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_model.py" "$work/big.json" "$count"
bytes=$(stat -c %s "$work/big.json")
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "commit $commit, $blockhost; model of one block, $count buffers, $bytes bytes"
# "read": the model read alone (a module file that is not there ends the run
# right after), to show what reading it costs of the whole.
for mode in read text json; do
    flags=()
    [[ $mode == json ]] && flags=(--json)
    [[ $mode == read ]] && flags=(--module-file "$work/no-module")
    status=0
    /usr/bin/time -v -o "$work/time.txt" "$blockhost" model "$work/big.json" --rtw "$work/out.rtw" "${flags[@]}" \
        >"$work/out.$mode" 2>"$work/err.$mode" || status=$?
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    awk -v mode="$mode" -v kib="$peak" -v bytes="$bytes" -v wall="$wall" -v status="$status" \
        -v rtw="$(stat -c %s "$work/out.rtw" 2>/dev/null || echo 0)" -v report="$(stat -c %s "$work/out.$mode")" 'BEGIN {
        printf "%-4s peak %7.1f MB = %.2f x the file; exit %d, %s wall; record %d bytes, report %d bytes\n",
            mode, kib * 1024 / 1e6, kib * 1024 / bytes, status, wall, rtw, report }'
done
