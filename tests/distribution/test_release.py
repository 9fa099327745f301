"""The upstream release as the release workflow makes it: the same bytes
from two runs, the tracked files without debian/, SHA256SUMS true of the
tarball, NEWS opening with this release, and the tarball alone, unpacked
elsewhere, building with a plain cmake and passing its tests.

Run as   SOURCE_DIR=. BINARY_DIR=build-release VERSION=... RELEASE_DATE=... test_release.py,
with the version and date of CMakeLists.txt (ctest sets them)."""

import hashlib
import shutil
import tarfile
import tempfile
import unittest
from pathlib import Path

from harness import command, require, setting

SOURCE = Path(setting("SOURCE_DIR"))
BINARY = Path(setting("BINARY_DIR"))
VERSION = setting("VERSION")
DATE = setting("RELEASE_DATE")
NAME = f"consola-{VERSION}"


def make_release(out):
    result = command([str(SOURCE / "packaging/make-release.sh"), str(SOURCE), str(out), VERSION, DATE],
                     capture_output=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"make-release.sh failed:\n{result.stderr.decode(errors='replace')}")
    return out / f"{NAME}.tar.gz"


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require("git", "git")
        cls.scratch = Path(tempfile.mkdtemp(prefix="release-", dir=BINARY))
        cls.tarball = make_release(cls.scratch / "first")
        cls.again = make_release(cls.scratch / "second")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_same_bytes_every_time(self):
        self.assertEqual(self.tarball.read_bytes(), self.again.read_bytes())

    def test_the_tracked_files_without_debian(self):
        tracked = command(["git", "-c", f"safe.directory={SOURCE}", "-C", str(SOURCE), "ls-files"],
                          capture_output=True, check=True).stdout.decode().split()
        expected = {f"{NAME}/{path}" for path in tracked
                    if not path.startswith("debian/") and (SOURCE / path).exists()}
        with tarfile.open(self.tarball) as archive:
            members = archive.getmembers()
        self.assertEqual({m.name for m in members if m.isfile()}, expected)
        for member in members:
            with self.subTest(member=member.name):
                self.assertEqual((member.uid, member.gid), (0, 0))
                self.assertEqual(member.mode & 0o022, 0)

    def test_sha256sums_holds(self):
        listed = (self.tarball.parent / "SHA256SUMS").read_text().split()
        self.assertEqual(listed, [hashlib.sha256(self.tarball.read_bytes()).hexdigest(), self.tarball.name])

    def test_news_opens_with_this_release(self):
        self.assertEqual((SOURCE / "NEWS").read_text().splitlines()[0], f"consola {VERSION} ({DATE})")

    def test_the_tarball_alone_builds_and_passes_its_tests(self):
        with tempfile.TemporaryDirectory(dir=BINARY) as folder:
            with tarfile.open(self.tarball) as archive:
                archive.extractall(folder)
            tree = Path(folder) / NAME
            self.assertFalse((tree / "debian").exists())
            for step in (["cmake", "-B", "build"], ["cmake", "--build", "build", "-j4"],
                         ["ctest", "--test-dir", "build", "-j4", "--output-on-failure"]):
                result = command(step, cwd=tree, capture_output=True, timeout=1800)
                self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(
                    errors="replace")[-4000:])
            # The pages carry the release's version and date.
            page = (tree / "build/man/quadratic.1").read_text()
            self.assertEqual(page.splitlines()[0], f'.TH QUADRATIC 1 {DATE} "consola {VERSION}" "User Commands"')


if __name__ == "__main__":
    unittest.main()
