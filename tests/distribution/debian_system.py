"""Minimal Debian systems made with debootstrap, for the tests that build or
install on one: where the archive is, and how to take a system away again."""

import shutil
import subprocess
from pathlib import Path

from harness import command, require_root

TESTS = Path(__file__).resolve().parent.parent
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def archive():
    """The Debian archive the system's apt uses."""
    return command([TESTS / "debian_archive.sh"], check=True, capture_output=True,
                          text=True, timeout=1200).stdout.strip()


def debootstrap(suite, root, cache, *options, network=False):
    """A fresh minimal system of suite in root; downloads are kept in cache,
    which one debootstrap at a time uses (flock): two at once take each
    other's half-downloaded packages.  With network, the system resolves
    names as this machine does, for an apt run inside it.  Without root it
    fails: a skipped test would read as a passed one."""
    require_root("a Debian system of its own, for debootstrap and chroot")
    remove_system(root)
    cache.mkdir(parents=True, exist_ok=True)
    command(["flock", str(cache) + ".lock", "debootstrap", "--variant=minbase", *options, f"--keyring={KEYRING}",
                    f"--cache-dir={cache}", suite, str(root), archive()],
                   check=True, stdout=subprocess.DEVNULL, timeout=1200)
    if network:
        shutil.copy("/etc/resolv.conf", root / "etc/resolv.conf")


def mounts_under(root):
    """Mount points at or below root, from this process's mount table."""
    prefix = str(root.resolve())
    points = []
    for line in Path("/proc/self/mountinfo").read_text().splitlines():
        point = line.split()[4].replace("\\040", " ")
        if point == prefix or point.startswith(prefix + "/"):
            points.append(point)
    return points


def remove_system(root):
    """Removes root, but never through a mount: /proc or /dev of the host."""
    for point in sorted(mounts_under(root), reverse=True):
        command(["umount", "--lazy", point], check=False, timeout=60)
    if mounts_under(root):
        raise AssertionError(f"still mounted under {root}: {mounts_under(root)}")
    shutil.rmtree(root, ignore_errors=True)


# lintian at its most pedantic, but for what no one source can satisfy on
# every release: debian/control names the current stable's (Debian 13's)
# Standards-Version, which Debian 12's lintian does not know (a warning
# there), and which a later lintian calls out of date (info); and Debian
# testing's, the next
# release's, calls compat 13 old and the Priority and Rules-Requires-Root
# fields redundant (pedantic), where Debian 12 and 13 have compat 13 as
# their newest stable one and want both fields; it also wants debian/watch
# in version 5 (info), which Debian 12's uscan cannot read.
SUPPRESSED_TAGS = ["newer-standards-version", "out-of-date-standards-version", "package-uses-old-debhelper-compat-version",
                   "redundant-priority-optional-field", "redundant-rules-requires-root-no-field",
                   "older-debian-watch-file-standard"]


def lintian_options(known_tags):
    """lintian's options, given the tags that lintian knows (lintian-explain-tags
    --list-tags): a tag it does not know is an error to suppress."""
    suppressed = [tag for tag in SUPPRESSED_TAGS if tag in known_tags]
    return ["--pedantic", "--display-info"] + (["--suppress-tags=" + ",".join(suppressed)] if suppressed else [])


def contents(package):
    """dpkg-deb's listing of the binary package at the path package, a line
    for each file."""
    return command(["dpkg-deb", "--contents", str(package)], check=True, capture_output=True, text=True,
                   timeout=60).stdout.splitlines()


def files_of(package):
    """The paths the binary package holds, sorted, as ./usr/..."""
    return sorted(line.split()[-1] for line in contents(package))


def greeting_program(package):
    """The name the binary package gives the greeting program: the program
    in /usr/bin that is not quadratic."""
    programs = [path.rsplit("/", 1)[1] for path in files_of(package)
                if path.startswith("./usr/bin/") and not path.endswith("/")]
    greeting = [name for name in programs if name != "quadratic"]
    if len(programs) != 2 or len(greeting) != 1:
        raise AssertionError(f"{package}: /usr/bin holds {programs}, not quadratic and the greeting program")
    return greeting[0]


def field(package, name):
    """The control field name of the binary package at the path package."""
    return command(["dpkg-deb", "--field", str(package), name], check=True, capture_output=True, text=True,
                   timeout=60).stdout.strip()


# The environment of a command in a system: small and fixed, whatever the
# test's own.
SYSTEM_ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LANG": "C.UTF-8",
                      "DEBIAN_FRONTEND": "noninteractive"}


# A chroot in a mount namespace of its own, with the system's /proc, /sys
# and /dev mounted there: nothing stays mounted when it ends, and nothing it
# mounts or unmounts reaches this machine's own tree.  The system is bound
# onto itself first, so that its / is a mount point, as a real system's is:
# an `unshare --mount` inside needs one.
MOUNTED_CHROOT = ('root=$1; shift; mount --bind "$root" "$root" && mount -t proc proc "$root/proc" && '
                  'mount -t sysfs sysfs "$root/sys" && mount --rbind /dev "$root/dev" && '
                  'exec chroot "$root" "$@"')


def inside(root, *argv, stdin=b"", cwd="/", timeout=1200, mounted=False, personality=(), **environment):
    """Runs argv in the system at root, in cwd there, with the system's
    environment and the variables given; mounted, with the system's /proc,
    /sys and /dev (MOUNTED_CHROOT); under personality, a setarch command
    line."""
    env = {**SYSTEM_ENVIRONMENT, **environment}
    entry = (["unshare", "--mount", "--propagation", "private", "sh", "-c", MOUNTED_CHROOT, "sh", str(root)]
             if mounted else ["chroot", str(root)])
    return command([*personality, *entry, "env", "-i", *[f"{k}={v}" for k, v in env.items()],
                    "sh", "-c", 'cd "$0" && exec "$@"', cwd, *argv],
                   input=stdin, capture_output=True, timeout=timeout)


def checked(result):
    """result, a command run in a system, if it succeeded; else a failure
    that shows the end of what it printed."""
    if result.returncode != 0:
        raise AssertionError((result.stdout + result.stderr).decode(errors="replace")[-4000:])
    return result


def unpack_source(root, package, folder="/build"):
    """Copies the source package built beside package (its .dsc and
    tarballs) into folder of the system at root and unpacks it there as
    folder/source; the .dsc."""
    (dsc,) = package.parent.glob("hola-cuadratica_*.dsc")
    there = root / folder.lstrip("/")
    there.mkdir()
    for source in [dsc, *package.parent.glob("hola-cuadratica_*.tar.*")]:
        shutil.copy(source, there)
    checked(inside(root, "dpkg-source", "-x", dsc.name, "source", cwd=folder))
    return dsc
