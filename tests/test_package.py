"""The Debian package: built twice from two clones in different folders, on
different filesystems (the build folder's disk and a tmpfs) and under
different umasks, the same bytes and the standard modes; Installed-Size as
dpkg-gencontrol computes it; lintian finds no error and no warning; the files
and relations are the ones meant.  What is packaged is the last commit of the
repository."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

SOURCE = Path(os.environ["SOURCE_DIR"])
BINARY = Path(os.environ["BINARY_DIR"])
EXPECTED_FILES = {
    "./usr/bin/hello", "./usr/bin/quadratic",
    "./usr/share/man/man1/hello.1.gz", "./usr/share/man/man1/quadratic.1.gz",
    "./usr/share/man/es/man1/hello.1.gz", "./usr/share/man/es/man1/quadratic.1.gz",
    "./usr/share/doc/hola-cuadratica/changelog.gz", "./usr/share/doc/hola-cuadratica/copyright",
    "./usr/share/lintian/overrides/hola-cuadratica",
}


def filesystem(path):
    return subprocess.run(["stat", "-f", "-c", "%T", str(path)], check=True, capture_output=True,
                          text=True).stdout.strip()


def build_package(folder, umask, on_tmpfs=False):
    """Clones and packages under umask, which the clone and the build inherit;
    on_tmpfs: in a tmpfs mounted on folder, in a mount namespace of its own.
    The package is copied out to folder's parent."""
    env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
    folder.mkdir()
    script = ('cd "$1" && git clone --quiet --no-local "$2" . && '
              'cmake --workflow --preset package >/dev/null && cp build-package/*.deb "$3"/')
    if on_tmpfs:
        script = 'mount -t tmpfs -o mode=0755 consola "$1" && ' + script
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c", script]
    else:
        command = ["sh", "-c", script]
    out = folder.parent / (folder.name + "-package")
    out.mkdir()
    subprocess.run(command + ["sh", str(folder), str(SOURCE), str(out)], env=env, check=True,
                   preexec_fn=lambda: os.umask(umask))
    (package,) = out.glob("*.deb")
    return package


def installed_size_by_dpkg(package, scratch):
    """What dpkg-gencontrol makes Installed-Size of the package's files."""
    tree, source = scratch / "tree", scratch / "source"
    tree.mkdir(parents=True)
    subprocess.run(["dpkg-deb", "-x", str(package), str(tree)], check=True)
    (source / "debian").mkdir(parents=True)
    (source / "debian/control").write_text(
        "Source: x\nMaintainer: x <x@x.invalid>\n\n"
        "Package: hola-cuadratica\nArchitecture: any\nDescription: x\n x\n")
    (source / "debian/changelog").write_text(
        "x (1.0.0) unstable; urgency=low\n\n  * x\n\n -- x <x@x.invalid>  Thu, 01 Jan 1970 00:00:00 +0000\n")
    control = subprocess.run(["dpkg-gencontrol", "-phola-cuadratica", f"-P{tree}", "-O"], cwd=source,
                             check=True, capture_output=True, text=True).stdout
    return re.search(r"^Installed-Size: (\d+)$", control, re.M).group(1)


def contents(package):
    """dpkg-deb's listing of the package's files, a line each."""
    return subprocess.run(["dpkg-deb", "--contents", str(package)], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def ar_members(package):
    """(name, mode) of each member of an ar archive."""
    data = package.read_bytes()
    members, offset = [], 8
    while offset < len(data):
        header = data[offset:offset + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().strip().rstrip("/"), header[40:48].decode().strip()))
        offset += 60 + size + size % 2
    return members


