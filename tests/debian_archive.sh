#!/bin/sh
# Prints the Debian archive that the system's apt uses (the URI that serves
# Debian's own Packages indexes), or deb.debian.org when apt names none.
archive=$(apt-get indextargets --format '$(REPO_URI)' \
    'Created-By: Packages' 'Origin: Debian' 'Label: Debian' 2>/dev/null | head -n 1)
echo "${archive:-http://deb.debian.org/debian/}"
