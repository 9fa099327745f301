#!/bin/sh
# Builds the source package and the i386 binary packages with
# dpkg-buildpackage, as Debian builds them, from a copy of the source tree:
# dpkg-buildpackage writes its results beside the tree it builds, so the copy
# goes into OUT, and OUT receives the .dsc, the source tarball, the .deb, its
# -dbgsym .deb, the .buildinfo and the .changes.  The copy holds what git
# tracks, or, outside a checkout, the tree without its build folders.
#   packaging/build-package.sh SOURCE OUT
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree=$out/hola-cuadratica-$version

rm -rf "$tree" "$out"/hola-cuadratica_* "$out"/hola-cuadratica-dbgsym_*
mkdir -p "$tree"
if git -c safe.directory="$source" -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -c safe.directory="$source" -C "$source" ls-files -z |
        (cd "$source" && xargs -0 tar --no-recursion -cf -) | tar -C "$tree" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=.git -cf - . | tar -C "$tree" -xf -
fi
# The source tarball keeps the modes: the same whatever the umask of the clone.
chmod -R go-w "$tree"

# Said before anything is built: debian/rules would refuse the package at
# the end, as dpkg-shlibdeps would take the C library of libc6-i386.
if ! dpkg-query -W -f='${Status}\n' libc6:i386 2>/dev/null | grep -q "ok installed"; then
    echo "build-package.sh: libc6:i386 is not installed, which the package's Depends come from:" \
        "dpkg --add-architecture i386 && apt-get update && apt-get install libc6:i386" >&2
    exit 1
fi

cd "$tree"
if [ "$(dpkg --print-architecture)" = i386 ]; then
    dpkg-buildpackage -us -uc
else
    # On amd64, for i386 with g++-multilib (debian/rules), which no i386
    # Build-Depends can name: the check of Build-Depends is left out.
    dpkg-buildpackage -us -uc --host-arch=i386 -d
fi
