#!/bin/sh
# Fetches the i386 C libraries of Debian 11 (glibc 2.31), 12 (2.36) and 13
# (2.41) from Debian's archive, for the tests that run the programs on them,
# and unpacks each into DEST/<suite>.  All three, whichever release the
# system is: the tests then run the same on every build host.
#   tests/programs/fetch_c_libraries.sh DEST
# apt runs with a configuration of its own, kept in DEST/apt: its own
# sources list (the archive the system's apt uses), its own lists and cache,
# signatures checked against Debian's archive keyring, Packages indexes only.
# The system's apt configuration and sources are not changed; only the
# archive they name is read from them (tests/debian_archive.sh).
set -eu
dest=$1
suites="bullseye bookworm trixie"

missing=""
for suite in $suites; do
    [ -e "$dest/$suite/.complete" ] || missing="$missing $suite"
done
[ -n "$missing" ] || exit 0

archive=$("$(dirname "$0")/../debian_archive.sh")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

mkdir -p "$dest"
apt=$(cd "$dest" && pwd)/apt
rm -rf "$apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/empty" "$apt/debs"
: > "$apt/status"
for suite in $suites; do
    echo "deb [arch=i386 signed-by=$keyring] $archive $suite main"
done > "$apt/sources.list"
# Dir::Etc::Parts empty: no apt.conf.d, so no Contents or Translation
# indexes that some other tool (apt-file) asks for.
cat > "$apt/apt.conf" <<CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/empty";
Dir::Etc::Parts "$apt/empty";
Dir::Etc::Preferences "$apt/empty/preferences";
Dir::Etc::PreferencesParts "$apt/empty";
Dir::Etc::Trusted "$apt/empty/trusted.gpg";
Dir::Etc::TrustedParts "$apt/empty";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
APT::Architecture "i386";
APT::Architectures { "i386"; };
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
CONF

APT_CONFIG=$apt/apt.conf apt-get -q update
for suite in $missing; do
    rm -rf "$apt/debs"/* "$dest/$suite"
    (cd "$apt/debs" && APT_CONFIG=$apt/apt.conf apt-get -q download "libc6/$suite")
    dpkg-deb -x "$apt/debs"/libc6_*.deb "$dest/$suite"
    touch "$dest/$suite/.complete"
done
