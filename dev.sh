#!/bin/sh
# Sets up a Debian 12 or 13 machine (or testing, amd64) for this project,
# builds it, and runs it or tests it.
#   ./dev.sh run       install what building needs, build both programs, start quadratic
#   ./dev.sh test      install what the tests need too, build, run the default tests
#   ./dev.sh tools     install what a plain CMake build and its tests need
#   ./dev.sh package   install what building the Debian package needs
#   ./dev.sh install   install what every test and workflow needs (as CI does)
#   ./dev.sh packages  print each list below, a line each: its name, then its packages
# The lists are the upstream tree's, and hold in the release tarball too,
# which has no debian/: debian/control's Build-Depends and
# debian/tests/control's Depends name the same packages for Debian, and a
# test holds the two to these lists.
set -eu
cd "$(dirname "$0")"

# Building the programs: the i386 compiler of an amd64 or i386 system.
BUILD_PACKAGES="cmake ninja-build g++-multilib"
# The Debian package's build dependencies, debian/control's Build-Depends
# (libc6-dev for the i386 package it builds, as on amd64 a cross build
# takes it).
BUILD_DEPENDS="debhelper cmake libc6-dev:i386 python3 gappa"
# Building the package besides: on amd64 the i386 binutils that debhelper
# strips with, and on every builder the i386 C library, which dpkg-shlibdeps
# reads the package's Depends from, and dpkg-dev, which checks them.
PACKAGE_PACKAGES="dpkg-dev build-essential libc6:i386 $BUILD_DEPENDS"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    PACKAGE_PACKAGES="$PACKAGE_PACKAGES binutils-i686-linux-gnu"
fi
# What the tests of the installed package need, debian/tests/control's
# Depends: the tests' interpreter, a compiler for the faulty-write preload,
# and the tools the tests call.
INSTALLED_TEST_PACKAGES="python3 g++ tmux strace valgrind qemu-user binutils groff-base mandoc"
# A plain CMake build and its tests, which need neither root nor downloads:
# make, the generator CMake picks unless told, the installed tests' tools,
# the rounding proof (gappa), and on amd64 valgrind's symbols of the i386 C
# library, without which it cannot start an i386 program.
PLAIN_PACKAGES="make $INSTALLED_TEST_PACKAGES gappa"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    PLAIN_PACKAGES="$PLAIN_PACKAGES libc6-dbg:i386"
fi
# The build-time tests and workflows besides: the benchmarks
# (libbenchmark-dev), valgrind's symbols (libc6-dbg), the fuzz workflow
# (clang, libclang-rt-dev: whichever version the release ships), the
# rounding proof (gappa), the machines (qemu-system-x86, python3-pexpect,
# e2fsprogs), the systems (debootstrap, piuparts, blhc, autopkgtest,
# mmdebstrap, uidmap, arch-test), the package's checks (lintian), the
# release rehearsal's clone and the copies of the tree (git), the coverage
# report (gcovr), the solvers the benchmark sets the roots against
# (libgsl-dev, libboost-dev).  ":i386" ones come from the
# i386 architecture, which is added when missing.
TEST_PACKAGES="git libbenchmark-dev:i386 libc6-dbg:i386 clang libclang-rt-dev gappa libgsl-dev:i386 libboost-dev
    qemu-system-x86 python3-pexpect e2fsprogs
    debootstrap piuparts blhc autopkgtest mmdebstrap uidmap arch-test lintian gcovr"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

add_i386() {
    if [ "$(dpkg --print-architecture)" != i386 ] &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
}

install_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -n "$missing" ] || return 0
    case "$missing" in
    *:i386*) add_i386 ;;
    esac
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# debian/control's compat 14 needs debhelper 13.23 or later, which Debian 12
# has in bookworm-backports only: there debhelper, and nothing else, comes
# from it, from the archive the system's apt already uses.
backported_debhelper() {
    . /etc/os-release
    [ "${VERSION_CODENAME:-}" = bookworm ] || return 0
    if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' debhelper 2>/dev/null)" ge 13.23~; then
        return 0
    fi
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
        "$(tests/debian_archive.sh)" /usr/share/keyrings/debian-archive-keyring.gpg |
        as_root tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
    printf 'Package: debhelper libdebhelper-perl\nPin: release n=bookworm-backports\nPin-Priority: 500\n' |
        as_root tee /etc/apt/preferences.d/debhelper-from-backports >/dev/null
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debhelper
}

case "${1:-}" in
run)
    install_missing $BUILD_PACKAGES
    cmake --preset default
    cmake --build --preset default --target hello quadratic
    exec build/quadratic/quadratic
    ;;
test)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES $INSTALLED_TEST_PACKAGES $TEST_PACKAGES
    backported_debhelper
    cmake --preset default
    cmake --build --preset default
    exec ctest --preset default
    ;;
package)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES
    backported_debhelper
    ;;
tools)
    install_missing $BUILD_PACKAGES $PLAIN_PACKAGES
    ;;
install)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES $INSTALLED_TEST_PACKAGES $TEST_PACKAGES
    backported_debhelper
    ;;
packages)
    for list in BUILD_PACKAGES BUILD_DEPENDS PACKAGE_PACKAGES INSTALLED_TEST_PACKAGES PLAIN_PACKAGES TEST_PACKAGES; do
        eval "echo $list \$$list"
    done
    ;;
*)
    echo "usage: ./dev.sh run | test | tools | package | install | packages" >&2
    exit 2
    ;;
esac
