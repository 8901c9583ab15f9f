#!/usr/bin/env bash
# Instructions per call, counted by valgrind's callgrind: exact and the same
# on every run, unlike times. Each kind of call is repeated COUNT times by
# module_call_driver inside measuredCalls, the only function callgrind
# collects in, and the counts are split by where the instructions ran:
#   module   the module's own code (halvern_block_zeta.mex)
#   +crt     the module's code plus the C and C++ runtime it calls itself
#            (strcmp, snprintf, ...)
#   host     the project's host, sim_host, and the runtime it calls
#   total    everything in the call, the driver's loop included
# A floor entry's own code is counted as module in its row.
# Then blockhost on the scale benchmark's mixed model (BLOCKS blocks, default
# 10000, --rtw to a file), with text output, --json and --json --compact:
# the instructions of the whole run per block, less those of a one-block
# model, beside the instructions of the module's calls
# (each call into the module file from outside it, with the host services
# and record writers it uses) in the same runs, and the ratio of the two.
# Last, when octave-cli is there, the command-line registration call in GNU
# Octave: the instructions inside mexFunction, the module's own and those of
# each Octave library function it calls, against the 38-by-1 MEX floor and
# the required-work floor.
#
# Usage: scripts/callgrind.sh [BUILD_DIR]   (default: build; needs valgrind and
#        a build with benchmarks, -DHALVERN_BUILD_BENCHMARKS=ON)
# CALLS=N sets the calls per figure (default 100); OCTAVE_ONLY=1 prints the
# Octave table alone, BLOCKHOST_ONLY=1 the blockhost table alone; BLOCKS=N
# sets the blocks of its model.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver=$build/benchmarks/module_call_driver
count=${CALLS:-100}
[ -x "$driver" ] || { echo "callgrind.sh: $driver not built" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Self cost of every object, and the inclusive cost of the calls the entry's
# object makes into objects other than itself and the host. Callgrind names
# an object in full once and by its number after that.
split_costs() {
    awk -v calls="$count" '
        function object(field,    id, name) {
            if (match(field, /^\([0-9]+\)/)) {
                id = substr(field, 2, RLENGTH - 2)
                name = substr(field, RLENGTH + 1)
                sub(/^ /, "", name)
                if (name != "") names[id] = name
                return names[id]
            }
            return field
        }
        function kind(name) {
            if (name ~ /halvern_block_zeta\.mex$/ || name ~ /\/floor_[a-z0-9_]+\.mex$/) return "entry"
            if (name ~ /libsim_host\.so/) return "host"
            if (name ~ /module_call_driver$/) return "driver"
            return "runtime"
        }
        /^ob=/  { current = kind(object(substr($0, 4))); next }
        /^cob=/ { callee = kind(object(substr($0, 5))); next }
        /^calls=/ { inCall = 1; next }
        /^[0-9+*-]/ {
            if (inCall) {
                if (current == "entry" && callee == "runtime") entryRuntime += $2
                else if (current == "host" && callee == "runtime") hostRuntime += $2
                inCall = 0
                callee = current
            } else {
                self[current] += $2
            }
            next
        }
        /^fn=/ { callee = current }
        END {
            total = self["entry"] + self["host"] + self["driver"] + self["runtime"]
            printf "%.1f %.1f %.1f %.1f\n", self["entry"] / calls, (self["entry"] + entryRuntime) / calls,
                   (self["host"] + hostRuntime) / calls, total / calls
        }' "$1"
}

# measure CALL [ARGUMENT...]: sets measured to "module +crt host total" per
# call; each kind of call is counted once per run.
declare -A measurements
measure() {
    local key="$*"
    if [ -z "${measurements[$key]:-}" ]; then
        local out=$work/callgrind.out
        valgrind --tool=callgrind --toggle-collect=measuredCalls --callgrind-out-file="$out" \
            "$driver" "$1" "$count" "${@:2}" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
        measurements[$key]=$(split_costs "$out")
    fi
    measured=${measurements[$key]}
}

row() {  # row LABEL CALL [ARGUMENT...]
    local label=$1
    shift
    measure "$@"
    printf '%-44s %10s %10s %10s %10s\n' "$label" $measured
}

# ratio LABEL GOAL "CALL [ARGUMENT...]" "FLOOR [ARGUMENT...]": total against total.
ratio() {
    local label=$1 goal=$2 call floor
    measure $3
    call=$(echo "$measured" | cut -d' ' -f4)
    measure $4
    floor=$(echo "$measured" | cut -d' ' -f4)
    awk -v l="$label" -v c="$call" -v f="$floor" -v g="$goal" 'BEGIN {
        r = c / f
        met = g == "" ? "" : (r <= g + 0 ? "yes" : "no")
        printf "%-44s %10.1f %10.1f %7.3f %6s %4s\n", l, c, f, r, g, met
    }'
}

