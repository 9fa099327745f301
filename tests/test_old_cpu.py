"""Both programs under qemu-i386 emulating a Pentium II (i686, no SSE) give the
same output as on this machine."""

import shutil
import unittest

from harness import program, run

QEMU = shutil.which("qemu-i386")
INPUTS = [b"1 -3 2", b"3 5 -2", b"1 -200 1", b"1 0 1", b"0 2 5", b"-1 2 0",
          b"100 -2030043300 3",  # the exact path
          b"-2147483648 -2147483648 2147483647", b"1.5"]


class Pentium2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not QEMU:
            raise AssertionError("qemu-i386 is not installed (Debian package qemu-user)")

    def same(self, name, stdin):
        native = run([program(name)], stdin)
        emulated = run([QEMU, "-cpu", "pentium2", program(name)], stdin)
        self.assertEqual((emulated.status, emulated.stdout, emulated.stderr),
                         (native.status, native.stdout, native.stderr))

    def test_hello(self):
        self.same("hello", b"")

    def test_quadratic(self):
        for stdin in INPUTS:
            with self.subTest(stdin=stdin):
                self.same("quadratic", stdin)


if __name__ == "__main__":
    unittest.main()
