"""The Debian package on a real, minimal i386 Debian system, made with
debootstrap: it installs, both programs run there, both manual pages show in
English and Spanish with man(1), and a purge leaves no file of it behind.

Run as root, as   SUITE=bullseye PACKAGE=x.deb WORK_DIR=dir test_system.py
The class builds its system once, in WORK_DIR/SUITE (the downloaded
packages are kept in WORK_DIR/cache-SUITE) and removes it afterwards."""

import os
import shutil
import sys
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from debian_system import debootstrap, greeting_program, mounts_under, remove_system  # noqa: E402
from debian_system import inside as inside_system  # noqa: E402
from harness import GREETING, PROMPTS, WHOLE_RUN, command, setting

SUITE = setting("SUITE")
PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))
ROOT = WORK / SUITE
# What a later look at the system must not count as left behind by the package.
CHANGING = ("var/lib/dpkg/", "var/log/", "var/cache/", "tmp/")


def files_of_system():
    """Every path in the system but those that change by themselves."""
    paths = set()
    for folder, directories, files in os.walk(ROOT):
        for name in directories + files:
            relative = os.path.relpath(os.path.join(folder, name), ROOT)
            if not (relative + "/").startswith(CHANGING):
                paths.add(relative)
    return paths


def inside(*argv, stdin=b"", **environment):
    """Runs argv in the system (debian_system.inside), in the C locale."""
    return inside_system(ROOT, *argv, stdin=stdin, timeout=120, **{"LANG": "C", **environment})


class System(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debootstrap(SUITE, ROOT, WORK / f"cache-{SUITE}", "--arch=i386", "--include=man-db")
        cls.before = files_of_system()
        shutil.copy(PACKAGE, ROOT / "tmp" / PACKAGE.name)
        cls.installed = inside("dpkg", "-i", f"/tmp/{PACKAGE.name}")

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def test_1_installs(self):
        self.assertEqual(self.installed.returncode, 0, self.installed.stderr.decode())
        status = inside("dpkg-query", "-W", "-f=${Status}", "hola-cuadratica")
        self.assertEqual(status.stdout, b"install ok installed")

    def test_2_programs_run(self):
        result = inside(greeting_program(PACKAGE))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, GREETING, b""))

        result = inside("quadratic", stdin=b"1\n-3\n2\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, WHOLE_RUN)
        self.assertIn(b"PAUSE", result.stderr)  # the shell's "not found"

        result = inside("quadratic", stdin=b"1.5\n")
        self.assertEqual((result.returncode, result.stdout), (1, PROMPTS[0]))
        self.assertTrue(result.stderr.startswith(b"quadratic: el primer coeficiente "), result.stderr)

    def test_3_manual_pages_in_both_languages(self):
        greeting = greeting_program(PACKAGE)
        pages = [
            (greeting, [], f"{greeting} - greet in Spanish"),
            ("quadratic", [], "a*x*x + b*x + c = 0"),
            (greeting, ["-L", "es"], f"{greeting} - saluda en espa"),
            ("quadratic", ["-L", "es"], "a*x*x + b*x + c = 0"),
        ]
        for page, language, expected in pages:
            with self.subTest(page=page, language=language):
                result = inside("man", *language, "-P", "cat", page, MANWIDTH="80")
                self.assertEqual(result.returncode, 0, result.stderr)
                text = " ".join(result.stdout.decode("ascii", "replace").split())
                self.assertIn(expected, text)
                self.assertEqual("NOMBRE" in text, language == ["-L", "es"])

    def test_4_purge_leaves_nothing(self):
        packaged = command(["dpkg-deb", "--fsys-tarfile", str(PACKAGE)], check=True,
                                  capture_output=True, timeout=120).stdout
        listing = command(["tar", "-t"], input=packaged, check=True,
                                 capture_output=True, timeout=120).stdout.decode().split()
        result = inside("dpkg", "--purge", "hola-cuadratica")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        after = files_of_system()
        self.assertEqual(after - self.before, set())
        self.assertEqual(self.before - after, set())
        for path in listing:
            if not path.endswith("/"):
                self.assertFalse((ROOT / path).exists(), path)
        self.assertEqual(mounts_under(ROOT), [])


if __name__ == "__main__":
    unittest.main()
