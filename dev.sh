#!/bin/sh
# Sets up a Debian 12 or 13 machine (or testing, amd64) for this project,
# builds it, and runs it or tests it.
#   ./dev.sh run       install what building needs, build both programs, start quadratic
#   ./dev.sh test      install what the tests need too, build, run the default tests
#   ./dev.sh package   install what building the Debian package needs
#   ./dev.sh install   install what every test and workflow needs (as CI does)
# Each list has one home: the package's Build-Depends are debian/control's,
# what the tests of the installed package need is debian/tests/control's;
# only what neither names is listed here.
set -eu
cd "$(dirname "$0")"

# Building the programs: the i386 compiler of an amd64 or i386 system.
BUILD_PACKAGES="cmake ninja-build g++-multilib"
# Building the package besides debian/control's Build-Depends: on amd64 the
# i386 binutils that debhelper strips with, and on every builder the i386 C
# library, which dpkg-shlibdeps reads the package's Depends from (the
# Build-Depends' libc6-dev brings it too), and dpkg-dev, which checks them.
PACKAGE_PACKAGES="dpkg-dev build-essential libc6:i386"
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    PACKAGE_PACKAGES="$PACKAGE_PACKAGES binutils-i686-linux-gnu"
fi
# The build-time tests and workflows besides: the benchmarks
# (libbenchmark-dev), valgrind's symbols (libc6-dbg), the fuzz workflow
# (clang, libclang-rt-dev: whichever version the release ships), the
# rounding proof (gappa), the machines (qemu-system-x86, python3-pexpect,
# e2fsprogs), the systems (debootstrap, piuparts, blhc, autopkgtest,
# mmdebstrap, uidmap, arch-test), the package's checks (lintian), the hosts'
# clones (git), the coverage report (gcovr), the solvers the benchmark sets
# the roots against (libgsl-dev, libboost-dev).  ":i386" ones come from the
# i386 architecture, which is added when missing.
TEST_PACKAGES="git libbenchmark-dev:i386 libc6-dbg:i386 clang libclang-rt-dev gappa libgsl-dev:i386 libboost-dev
    qemu-system-x86 python3-pexpect e2fsprogs
    debootstrap piuparts blhc autopkgtest mmdebstrap uidmap arch-test lintian gcovr"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# What a field of a debian/ control file lists, as package names.
field_packages() { # file field
    awk -v field="$2" '
        tolower($0) ~ "^" tolower(field) ":" { sub(/^[^:]*:/, ""); taking = 1; print; next }
        /^[^ \t]/ { taking = 0 }
        taking { print }' "$1" |
        tr ',' '\n' | sed 's/[[(<].*//; s/^[[:space:]]*//; s/[[:space:]]*$//' |
        grep -v -e '^$' -e '^@$' | tr '\n' ' '
}

add_i386() {
    if [ "$(dpkg --print-architecture)" != i386 ] &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
}

# debian/control's Build-Depends, for the i386 package (on amd64 that is a
# cross build: libc6-dev:i386, the rest for the build machine), by apt
# itself; none without debian/, as in the release tarball.
install_build_depends() {
    [ -f debian/control ] || return 0
    if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps -a i386 >/dev/null 2>&1; then
        return 0
    fi
    add_i386
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends -a i386 ./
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

installed_package_tests() {
    [ -f debian/tests/control ] || return 0
    field_packages debian/tests/control Depends
}

case "${1:-}" in
run)
    install_missing $BUILD_PACKAGES
    cmake --preset default
    cmake --build --preset default --target hello quadratic
    exec build/quadratic/quadratic
    ;;
test)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES $(installed_package_tests) $TEST_PACKAGES
    install_build_depends
    cmake --preset default
    cmake --build --preset default
    exec ctest --preset default
    ;;
package)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES
    install_build_depends
    ;;
install)
    install_missing $BUILD_PACKAGES $PACKAGE_PACKAGES $(installed_package_tests) $TEST_PACKAGES
    install_build_depends
    ;;
*)
    echo "usage: ./dev.sh run | test | package | install" >&2
    exit 2
    ;;
esac
