"""Both programs under qemu-i386 emulating a Pentium II (i686, no SSE): the
bytes, the messages and the statuses they must give, roots included (the
exact reference's, or the texts of NaN and infinity)."""

import unittest

from harness import (DIGITS_THEN_MORE, GREETING, PAUSE_MARK, PROMPTS, coefficient_message, program, require,
                     result_text, run, solve_line)
from reference import correctly_rounded_roots

# coefficients, and the roots' texts where the reference has none
INPUTS = [((1, -3, 2), None), ((3, 5, -2), None), ((1, -200, 1), None), ((-1, 2, 0), None),
          ((100, -2030043300, 3), None),  # the exact path
          ((-2147483648, -2147483648, 2147483647), None),
          ((1, 0, 1), ("-nan", "-nan")), ((0, 2, 5), ("-nan", "-inf"))]


class Pentium2(unittest.TestCase):
    @staticmethod
    def emulated(name, stdin):
        return run([require("qemu-i386", "qemu-user"), "-cpu", "pentium2", program(name)], stdin)

    def test_hello(self):
        result = self.emulated("hello", b"")
        self.assertEqual((result.status, result.stdout, result.stderr), (0, GREETING, b""))

    def test_quadratic(self):
        for coefficients, texts in INPUTS:
            with self.subTest(coefficients=coefficients):
                if texts is None:
                    texts = [f"{root:f}" for root in correctly_rounded_roots(*coefficients)]
                result = self.emulated("quadratic", " ".join(map(str, coefficients)).encode())
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"".join(PROMPTS)), result.stdout)
                self.assertEqual(solve_line(result.stdout), result_text(*texts))

    def test_a_refused_coefficient(self):
        result = self.emulated("quadratic", b"1.5")
        self.assertEqual((result.status, result.stdout, result.stderr), (
            1, PROMPTS[0] + PAUSE_MARK,
            coefficient_message("primer", DIGITS_THEN_MORE)))


if __name__ == "__main__":
    unittest.main()
