"""valgrind's memcheck over both programs: no error, no leak."""

import unittest

from harness import program, require, run

VALGRIND = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect"]


class Memcheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require("valgrind", "valgrind")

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
