"""The source package built by Debian's standard cross build, as a porter or
a build daemon builds i386 on amd64: a fresh minimal amd64 Debian 12 with
the i386 architecture and crossbuild-essential-i386, `apt-get build-dep -a
i386` of the source and `dpkg-buildpackage -a i386`, with the check of the
Build-Depends.  The package must depend on libc6, and its programs must be
the workflow's package's (the build tree's): the same imports and hash
tables, and the same table of runs byte for byte.  Not the same .text: the
cross compilers link start files of their own build (libgcc's crtbeginS.o
among them), whose different sizes shift every address after them.

Run as root, as   PACKAGE=x.deb WORK_DIR=dir test_cross_build.py
(the .dsc and the source tarballs beside PACKAGE)."""

import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from debian_system import debootstrap, inside, remove_system  # noqa: E402
from elf import hash_tables, imports  # noqa: E402
from harness import command  # noqa: E402

PACKAGE = Path(os.environ["PACKAGE"])
WORK = Path(os.environ["WORK_DIR"])
ROOT = WORK / "bookworm-amd64-cross"
BUILD = "/build"
RUN_TABLE = TESTS / "run_table.sh"


def checked(result):
    if result.returncode != 0:
        raise AssertionError((result.stdout + result.stderr).decode(errors="replace")[-4000:])
    return result


class CrossBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise AssertionError("the systems workflow needs root, for debootstrap and chroot")
        (dsc,) = PACKAGE.parent.glob("hola-cuadratica_*.dsc")
        debootstrap("bookworm", ROOT, WORK / "cache-bookworm-amd64", "--arch=amd64")
        shutil.copy("/etc/resolv.conf", ROOT / "etc/resolv.conf")
        build = ROOT / BUILD.lstrip("/")
        build.mkdir()
        for source in [dsc, *PACKAGE.parent.glob("hola-cuadratica_*.tar.*")]:
            shutil.copy(source, build)
        checked(inside(ROOT, "dpkg", "--add-architecture", "i386"))
        checked(inside(ROOT, "apt-get", "update"))
        checked(inside(ROOT, "apt-get", "install", "-y", "--no-install-recommends",
                       "crossbuild-essential-i386", "dpkg-dev", timeout=1800))
        checked(inside(ROOT, "dpkg-source", "-x", dsc.name, "source", cwd=BUILD))
        checked(inside(ROOT, "apt-get", "build-dep", "-y", "--no-install-recommends", "-a", "i386",
                       "./source", cwd=BUILD, timeout=1800))
        cls.built = inside(ROOT, "dpkg-buildpackage", "-a", "i386", "-us", "-uc", cwd=f"{BUILD}/source",
                           timeout=1800)
        cls.log = WORK / "bookworm-cross-build.log"
        cls.log.write_bytes(cls.built.stdout + cls.built.stderr)
        # Kept beside the log, for a look after the system is gone.
        for deb in build.glob("*.deb"):
            shutil.copy(deb, WORK / f"cross-{deb.name}")

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def deb(self):
        return ROOT / BUILD.lstrip("/") / PACKAGE.name

    def test_1_builds_and_depends_on_libc6(self):
        self.assertEqual(self.built.returncode, 0, self.log.read_text(errors="replace")[-4000:])
        depends = checked(command(["dpkg-deb", "--field", str(self.deb()), "Depends"], capture_output=True))
        self.assertEqual(depends.stdout.decode().strip(), "libc6 (>= 2.0)")

    def test_2_the_same_programs_as_the_workflows_package(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, deb in (("cross", self.deb()), ("workflow", PACKAGE)):
                command(["dpkg-deb", "-x", str(deb), f"{folder}/{name}"], check=True, timeout=60)
            built = {name: [Path(folder) / name / "usr/bin" / program for program in ("hello", "quadratic")]
                     for name in ("cross", "workflow")}
            for cross, workflow in zip(built["cross"], built["workflow"]):
                with self.subTest(program=cross.name):
                    self.assertEqual(imports(cross), imports(workflow))
                    self.assertEqual(hash_tables(cross), hash_tables(workflow))
            tables = [command([str(RUN_TABLE), *map(str, built[name])], check=True, capture_output=True,
                              timeout=600).stdout for name in ("cross", "workflow")]
            self.assertEqual(tables[0], tables[1])


if __name__ == "__main__":
    unittest.main()