header() {
    printf '\n%s (instructions per call, %d calls each)\n' "$1" "$count"
    printf '%-44s %10s %10s %10s %10s\n' call module +crt host total
}

# --- blockhost on a model of many blocks -----------------------------------------

# The function that reads the model file into block settings, the whole of
# the reading: its inclusive instructions are the "reading the file" column.
model_reader='blockhost::loadModelFile('

# "total module reading" of one callgrind run of blockhost: every instruction;
# the inclusive instructions of the calls into the module file from outside
# it; and those of the calls of the model reader.
blockhost_costs() {
    awk -v reader="$model_reader" '
        function named(table, field,    id, name) {
            if (match(field, /^\([0-9]+\)/)) {
                id = substr(field, 2, RLENGTH - 2)
                name = substr(field, RLENGTH + 1)
                sub(/^ /, "", name)
                if (name != "") table[id] = name
                return table[id]
            }
            return field
        }
        /^(summary|totals):/ { total = $2; next }
        /^ob=/  { current = named(objects, substr($0, 4)); callee = current; next }
        /^fn=/  { named(functions, substr($0, 4)); callee = current; calleeFn = ""; next }
        /^cob=/ { callee = named(objects, substr($0, 5)); next }
        /^cfn=/ { calleeFn = named(functions, substr($0, 5)); next }
        /^calls=/ { inCall = 1; next }
        /^[0-9+*-]/ {
            if (inCall) {
                if (callee ~ /halvern_block_zeta\.mex$/ && current !~ /halvern_block_zeta\.mex$/) module += $2
                if (index(calleeFn, reader) == 1) reading += $2
                inCall = 0
                callee = current
                calleeFn = ""
            }
            next
        }
        END { printf "%d %d %d\n", total, module, reading }' "$1"
}

blockhost_table() {
    local bench=$build/benchmarks/blockhost_scale_benchmark exe=$build/blockhost blocks=${BLOCKS:-10000}
    [ -x "$bench" ] && [ -x "$exe" ] || { echo "callgrind.sh: $bench or $exe not built" >&2; exit 2; }
    "$bench" --write-model 1 "$work/model_1.json"
    "$bench" --write-model "$blocks" "$work/model_n.json"
    printf '\nblockhost model on the mixed model of %d blocks, --rtw to a file (instructions per block:\n' "$blocks"
    printf 'the run less a one-block run, over the blocks it adds)\n'
    printf '%-9s %10s %12s %7s %5s %4s %16s\n' output total "module calls" ratio goal met "reading the file"
    local mode goal json costs one many
    for mode in text --json --compact; do
        # Goals: text at most 5 times the module's calls, the pretty document
        # 6, the compact one (--json --compact) 5.
        goal=5
        json=()
        if [ "$mode" = --json ]; then goal=6; json=(--json); fi
        if [ "$mode" = --compact ]; then json=(--json --compact); fi
        for size in 1 n; do
            valgrind --tool=callgrind --callgrind-out-file="$work/blockhost_$size.out" "$exe" model \
                "$work/model_$size.json" --rtw "$work/record.rtw" "${json[@]}" >/dev/null 2>"$work/log" \
                || { cat "$work/log" >&2; exit 1; }
        done
        one=$(blockhost_costs "$work/blockhost_1.out")
        many=$(blockhost_costs "$work/blockhost_n.out")
        # A reader renamed or inlined would leave the column at 0: say so
        # rather than print it.
        if [ "$(echo "$many" | cut -d' ' -f3)" = 0 ]; then
            echo "callgrind.sh: no call of $model_reader in blockhost's profile" >&2
            exit 1
        fi
        awk -v m="$mode" -v g="$goal" -v n="$blocks" -v a="$one" -v b="$many" 'BEGIN {
            split(a, x, " "); split(b, y, " ")
            total = (y[1] - x[1]) / (n - 1); module = (y[2] - x[2]) / (n - 1); reading = (y[3] - x[3]) / (n - 1)
            r = total / module
            printf "%-9s %10.0f %12.0f %7.2f %5s %4s %16.0f\n", m, total, module, r, g, (r <= g ? "yes" : "no"), reading
        }'
    done
}

