#!/bin/sh
# Builds the i386 Debian package from a build folder with Debian's own tools:
# cmake --install stages the files, dpkg-shlibdeps reads Depends from what
# the binaries import, dpkg-gencontrol writes the control file (and
# Installed-Size), md5sum the checksums, dpkg-deb writes the archive.
#   packaging/build-deb.sh BUILD_DIR [EPOCH]
# The package's timestamps are SOURCE_DATE_EPOCH from the environment, else
# EPOCH, else the build time.  The package lands in BUILD_DIR.
set -eu
packaging=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-${2:-}}"
[ -n "$SOURCE_DATE_EPOCH" ] || unset SOURCE_DATE_EPOCH
# The modes of every staged file and folder, whatever the caller's umask.
umask 022

# dpkg-shlibdeps reads Depends from the package that owns the libc.so.6 the
# binaries would load.  Without libc6:i386 it finds /usr/lib32/libc.so.6 of
# the amd64 package libc6-i386, which no i386 system has.
if ! dpkg-query -W -f='${Status}\n' libc6:i386 2>/dev/null | grep -q "install ok installed" ||
    ! command -v file >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "build-deb.sh: the package needs libc6:i386, file and dpkg-dev installed:" \
        "sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
        "sudo apt-get install libc6:i386 file dpkg-dev (./dev.sh install does this)" >&2
    exit 1
fi

work=$build/deb
package=$work/debian/hola-cuadratica
rm -rf "$work"
mkdir -p "$work/debian"
cp "$packaging/control" "$packaging/changelog" "$work/debian/"
DESTDIR=$package cmake --install "$build" --prefix /usr --strip >/dev/null
install -D -m 0644 "$packaging/lintian-overrides" "$package/usr/share/lintian/overrides/hola-cuadratica"

mkdir "$package/DEBIAN"  # where dpkg-shlibdeps finds the package's root
cd "$work"
# The package is for i386 whatever the machine that builds it.
export DEB_HOST_ARCH=i386
dpkg-shlibdeps -Tdebian/substvars debian/hola-cuadratica/usr/bin/hello debian/hola-cuadratica/usr/bin/quadratic
if grep -q libc6-i386 debian/substvars; then
    echo "build-deb.sh: Depends would name libc6-i386, which no i386 system has" >&2
    exit 1
fi
# Installed-Size counts the package's files alone, not its DEBIAN folder.
rmdir "$package/DEBIAN"
dpkg-gencontrol -phola-cuadratica -Pdebian/hola-cuadratica -Tdebian/substvars -Ocontrol
install -D -m 0644 control "$package/DEBIAN/control"
# What dh_md5sums writes, in a fixed order.
(cd "$package" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$package/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$package" "$build" >/dev/null
