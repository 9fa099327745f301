#!/bin/sh
# A release rehearsed: a scratch clone of this checkout is cut to the next
# patch level, dated yesterday, by packaging/cut-release.sh, then its default tests and its
# release and package workflows run, as the release steps in HACKING.md
# have them.  Nothing of it is kept.
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q "$source" "$scratch/consola"
cd "$scratch/consola"
current=$(sed -n -E 's/^project\(consola VERSION ([0-9]+)\.([0-9]+)\.([0-9]+) .*/\1 \2 \3/p' CMakeLists.txt)
[ -n "$current" ] || { echo "rehearse.sh: no project VERSION in CMakeLists.txt" >&2; exit 1; }
set -- $current
next=$1.$2.$(($3 + 1))
# Dated the day before, so that what the steps date with the given day is
# told from what they would date with today; each step's ctest fails on a
# selection of no test (the presets' noTestsAction).
packaging/cut-release.sh "$next" "$(date -u -d yesterday +%F)"
sed -i '0,/^  \* $/s//  * A rehearsal of the release steps./' NEWS
./dev.sh test
cmake --workflow --preset release
cmake --workflow --preset package
ls build-release/release/consola-$next.tar.gz build-package/packages/hola-cuadratica_$next-1_i386.deb