if [ "${BLOCKHOST_ONLY:-0}" = 1 ]; then
    blockhost_table
    exit 0
fi

if [ "${OCTAVE_ONLY:-0}" = 1 ]; then :; else
header "One call of each kind, and its floor"
row "registration, command-line form (9 args)" registration-command-line 9
row "  floor: 38x1 entry, same arguments" floor-sizes38-command-line 9
row "  floor: the required host calls" floor-required-work-command-line 9
row "  host entry alone: empty entry" floor-empty-command-line 9
row "registration, host form" registration-host
row "  floor: 38x1 entry, same arguments" floor-sizes38-host
row "mdlInitializeSizes (host record, slot)" mdlInitializeSizes
row "  floor: its host services, direct" floor-sizes-host-services
row "negotiation (mdlSetInputPortDataType)" negotiation
row "  floor: its host services, direct" floor-negotiation-host-services
row "dispatch, slot call (flag 113)" dispatch 113
row "  floor: direct call of the slot" direct-slot-call
row "dispatch, refusal (flag 111, empty slot)" dispatch 111
row "dispatch, invalid flag (102)" dispatch 102
row "  floor: direct call, error-status method" direct-error-status-method
row "  floor: entry by flag, error status only" floor-error-status-dispatch
row "dispatch, mdlRTW (flag 119)" dispatch 119
row "  floor: direct call of mdlRTW" direct-mdlRTW
row "  host entry alone: empty entry by flag" floor-empty-dispatch
row "mdlRTW, transmit mode 1" mdlRTW 1 3
row "  floor: host writers, direct" floor-host-writers 1 3
row "mdlRTW, transmit mode 3" mdlRTW 3 3
row "  floor: host writers, direct" floor-host-writers 3 3

printf '\nRatios of totals to their floors (instructions per call)\n'
printf '%-44s %10s %10s %7s %6s %4s\n' call total floor ratio goal met
ratio "registration, command-line / 38x1 entry" 1.7 "registration-command-line 9" "floor-sizes38-command-line 9"
ratio "registration, command-line / required calls" 1.03 "registration-command-line 9" \
    "floor-required-work-command-line 9"
ratio "refusal (111) / direct error-status method" 1.5 "dispatch 111" "direct-error-status-method"
ratio "refusal (111) / entry by flag, status only" 1.5 "dispatch 111" "floor-error-status-dispatch"
ratio "invalid flag (102) / direct method" 1.5 "dispatch 102" "direct-error-status-method"
ratio "invalid flag (102) / entry by flag" 1.5 "dispatch 102" "floor-error-status-dispatch"
ratio "mdlRTW mode 3 / host writers" 1.08 "mdlRTW 3 3" "floor-host-writers 3 3"

header "mdlRTW (mode 3) by the length of Buffers"
for n in 1 100 10000; do
    row "Buffers of $n int32" mdlRTW 3 "$n" int32
done
for n in 1 100 10000; do
    row "Buffers of $n double (converted)" mdlRTW 3 "$n" double
