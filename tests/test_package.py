"""The Debian package: built twice from two clones in different folders, the
same bytes; lintian finds no error and no warning; the files and relations
are the ones meant.  What is packaged is the last commit of the repository."""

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


def build_package(folder):
    subprocess.run(["git", "clone", "--quiet", "--no-local", str(SOURCE), str(folder)], check=True)
    env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
    subprocess.run(["cmake", "--workflow", "--preset", "package"], cwd=folder, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    (package,) = (folder / "build-package").glob("*.deb")
    return package


@unittest.skipUnless((SOURCE / ".git").exists(), "not a git checkout: nothing to clone")
class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="package-"))
        cls.first = build_package(cls.scratch / "a")
        cls.second = build_package(cls.scratch / "a-second-and-longer-folder")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_reproducible(self):
        self.assertEqual(self.first.read_bytes(), self.second.read_bytes())

    def test_contents_and_relations(self):
        listing = subprocess.run(["dpkg-deb", "--contents", str(self.first)], check=True,
                                 capture_output=True, text=True).stdout
        files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
        self.assertEqual(files, EXPECTED_FILES)
        field = lambda name: subprocess.run(["dpkg-deb", "--field", str(self.first), name], check=True,
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual(field("Package"), "hola-cuadratica")
        self.assertEqual(field("Architecture"), "i386")
        # Debian's hello and hello-traditional own /usr/bin/hello and hello(1).
        self.assertEqual(field("Conflicts"), "hello, hello-traditional")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", str(self.first)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