@unittest.skipUnless((SOURCE / ".git").exists(), "not a git checkout: nothing to clone")
class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="package-", dir=BINARY))
        cls.first = build_package(cls.scratch / "a", 0o022)
        if os.geteuid() == 0:
            cls.second = build_package(cls.scratch / "a-second-and-longer-folder", 0o002, on_tmpfs=True)
        else:
            # Without root, no mount of our own: /dev/shm is a tmpfs on Debian.
            shm = Path(tempfile.mkdtemp(prefix="package-", dir="/dev/shm"))
            cls.addClassCleanup(shutil.rmtree, shm, ignore_errors=True)
            cls.second = build_package(shm / "a-second-and-longer-folder", 0o002)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_reproducible_across_folders_filesystems_and_umasks(self):
        # The build folder's disk must not be a tmpfs too, or this shows nothing.
        self.assertNotEqual(filesystem(self.scratch), "tmpfs")
        self.assertEqual(self.first.read_bytes(), self.second.read_bytes())

    def test_installed_size_as_dpkg_computes_it(self):
        field = subprocess.run(["dpkg-deb", "--field", str(self.first), "Installed-Size"], check=True,
                               capture_output=True, text=True).stdout.strip()
        self.assertEqual(field, installed_size_by_dpkg(self.first, self.scratch / "dpkg"))

    def test_standard_modes_under_a_group_writable_umask(self):
        self.assertEqual(ar_members(self.second), [("debian-binary", "100644"),
                                                  ("control.tar.xz", "100644"),
                                                  ("data.tar.xz", "100644")])
        modes = {line.split()[-1]: line.split()[0] for line in contents(self.second)}
        for path, mode in modes.items():
            expected = ("drwxr-xr-x" if path.endswith("/") else
                        "-rwxr-xr-x" if path.startswith("./usr/bin/") else "-rw-r--r--")
            self.assertEqual(mode, expected, path)

    def test_contents_and_relations(self):
        files = {line.split()[-1] for line in contents(self.first) if not line.startswith("d")}
        self.assertEqual(files, EXPECTED_FILES)
        field = lambda name: subprocess.run(["dpkg-deb", "--field", str(self.first), name], check=True,
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual(field("Package"), "hola-cuadratica")
        self.assertEqual(field("Architecture"), "i386")
        # Debian's hello and hello-traditional own /usr/bin/hello and hello(1).
        self.assertEqual(field("Conflicts"), "hello, hello-traditional")
        # Computed by dpkg-shlibdeps from what the binaries import.
        self.assertEqual(field("Depends"), "libc6 (>= 2.0)")

    def test_timestamps_from_the_last_commit_or_source_date_epoch(self):
        def dates(package):
            return {" ".join(line.split()[3:5]) for line in contents(package)}

        commit_time = int(subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"],
                                         check=True, capture_output=True, text=True).stdout)
        self.assertEqual(dates(self.first), {time.strftime("%Y-%m-%d %H:%M", time.localtime(commit_time))})
        build = self.scratch / "a/build-package"
        for old in build.glob("*.deb"):
            old.unlink()
        subprocess.run(["cmake", "--build", str(build), "--target", "deb"], check=True,
                       env={**os.environ, "SOURCE_DATE_EPOCH": "1000000000"}, capture_output=True)
        (package,) = build.glob("*.deb")
        self.assertEqual(dates(package), {time.strftime("%Y-%m-%d %H:%M", time.localtime(1000000000))})

    def test_a_copy_without_git_history_says_so(self):
        # Outside any checkout, or git would read that one's history.
        copy = Path(tempfile.mkdtemp(prefix="consola-copy-"))
        self.addCleanup(shutil.rmtree, copy, ignore_errors=True)
        archive = subprocess.run(["git", "-C", str(SOURCE), "archive", "HEAD"], check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", str(copy)], input=archive, check=True)
        env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
        result = subprocess.run(["cmake", "--preset", "package"], cwd=copy, env=env,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("No SOURCE_DATE_EPOCH, and git cannot read the last commit:",
                      " ".join(result.stderr.split()))

    def test_without_libc6_i386_it_stops_with_what_to_install(self):
        # A dpkg-query that finds no libc6:i386, as on a machine without it.
        build = self.scratch / "a/build-package"
        fake = self.scratch / "no-libc6-i386"
        fake.mkdir()
        (fake / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
        (fake / "dpkg-query").chmod(0o755)
        for old in build.glob("*.deb"):
            old.unlink()
        result = subprocess.run(["cmake", "--build", str(build), "--target", "deb"],
                                env={**os.environ, "PATH": f"{fake}:{os.environ['PATH']}"},
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("sudo apt-get install libc6:i386 file dpkg-dev", result.stdout + result.stderr)
        self.assertEqual(list(build.glob("*.deb")), [])

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian(self):
        # Not a tag, not even at its most pedantic: only the one it carries an
        # override for, which it does not show.
        result = subprocess.run(["lintian", "--pedantic", "--display-info", str(self.first)],
                                capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