done
measure mdlRTW 3 100 double
few=$(echo "$measured" | cut -d' ' -f1)
measure mdlRTW 3 10000 double
many=$(echo "$measured" | cut -d' ' -f1)
awk -v a="$few" -v b="$many" 'BEGIN {
    printf "module instructions per converted double: %.2f (goal: at most 8)\n", (b - a) / 9900 }'

header "Dispatch by flag"
for flag in $(seq 100 143); do
    row "flag $flag" dispatch "$flag"
done

header "Registration call, command-line form, by argument count"
for nrhs in $(seq 4 20); do
    row "$nrhs right-hand arguments" registration-command-line "$nrhs"
done

blockhost_table
fi

# --- GNU Octave ------------------------------------------------------------------
command -v octave-cli >/dev/null || { echo; echo "octave-cli not found: no Octave figures"; exit 0; }

# Per entry object: its own instructions and, by callee, those of the calls
# it makes into other objects (Octave's library), all per call.
split_by_callee() {
    awk -v calls="$count" '
        function named(table, field,    id, name) {
            if (match(field, /^\([0-9]+\)/)) {
                id = substr(field, 2, RLENGTH - 2)
                name = substr(field, RLENGTH + 1)
                sub(/^ /, "", name)
                if (name != "") table[id] = name
                return table[id]
            }
            return field
        }
        function entry(name) {
            if (name ~ /halvern_block_zeta\.mex$/) return "halvern_block_zeta"
            if (name ~ /floor_sizes38\.mex$/) return "floor_sizes38"
            if (name ~ /floor_required_work\.mex$/) return "floor_required_work"
            return ""
        }
        /^ob=/  { current = entry(named(objects, substr($0, 4))); callee = current; next }
        /^fn=/  { named(functions, substr($0, 4)); callee = current; next }
        /^cob=/ { callee = entry(named(objects, substr($0, 5))); next }
        /^cfn=/ { calleeFn = named(functions, substr($0, 5)); next }
        /^calls=/ { inCall = 1; next }
        /^[0-9+*-]/ {
            if (inCall) {
                if (current != "" && callee != current) { library[current] += $2; byCallee[current " " calleeFn] += $2 }
                inCall = 0
                callee = current
            } else if (current != "") {
                own[current] += $2
            }
            next
        }
        # Each entry, then what it calls, the costliest first.
        END {
            for (e in own) {
                printf "%s\t0\t0\t%-44s %10.1f %10.1f %10.1f\n", e, e " (mexFunction)", own[e] / calls,
                       library[e] / calls, (own[e] + library[e]) / calls
                for (k in byCallee) {
                    split(k, part, " ")
                    if (part[1] == e) printf "%s\t1\t%.1f\t    %-40s %10s %10.1f\n", e, byCallee[k] / calls,
                                             part[2], "", byCallee[k] / calls
                }
            }
        }' "$1" | sort -t "$(printf '\t')" -k1,1r -k2,2n -k3,3gr | cut -f4
}

build_abs=$(cd "$build" && pwd)
cat >"$work/octave_calls.m" <<OCTAVE
addpath('$build_abs');
addpath('$build_abs/benchmarks/floors');
a = {[], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10};
v = halvern_block_zeta(a{:});  % loads the files before the counted calls
v = floor_sizes38(a{:});
v = floor_required_work(a{:});
for i = 1:$count, v = halvern_block_zeta(a{:}); end
for i = 1:$count, v = floor_sizes38(a{:}); end
for i = 1:$count, v = floor_required_work(a{:}); end
OCTAVE
valgrind --tool=callgrind --toggle-collect=mexFunction --callgrind-out-file="$work/octave.out" \
    octave-cli --no-gui --norc --no-window-system --no-history "$work/octave_calls.m" >"$work/log" 2>&1 \
    || { cat "$work/log" >&2; exit 1; }
# The first call of each, which loads it, is counted too: count + 1 calls.
count=$((count + 1))
printf '\nGNU Octave, command-line registration call with 9 arguments (instructions per call, %d calls each)\n' "$count"
printf '%-44s %10s %10s %10s\n' "entry" own library total
split_by_callee "$work/octave.out"
