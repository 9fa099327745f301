"""valgrind's memcheck over both programs: no error, no leak."""

import unittest

from harness import command, program, require, run

VALGRIND = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect"]


class Memcheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require("valgrind", "valgrind")
        # Without the symbols of the i386 C library's loader, valgrind cannot
        # start an i386 program, and its message names no package.
        started = command(VALGRIND + [program("hello")], capture_output=True, timeout=120)
        if b"Fatal error at startup" in started.stderr:
            raise AssertionError("valgrind cannot start an i386 program without the symbols of the i386 C "
                                 "library (Debian package libc6-dbg:i386): ./dev.sh install installs it\n"
                                 + started.stderr.decode(errors="replace"))

    def test_runs(self):
        cases = [
            ("hello", b"", 0),
            ("quadratic", b"1 -3 2", 0),
            ("quadratic", b"100 -2030043300 3", 0),  # through the exact path
            ("quadratic", b"1 0 1", 0),
            ("quadratic", b"1 2 x", 1),
        ]
        for name, stdin, status in cases:
            with self.subTest(program=name, stdin=stdin):
                result = run(VALGRIND + [program(name)], stdin)
                self.assertEqual(result.status, status, result.stderr.decode())
                self.assertNotIn(b"==", result.stderr)


if __name__ == "__main__":
    unittest.main()
