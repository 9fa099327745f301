"""Both programs with a standard stream closed, or one that takes nothing
(/dev/full)."""

import unittest

from harness import (GREETING, NOT_READ, PAUSE_MARK, PROMPTS, RESULT, WRITE_FAILED, coefficient_message,
                     greeting_name, message, program, run)

HELLO = [program("hello")]
GREETING_NAME = greeting_name()
QUADRATIC = [program("quadratic")]


class ClosedInput(unittest.TestCase):
    def test_quadratic_without_standard_input(self):
        result = run(QUADRATIC, shell_wrap='exec "$@" <&-')
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, PROMPTS[0] + PAUSE_MARK)
        self.assertEqual(result.stderr, coefficient_message("primer", NOT_READ))



class StandardOutputCannotBeWritten(unittest.TestCase):
    def test_closed_or_full(self):
        for name, argv, stdin, pauses in [(GREETING_NAME, HELLO, b"", 0), ("quadratic", QUADRATIC, b"1 -3 2", 1)]:
            for stream in ("closed", "/dev/full"):
                with self.subTest(program=name, stdout=stream):
                    if stream == "closed":
                        result = run(argv, stdin, shell_wrap='exec "$@" >&-')
                    else:
                        with open("/dev/full", "wb") as full:
                            result = run(argv, stdin, stdout=full)
                    self.assertEqual((result.status, result.pauses), (1, pauses))
                    self.assertEqual(result.stderr, message(name, WRITE_FAILED))



class ClosedStandardError(unittest.TestCase):
    def test_nothing_changes_but_the_messages(self):
        cases = [
            (HELLO, b"", 0, GREETING),
            (QUADRATIC, b"1 -3 2", 0, RESULT + PAUSE_MARK),
            (QUADRATIC, b"1.5", 1, PROMPTS[0] + PAUSE_MARK),
        ]
        for argv, stdin, status, stdout_end in cases:
            with self.subTest(argv=argv[0], stdin=stdin):
                result = run(argv, stdin, shell_wrap='exec "$@" 2>&-')
                self.assertEqual(result.status, status)
                self.assertTrue(result.stdout.endswith(stdout_end), result.stdout)


if __name__ == "__main__":
    unittest.main()
