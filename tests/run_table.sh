#!/bin/sh
# Runs the table of runs that every build host and every machine must agree
# on, byte for byte, and prints each run's status and bytes: the same
# programs must print the same text wherever they run.
#   tests/run_table.sh HELLO QUADRATIC
# The pause is a PAUSE of the table's own that prints [PAUSE].
set -u
hello=$1
quadratic=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nprintf "[PAUSE]"\n' > "$work/PAUSE"
chmod +x "$work/PAUSE"
PATH=$work:/usr/bin:/bin
export PATH

# record NAME COMMAND...: runs the command, with what
# standard input the caller gave, and prints its status, output and errors.
record() {
    name=$1
    shift
    "$@" > "$work/out" 2> "$work/err"
    echo "== $name: status $?"
    echo "-- stdout"
    od -An -c -v "$work/out"
    echo "-- stderr"
    od -An -c -v "$work/err"
}

solve() { # NAME INPUT
    printf '%b' "$2" > "$work/in"
    record "$1" "$quadratic" < "$work/in"
}

solve "roots" '1\n-3\n2\n'
solve "three on one line" '1 -3 2\n'
solve "negative zero" '-1 2 0\n'
solve "nan" '1 0 1\n'
solve "nan, a < 0" '-1 0 -1\n'
solve "inf" '0 -2 5\n'
solve "-inf" '0 2 5\n'
solve "exact path" '100 -2030043300 3\n'
solve "extreme" '-2147483648 -2147483648 2147483647\n'
solve "extreme, a > 0" '2147483647 2147483647 -2147483648\n'
solve "fraction" '1.5\n'
solve "not a number" '1 x\n'
solve "out of range" '1 -3 99999999999\n'
solve "end of input" ''
printf '1 -3 2\n1 2 1\n' > "$work/two"
record "two equations from one file" sh -c '"$1"; "$1"' sh "$quadratic" < "$work/two"
record "hello" "$hello"
record "hello to /dev/full" sh -c '"$1" > /dev/full' sh "$hello"
