#!/bin/sh
# Cuts a release in this tree: everything that is typed for one.
#   packaging/cut-release.sh VERSION DATE        e.g. 1.1.1 2027-01-03
# - CMakeLists.txt: the project's VERSION and CONSOLE_RELEASE_DATE;
# - NEWS: a heading for the release over an entry to fill in;
# - debian/changelog: VERSION-1 for unstable, by the last entry's
#   maintainer, dated DATE at 00:00 UTC, as the tarball's files are;
# - debian/hola-cuadratica.lintian-overrides: the first upload's override
#   dropped;
# - build-release/release/: emptied, for the release workflow to fill.
# What changed for users is then written under the NEWS heading.
set -eu
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
    echo "usage: packaging/cut-release.sh VERSION DATE (e.g. 1.1.1 2027-01-03)" >&2
    exit 2
fi
version=$1 date=$2
if ! printf '%s\n' "$version" | grep -Eqx '[0-9]+\.[0-9]+\.[0-9]+'; then
    echo "cut-release.sh: $version is not MAJOR.MINOR.PATCH" >&2
    exit 2
fi
if ! date -u -d "$date" +%F 2>/dev/null | grep -qx "$date"; then
    echo "cut-release.sh: $date is not a date in YYYY-MM-DD" >&2
    exit 2
fi
# A date still to come would leave the files a build makes older than the
# changelog, and the packages would then carry the time of their build.
if [ "$date" \> "$(date -u +%F)" ]; then
    echo "cut-release.sh: $date is after today (UTC): a release is dated the day it is cut or before" >&2
    exit 2
fi

sed -i -E "s/^(project\(consola VERSION )[0-9.]+ /\1$version /" CMakeLists.txt
sed -i -E "s/^(set\(CONSOLE_RELEASE_DATE )[0-9-]+\)/\1$date)/" CMakeLists.txt
grep -q "^project(consola VERSION $version " CMakeLists.txt &&
    grep -q "^set(CONSOLE_RELEASE_DATE $date)" CMakeLists.txt || {
    echo "cut-release.sh: CMakeLists.txt has no project(consola VERSION ...) or CONSOLE_RELEASE_DATE line" >&2
    exit 1
}

news=$(mktemp)
trap 'rm -f "$news"' EXIT
{ printf 'consola %s (%s)\n\n  * \n\n' "$version" "$date"; cat NEWS; } > "$news"
cat "$news" > NEWS

# The maintainer line of the latest entry, and the date in the changelog's form.
maintainer=$(dpkg-parsechangelog -l debian/changelog -S Maintainer)
stamp=$(LC_ALL=C date -u -d "$date 00:00:00Z" '+%a, %d %b %Y %H:%M:%S +0000')
{ printf 'hola-cuadratica (%s-1) unstable; urgency=medium\n\n  * New upstream release.\n\n -- %s  %s\n\n' \
    "$version" "$maintainer" "$stamp"; cat debian/changelog; } > "$news"
cat "$news" > debian/changelog
# lintian's note on the first upload's missing ITP closure goes with it.
sed -i -e '/^# The first upload only/d' -e '/initial-upload-closes-no-bugs/d' debian/hola-cuadratica.lintian-overrides

rm -rf build-release/release
echo "cut-release.sh: $version of $date; write what changed for users under its NEWS heading"
