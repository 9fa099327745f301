#!/bin/sh
# Sets up a Debian 12 or 13 machine (or testing, amd64) for this project,
# builds it, and runs it or tests it.
#   ./dev.sh run       install what building needs, build both programs, start quadratic
#   ./dev.sh test      install what the tests need too, build, run the default tests
#   ./dev.sh install   only install what the tests need (as CI does)
set -eu
cd "$(dirname "$0")"

# Debian packages that building and running the programs needs.
BUILD_PACKAGES="cmake ninja-build g++-multilib"
# What the tests, the benchmark and the other workflows need besides; ":i386"
# ones come from the i386 architecture, which is added when missing.
# libc6:i386 is what dpkg-shlibdeps reads the package's Depends from.  Only
# names that both releases have: clang and libclang-rt-dev are whichever
# version the release ships.
TEST_PACKAGES="binutils python3 git file libc6:i386 libbenchmark-dev:i386
    valgrind libc6-dbg:i386 tmux qemu-user qemu-system-x86 python3-pexpect e2fsprogs
    clang libclang-rt-dev
    mandoc groff-base man-db lintian dpkg-dev build-essential debhelper debootstrap gappa devscripts strace
    piuparts blhc autopkgtest mmdebstrap uidmap arch-test"
# On amd64 the package is built for i386 with g++-multilib, and debhelper
# strips and reads it with the i386 binutils.
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    TEST_PACKAGES="$TEST_PACKAGES binutils-i686-linux-gnu"
fi

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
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
    *:i386*)
        if [ "$(dpkg --print-architecture)" != i386 ] &&
            ! dpkg --print-foreign-architectures | grep -qx i386; then
            as_root dpkg --add-architecture i386
        fi
        ;;
    esac
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

case "${1:-}" in
run)
    install_missing $BUILD_PACKAGES
    cmake --preset default
    cmake --build --preset default --target hello quadratic
    exec build/quadratic/quadratic
    ;;
test)
    install_missing $BUILD_PACKAGES $TEST_PACKAGES
    cmake --preset default
    cmake --build --preset default
    exec ctest --preset default
    ;;
install)
    install_missing $BUILD_PACKAGES $TEST_PACKAGES
    ;;
*)
    echo "usage: ./dev.sh run | test | install" >&2
    exit 2
    ;;
esac
