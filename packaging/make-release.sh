#!/bin/sh
# The upstream release: OUT/consola-VERSION.tar.gz, the source tree without
# debian/ (which is the Debian package's, not upstream's), and
# OUT/SHA256SUMS.  The same bytes every time: names sorted, owners and
# modes fixed, every file dated from the release day, gzip without a name
# or a time stamp.
#   packaging/make-release.sh SOURCE OUT VERSION DATE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$1 version=$3 date=$4
mkdir -p "$2"
out=$(cd "$2" && pwd)
# Only this release in OUT, not an earlier one beside it.
rm -f "$out"/consola-*.tar.gz "$out/SHA256SUMS"
name=consola-$version
# The newest NEWS entry must say what changed: cut-release.sh leaves its one
# bullet empty for that.
entry=$(awk 'NR > 1 && /^consola / { exit } NR > 1' "$source/NEWS")
if printf '%s\n' "$entry" | grep -qx ' *\* *' || ! printf '%s\n' "$entry" | grep -q '^  \* [^ ]'; then
    echo "make-release.sh: the newest NEWS entry has an empty bullet or none: write what changed for users" >&2
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$here/copy-tree.sh" "$source" "$scratch/$name"
rm -rf "$scratch/$name/debian"
# Group and others never write, whatever the umask of the checkout.
chmod -R u+w,go-w,go+rX "$scratch/$name"
tar -C "$scratch" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="$date 00:00:00Z" -cf - "$name" | gzip -9n > "$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.tar.gz" > SHA256SUMS)
echo "$out/$name.tar.gz"
