"""The programs on the C libraries of three Debian releases: each run goes
through that release's own loader and libraries (LOADER --library-path DIR
PROGRAM), fetched by tests/programs/fetch_c_libraries.sh whatever the system's own."""

import re
import unittest
from pathlib import Path

from harness import GREETING, PAUSE_MARK, PROMPTS, WHOLE_RUN, command, program, run, setting

FETCHED = Path(setting("C_LIBRARIES"))
HOOKS = (b"preinit\nconstructor\nglobal initializer\nmain: answer 42\ndestructor\n")
WHOLE_RUN_AND_PAUSE = WHOLE_RUN + PAUSE_MARK


def c_library(version):
    """The loader and library folder of glibc version, as fetched."""
    root = FETCHED / {"2.31": "bullseye", "2.36": "bookworm", "2.41": "trixie"}[version]
    for lib in (root / "lib/i386-linux-gnu", root / "usr/lib/i386-linux-gnu"):
        if (lib / "ld-linux.so.2").exists() and (lib / "libc.so.6").exists():
            return lib / "ld-linux.so.2", lib
    raise AssertionError(
        f"glibc {version} for i386 is missing from {root}: the ctest fixture fetch_c_libraries "
        f"fetches it, as does 'tests/programs/fetch_c_libraries.sh {FETCHED}'")


class OtherCLibraries(unittest.TestCase):
    def each(self):
        for version in ("2.31", "2.36", "2.41"):
            with self.subTest(glibc=version):
                loader, lib = c_library(version)
                # libc.so.6, run as a program, says which release it is.
                reported = command([loader, "--library-path", lib, lib / "libc.so.6"],
                                          capture_output=True, text=True, timeout=120).stdout
                self.assertRegex(reported, rf"release version {re.escape(version)}\b")
                yield lambda name, *args, argv_tail=(), **kwargs: run(
                    [str(loader), "--library-path", str(lib), program(name), *argv_tail], *args, **kwargs)

    def test_start_up_hooks_run_once_in_order(self):
        for run_on in self.each():
            result = run_on("start_up_hooks")
            self.assertEqual((result.status, result.stdout), (0, HOOKS))

    def test_hello(self):
        for run_on in self.each():
            result = run_on("hello")
            self.assertEqual((result.status, result.stdout, result.stderr), (0, GREETING, b""))

    def test_quadratic_whole_run_and_bad_input(self):
        for run_on in self.each():
            result = run_on("quadratic", b"1\n-3\n2\n")
            self.assertEqual((result.status, result.stdout, result.stderr), (0, WHOLE_RUN_AND_PAUSE, b""))
            result = run_on("quadratic", b"1.5")
            self.assertEqual((result.status, result.stdout), (1, PROMPTS[0] + PAUSE_MARK))
            self.assertTrue(result.stderr.startswith(b"quadratic: el primer coeficiente "))

    def test_stack_protector(self):
        # A fresh random guard on every run (its lowest byte 0), and an
        # overrun caught: the message, and death by SIGABRT.
        for run_on in self.each():
            guards = {run_on("stack_smash").stdout for _ in range(2)}
            self.assertEqual(len(guards), 2, guards)
            for guard in guards:
                self.assertRegex(guard, rb"^guard [0-9a-f]{6}00\n$")
            self.assertEqual(run_on("stack_smash", argv_tail=["short"]).status, 0)
            result = run_on("stack_smash", argv_tail=["x" * 64])
            self.assertEqual(result.status, -6)
            self.assertEqual(result.stderr, b"*** stack smashing detected ***: terminated\n")

    def test_full_device(self):
        for run_on in self.each():
            for name, stdin in (("hello", b""), ("quadratic", b"1 -3 2")):
                with open("/dev/full", "wb") as full:
                    result = run_on(name, stdin, stdout=full)
                self.assertEqual(result.status, 1)
                prefix = Path(program(name)).name.encode() + b": "
                self.assertTrue(result.stderr.startswith(prefix), result.stderr)


if __name__ == "__main__":
    unittest.main()
