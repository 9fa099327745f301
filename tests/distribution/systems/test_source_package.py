"""The source package built where Debian builds it: a fresh minimal i386
system (debootstrap --variant=minbase) given only build-essential and the
Build-Depends, as sbuild builds; there dpkg-buildpackage must build it, the
.deb must hold the files of the workflow's, that release's lintian must be
silent on the .changes, and blhc on the build log, but for the flag the
rules turn off.  Then the package built from the same source with a lower
version, upgraded to the workflow's, must leave the new files and nothing
of the old.

Run as root, as   SUITE=bookworm PACKAGE=x.deb WORK_DIR=dir test_source_package.py
(the .dsc and the source tarball beside PACKAGE)."""

import shutil
import sys
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from debian_system import (backported_debhelper, checked, debootstrap, field, files_of, lintian_options,  # noqa: E402
                           release_of, remove_system, unpack_source)
from debian_system import inside as inside_system  # noqa: E402
from harness import command, require, setting  # noqa: E402

SUITE = setting("SUITE")
PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))
ROOT = WORK / f"{SUITE}-build"
BUILD = "/build"  # where the source is unpacked in the system


def inside(*argv, **how):
    """Runs argv in the system (debian_system.inside)."""
    return inside_system(ROOT, *argv, **how)


class SourcePackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debootstrap(SUITE, ROOT, WORK / f"cache-{SUITE}", "--arch=i386", "--include=build-essential", network=True)
        if SUITE == "bookworm":
            backported_debhelper(ROOT)
        cls.dsc = unpack_source(ROOT, PACKAGE, BUILD)
        checked(inside("apt-get", "update"))
        checked(inside("apt-get", "build-dep", "-y", "--no-install-recommends", "./source", cwd=BUILD))
        cls.built = inside("dpkg-buildpackage", "-us", "-uc", cwd=f"{BUILD}/source")
        cls.log = WORK / f"{SUITE}-build.log"
        cls.log.write_bytes(cls.built.stdout + cls.built.stderr)

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def built_deb(self):
        return ROOT / BUILD.lstrip("/") / PACKAGE.name

    def test_1_builds_with_build_essential_and_its_build_depends(self):
        self.assertEqual(self.built.returncode, 0, self.log.read_text(errors="replace")[-4000:])
        self.assertEqual(files_of(self.built_deb()), files_of(PACKAGE))
        outputs = sorted(path.name for path in (ROOT / BUILD.lstrip("/")).iterdir())
        self.assertTrue(any(name.startswith("hola-cuadratica-dbgsym_") for name in outputs), outputs)
        self.assertTrue(any(name.endswith(".buildinfo") for name in outputs), outputs)

    def test_2_lintian_of_the_release_is_silent(self):
        checked(inside("apt-get", "install", "-y", "--no-install-recommends", "lintian"))
        (changes,) = (ROOT / BUILD.lstrip("/")).glob("hola-cuadratica_*_i386.changes")
        known = checked(inside("lintian-explain-tags", "--list-tags")).stdout.decode().split()
        result = inside("lintian", *lintian_options(known, release_of(ROOT)), changes.name, cwd=BUILD)
        self.assertEqual((result.returncode, result.stdout.decode()), (0, ""), result.stderr.decode())

    def test_3_blhc_finds_no_lost_flag(self):
        # _FORTIFY_SOURCE is turned off on purpose: debian/rules says why.
        blhc = require("blhc", "blhc")
        # --debian, as Debian's package pipeline runs it.
        result = command([blhc, "--debian", "--ignore-flag", "-D_FORTIFY_SOURCE=2", str(self.log)],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_4_clean_puts_the_tree_back_and_builds_again_alike(self):
        first = self.built_deb().read_bytes()
        checked(inside("dpkg-buildpackage", "-T", "clean", cwd=f"{BUILD}/source"))
        checked(inside("dpkg-source", "-x", self.dsc.name, "unpacked", cwd=BUILD))
        difference = inside("diff", "-r", "--no-dereference", "unpacked", "source", cwd=BUILD)
        self.assertEqual((difference.returncode, difference.stdout.decode()), (0, ""))
        # Without the build-time tests, which the first build ran: their
        # running must leave nothing in what is packaged.
        for options in (["-us", "-uc"], ["-B"]):
            with self.subTest(build=" ".join(options)):
                checked(inside("dpkg-buildpackage", *options, cwd=f"{BUILD}/source", DEB_BUILD_OPTIONS="nocheck"))
                self.assertEqual(self.built_deb().read_bytes(), first)

    def test_5_an_upgrade_leaves_the_new_files_and_nothing_of_the_old(self):
        # The same source as version 0.9-1, then the workflow's package over it
        # (the last test: it changes the unpacked source).
        checked(inside("sh", "-c", "sed -i '1s/(.*)/(0.9-1)/' debian/changelog && "
                       "dpkg-buildpackage -us -uc -b", cwd=f"{BUILD}/source", DEB_BUILD_OPTIONS="nocheck"))
        (old,) = (ROOT / BUILD.lstrip("/")).glob("hola-cuadratica_0.9-1_i386.deb")
        shutil.copy(PACKAGE, ROOT / "tmp" / PACKAGE.name)
        checked(inside("dpkg", "-i", f"{BUILD}/{old.name}"))
        checked(inside("dpkg", "-i", f"/tmp/{PACKAGE.name}"))
        listed = checked(inside("dpkg-query", "-W", "-f=${Version}", "hola-cuadratica")).stdout
        self.assertEqual(listed.decode(), field(PACKAGE, "Version"))
        unpacked = WORK / f"{SUITE}-unpacked"
        shutil.rmtree(unpacked, ignore_errors=True)
        command(["dpkg-deb", "-x", str(PACKAGE), str(unpacked)], check=True, timeout=60)
        installed = checked(inside("dpkg-query", "-L", "hola-cuadratica")).stdout.decode().split()
        expected = ["/" + path.lstrip("./").rstrip("/") for path in files_of(PACKAGE) if path != "./"]
        self.assertEqual(sorted(path.rstrip("/") for path in installed if path != "/."), sorted(expected))
        for path in expected:
            here, there = unpacked / path.lstrip("/"), ROOT / path.lstrip("/")
            if here.is_file():
                self.assertEqual(there.read_bytes(), here.read_bytes(), path)
        checked(inside("dpkg", "--purge", "hola-cuadratica"))
        for path in expected:
            if (unpacked / path.lstrip("/")).is_file():
                self.assertFalse((ROOT / path.lstrip("/")).exists(), path)


if __name__ == "__main__":
    unittest.main()
