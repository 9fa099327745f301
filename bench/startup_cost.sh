#!/bin/sh
# Start-up cost of hello and quadratic against an empty main built the same
# way, in instructions counted by valgrind's callgrind: the same count for the
# same binary, input and environment, whatever else the machine is doing.
# Every count covers the whole process, from the dynamic loader to exit; the
# shell that quadratic starts for PAUSE is not counted.
#   bench/startup_cost.sh [build folder, default build]
set -eu
build=${1:-build}

# A fixed, small environment: the loader's start-up work depends on it.
count() {
    env -i PATH=/usr/bin:/bin valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}

empty=$(count "$build/bench/empty_main" </dev/null)
hello=$(count "$build/hello/hello" </dev/null)
quadratic=$(printf '1\n-3\n2\n' | count "$build/quadratic/quadratic")

report() { # name instructions goal
    awk -v name="$1" -v n="$2" -v base="$empty" -v goal="$3" 'BEGIN {
        ratio = n / base
        printf "%-10s %8d instructions  %.3fx empty main  (goal <= %.2fx: %s)\n",
               name, n, ratio, goal, ratio <= goal ? "met" : "MISSED"
        exit ratio <= goal ? 0 : 1 }'
}

printf '%-10s %8d instructions\n' "empty main" "$empty"
status=0
report hello "$hello" 1.03 || status=1
report quadratic "$quadratic" 1.15 || status=1
exit $status
