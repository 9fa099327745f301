"""What a binary is, read off it with readelf and objdump."""

import re

from harness import command, require


def tool(*argv):
    return command([require(argv[0], "binutils"), *argv[1:]], check=True, capture_output=True, text=True,
                   timeout=120).stdout


def needed(path):
    """The shared libraries that path needs (its NEEDED entries), in order."""
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", tool("readelf", "-dW", path))


def imports(path):
    """Undefined dynamic symbols and the version each binds to ('' for none)."""
    found = {}
    for line in tool("objdump", "-T", path).splitlines():
        match = re.match(r"[0-9a-f]+\s.*\*UND\*\s+[0-9a-f]+\s+(?:\((\S+)\)|(\S+))?\s*(\S+)$", line)
        if match:
            found[match.group(3)] = match.group(1) or match.group(2) or ""
    return found


def hash_tables(path):
    """Which of DT_HASH and DT_GNU_HASH path carries, sorted."""
    return sorted(set(re.findall(r"\((HASH|GNU_HASH)\)", tool("readelf", "-dW", path))))
