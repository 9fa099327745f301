"""The Debian package: built twice from two clones in different folders and
under different umasks, the same bytes and the standard modes; lintian finds
no error and no warning; the files and relations are the ones meant.  What is
packaged is the last commit of the repository."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ["SOURCE_DIR"])
EXPECTED_FILES = {
    "./usr/bin/hello", "./usr/bin/quadratic",
    "./usr/share/man/man1/hello.1.gz", "./usr/share/man/man1/quadratic.1.gz",
    "./usr/share/man/es/man1/hello.1.gz", "./usr/share/man/es/man1/quadratic.1.gz",
    "./usr/share/doc/hola-cuadratica/changelog.gz", "./usr/share/doc/hola-cuadratica/copyright",
    "./usr/share/lintian/overrides/hola-cuadratica",
}


def build_package(folder, umask):
    """Clones and packages under umask, which the clone and the build inherit."""
    env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
    for command, cwd in [(["git", "clone", "--quiet", "--no-local", str(SOURCE), str(folder)], None),
                         (["cmake", "--workflow", "--preset", "package"], folder)]:
        subprocess.run(command, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL,
                       preexec_fn=lambda: os.umask(umask))
    (package,) = (folder / "build-package").glob("*.deb")
    return package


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
        cls.scratch = Path(tempfile.mkdtemp(prefix="package-"))
        cls.first = build_package(cls.scratch / "a", 0o022)
        cls.second = build_package(cls.scratch / "a-second-and-longer-folder", 0o002)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_reproducible(self):
        self.assertEqual(self.first.read_bytes(), self.second.read_bytes())

    def test_standard_modes_under_a_group_writable_umask(self):
        self.assertEqual(ar_members(self.second), [("debian-binary", "100644"),
                                                  ("control.tar.gz", "100644"),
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

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", str(self.first)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
