"""The package built where a user builds it: a fresh minimal amd64 Debian 12
given only what `./dev.sh package` installs (what the README says building
the package needs).  Its Depends must be libc6's, the i386 C library of an
i386 system, never libc6-i386's, which only amd64 systems have; and with
libc6:i386 removed, the build must stop and say so before it writes a
package.

Run as root, as   WORK_DIR=dir SOURCE_DIR=. test_amd64_builder.py"""

import shutil
import sys
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from debian_system import checked, debootstrap, field, inside, remove_system  # noqa: E402
from harness import command, setting  # noqa: E402

SOURCE = Path(setting("SOURCE_DIR"))
WORK = Path(setting("WORK_DIR"))
ROOT = WORK / "bookworm-amd64-builder"
TREE = "/source"
PACKAGES = ROOT / TREE.lstrip("/") / "build-package/packages"


def build():
    shutil.rmtree(PACKAGES, ignore_errors=True)
    return inside(ROOT, "cmake", "--workflow", "--preset", "package", cwd=TREE, timeout=1800)


class Amd64Builder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debootstrap("bookworm", ROOT, WORK / "cache-bookworm-amd64", "--arch=amd64", network=True)
        checked(command([str(SOURCE / "packaging/copy-tree.sh"), str(SOURCE), str(ROOT / TREE.lstrip("/"))],
                        capture_output=True, timeout=300))
        checked(inside(ROOT, "./dev.sh", "package", cwd=TREE, timeout=1800))

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def test_1_depends_on_libc6(self):
        checked(build())
        (deb,) = PACKAGES.glob("hola-cuadratica_*_i386.deb")
        self.assertEqual(field(deb, "Depends"), "libc6 (>= 2.0)")

    def test_2_without_libc6_i386_the_build_refuses_and_says_why(self):
        # libc6:i386 and the libc6-dev:i386 that the Build-Depends brought,
        # whose libc.so would name the library gone: apt would keep them
        # for libgcc-s1:i386.
        checked(inside(ROOT, "dpkg", "--purge", "--force-depends", "--force-remove-protected",
                       "libc6-dev:i386", "libc6:i386", timeout=600))
        result = build()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"libc6:i386 is not installed", result.stdout + result.stderr)
        self.assertEqual(list(PACKAGES.glob("*.deb")) if PACKAGES.exists() else [], [])
        # debian/rules refuses too, for a build that goes round the script.
        result = inside(ROOT, "sh", "-c", f"rm -rf /tmp/direct && mkdir /tmp/direct && cp -a {TREE} "
                        "/tmp/direct/source && rm -rf /tmp/direct/source/build* && cd /tmp/direct/source && "
                        "dpkg-buildpackage -us -uc -b --host-arch=i386 -d", timeout=1800)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"the i386 C library was not found as libc6:i386", result.stdout + result.stderr)
        self.assertEqual(list((ROOT / "tmp/direct").glob("*.deb")), [])


if __name__ == "__main__":
    unittest.main()
