#!/bin/sh
# Sets up a Debian 12 machine for this project, builds it, and runs it or tests it.
#   ./dev.sh run       install what is missing, build, start quadratic
#   ./dev.sh test      install what is missing, build, run every test
#   ./dev.sh install   only install what is missing
set -eu
cd "$(dirname "$0")"

# Debian packages the build and the tests need; ":i386" ones come from the
# i386 architecture, which is added when missing.
PACKAGES="cmake ninja-build g++-multilib binutils python3 libbenchmark-dev:i386
    valgrind libc6-dbg:i386 tmux qemu-user clang libclang-rt-14-dev
    git mandoc groff-base lintian"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    missing=""
    for package in $PACKAGES; do
        if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -n "$missing" ] || return 0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

build() {
    cmake --preset default
    cmake --build --preset default
}

case "${1:-}" in
run)
    install_missing
    build
    exec build/quadratic/quadratic
    ;;
test)
    install_missing
    build
    exec ctest --preset default
    ;;
install)
    install_missing
    ;;
*)
    echo "usage: ./dev.sh run | test | install" >&2
    exit 2
    ;;
esac
