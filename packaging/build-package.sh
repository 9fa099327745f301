#!/bin/sh
# Builds the source package and the i386 binary packages with
# dpkg-buildpackage, as Debian builds them: the release tarball
# (make-release.sh) is the upstream tarball, byte for byte, and debian/ of
# the source tree goes on top of it.  dpkg-buildpackage writes its results
# beside the tree it builds, so the tree goes into OUT, and OUT receives
# the .dsc, the .orig and .debian tarballs, the .deb, its -dbgsym .deb, the
# .buildinfo and the .changes.
#   packaging/build-package.sh SOURCE OUT VERSION DATE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$1" && pwd)
version=$3 date=$4
mkdir -p "$2"
out=$(cd "$2" && pwd)

# The Debian version is the release's plus a Debian revision (and maybe an
# epoch, or a binNMU's suffix).
debian_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
upstream=${debian_version#*:}
upstream=${upstream%-*}
if [ "$upstream" != "$version" ]; then
    echo "build-package.sh: debian/changelog is at $debian_version, whose upstream part is not" \
        "the release's $version (CMakeLists.txt)" >&2
    exit 1
fi
# Said before anything is built: debian/rules would refuse the package at
# the end, as dpkg-shlibdeps would take the C library of libc6-i386.
if ! dpkg-query -W -f='${Status}\n' libc6:i386 2>/dev/null | grep -q "ok installed"; then
    echo "build-package.sh: libc6:i386 is not installed, which the package's Depends come from:" \
        "dpkg --add-architecture i386 && apt-get update && apt-get install libc6:i386" >&2
    exit 1
fi

# A binNMU, as the build daemons prepend one (binary-only=yes, a +bN
# version), has no source of its own to build: the binaries only.
only_binaries=
case "$debian_version" in *+b[0-9]*) only_binaries=-b ;; esac
if [ "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Binary-Only)" = yes ]; then
    only_binaries=-b
fi

tree=$out/hola-cuadratica-$upstream
rm -rf "$tree" "$out"/hola-cuadratica_* "$out"/hola-cuadratica-dbgsym_*
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$here/make-release.sh" "$source" "$scratch" "$version" "$date" >/dev/null
mv "$scratch/consola-$version.tar.gz" "$out/hola-cuadratica_$upstream.orig.tar.gz"
mkdir "$tree"
tar -C "$tree" --strip-components=1 -xzf "$out/hola-cuadratica_$upstream.orig.tar.gz"
"$here/copy-tree.sh" "$source" "$scratch/source"
mv "$scratch/source/debian" "$tree/debian"
# The .debian tarball keeps the modes: the same whatever the umask of the clone.
chmod -R go-w "$tree"
# And every file the changelog's time, which dpkg only lowers newer times
# to: the same bytes whenever the tree was checked out.
find "$tree" -exec touch -h -d "@$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Timestamp)" {} +

cd "$tree"
if [ "$(dpkg --print-architecture)" = i386 ]; then
    dpkg-buildpackage -us -uc $only_binaries
else
    # On amd64, Debian's cross build for i386, with its cross compilers or
    # with g++-multilib (debian/rules says how).  The i386 programs run
    # here, so the build-time tests do too.
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }crossbuildcanrunhostbinaries" \
        dpkg-buildpackage -us -uc --host-arch=i386 $only_binaries
fi
