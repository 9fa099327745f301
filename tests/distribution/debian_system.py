"""Minimal Debian systems made with debootstrap, for the tests that build or
install on one: where the archive is, and how to take a system away again."""

import shutil
import subprocess
from pathlib import Path

from harness import command, require, require_root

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
    # A system thrown away after the test: dpkg need not sync each file it
    # unpacks, as sbuild's and mmdebstrap's systems do not.
    (root / "etc/dpkg/dpkg.cfg.d/unsafe-io").write_text("force-unsafe-io\n")
    if network:
        shutil.copy("/etc/resolv.conf", root / "etc/resolv.conf")
    if suite == "testing":
        # The archive this machine reaches may be a snapshot, whose testing
        # Release is past its Valid-Until date; apt would refuse it.
        # Only in this throwaway system: stable releases carry no such date.
        (root / "etc/apt/apt.conf.d/99snapshot").write_text('Acquire::Check-Valid-Until "false";\n')


def backported_debhelper(root):
    """Debian 12's apt in root given bookworm-backports for debhelper and
    nothing else, as dev.sh gives it: debian/control's compat 14 needs a
    debhelper that Debian 12 has there only."""
    (root / "etc/apt/sources.list.d/bookworm-backports.sources").write_text(
        f"Types: deb\nURIs: {archive()}\nSuites: bookworm-backports\nComponents: main\nSigned-By: {KEYRING}\n")
    (root / "etc/apt/preferences.d/debhelper-from-backports").write_text(
        "Package: debhelper libdebhelper-perl\nPin: release n=bookworm-backports\nPin-Priority: 500\n")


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


# lintian at its most pedantic, but for what the source, made for Debian
# unstable, cannot meet in the lintian of an older release, by that
# release's VERSION_ID (/etc/os-release; testing and unstable have none and
# suppress nothing).  Debian 12's and 13's lintian know neither debhelper's
# X-DH-Compat field, so they take the compat level for 1, look for
# debian/compat and find the field's spelling odd, nor the Standards-Version
# of their successor, nor a version 5 debian/watch, nor the two tags the
# source's override names (unstable's lintian calls the fields that Debian
# 12's dpkg needs redundant): they call those tags alien, and the two
# overrides duplicates of one another.
OLDER_LINTIAN = ["debhelper-compat-file-is-missing", "package-uses-deprecated-debhelper-compat-version", "cute-field",
                 "newer-standards-version", "missing-debian-watch-file-standard", "alien-tag",
                 "duplicate-override-context"]
SUPPRESSED_TAGS = {"12": OLDER_LINTIAN, "13": OLDER_LINTIAN}


def release_of(root=Path("/")):
    """The Debian release of the system at root: VERSION_ID of its
    os-release ("12"), or "" for testing and unstable."""
    text = (root / "etc/os-release").read_text()
    return next((line.split("=", 1)[1].strip('"') for line in text.splitlines()
                 if line.startswith("VERSION_ID=")), "")


def lintian_options(known_tags, release):
    """lintian's options, given the tags that lintian knows (lintian-explain-tags
    --list-tags) and the release it is of (release_of): a tag it does not
    know is an error to suppress."""
    suppressed = [tag for tag in SUPPRESSED_TAGS.get(release, []) if tag in known_tags]
    return ["--pedantic", "--display-info"] + (["--suppress-tags=" + ",".join(suppressed)] if suppressed else [])


def host_lintian():
    """This machine's lintian, with lintian_options for its tags and its
    release: the command line to give a .changes to."""
    lintian = require("lintian", "lintian")
    known = command(["lintian-explain-tags", "--list-tags"], check=True, capture_output=True, text=True,
                    timeout=120).stdout.split()
    return [lintian, *lintian_options(known, release_of())]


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
