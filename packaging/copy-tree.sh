#!/bin/sh
# Copies the source tree as it is into DEST: what git tracks, with its
# uncommitted changes, or, outside a checkout (an unpacked release), the
# tree without its build folders.
#   packaging/copy-tree.sh SOURCE DEST
set -eu
source=$(cd "$1" && pwd -P)
mkdir -p "$2"
# A checkout of its own, not a copy that lies inside another checkout.
top=$(git -c safe.directory="$source" -C "$source" rev-parse --show-toplevel 2>/dev/null || :)
if [ "$top" = "$source" ]; then
    # A tracked file deleted in the working tree is left out, as it is gone.
    git -c safe.directory="$source" -C "$source" ls-files -z --cached |
        (cd "$source" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done; :' sh) |
        (cd "$source" && xargs -0 tar --no-recursion -cf -) | tar -C "$2" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$2" -xf -
fi
