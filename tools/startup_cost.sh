#!/bin/sh
# Start-up cost of hello and quadratic against an empty main built the same
# way, in instructions from exec to exit.  Counted on the processor itself by
# single-stepping (build/tools/count_instructions), which the regression
# guard holds, and beside that by valgrind's callgrind, whose processor is another
# (it runs its own preload library and the CPU set-up of the processor it
# reports, about 27,000 instructions a normal run never executes).  Both
# give the same count for the same binary, input and environment on every
# run.  The shell that quadratic starts for PAUSE is not counted.
#   tools/startup_cost.sh [build folder, default build]
# The programs are FOLDER/tools/empty_main, FOLDER/hello/hello and
# FOLDER/quadratic/quadratic; COUNTER, if set, names the counter.  Prints
# each program's count and its ratio to the empty main (the goals: hello
# within 1.05, quadratic within 1.20 times), for a maintainer to read.
set -eu
build=${1:-build}
counter=${COUNTER:-$build/tools/count_instructions}

# A fixed, small environment: the loader's start-up work depends on it.
native() {
    env -i PATH=/usr/bin:/bin "$counter" "$@" 2>&1 >/dev/null | sed -n 's/^instructions: \([0-9]*\)$/\1/p'
}
callgrind() {
    if command -v valgrind >/dev/null; then
        env -i PATH=/usr/bin:/bin valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
    else
        echo 0
    fi
}
both() { # program [input]
    input=${2:-}
    printf '%s %s' "$(printf "$input" | native "$1")" "$(printf "$input" | callgrind "$1")"
}

set -- $(both "$build/tools/empty_main") $(both "$build/hello/hello") \
    $(both "$build/quadratic/quadratic" '1\n-3\n2\n')

awk -v e="$1" -v ec="$2" -v h="$3" -v hc="$4" -v q="$5" -v qc="$6" 'BEGIN {
    printf "%-10s %9s %8s %7s  %11s %8s\n", "", "native", "ratio", "goal", "callgrind", "ratio"
    printf "%-10s %9d %8.3f %7s  %11d %8.3f\n", "empty main", e, 1, "", ec, 1
    row("hello", h, hc, 1.05)
    row("quadratic", q, qc, 1.20) }
function row(name, n, c, goal) {
    printf "%-10s %9d %8.3f %7s  %11d %8.3f\n", name, n, n / e, goal, c, (ec > 0 ? c / ec : 0) }'
