"""Both programs with standard streams closed or going away."""

import os
import unittest

from harness import PAUSE_MARK, PROMPTS, program, run

HELLO = [program("hello")]
QUADRATIC = [program("quadratic")]


class ClosedPipe(unittest.TestCase):
    """A reader that went away: the programs end as a Unix filter does,
    killed by SIGPIPE, or, where SIGPIPE is ignored, with status 1; no message."""

    def test_closed_pipe(self):
        for name, argv, stdin in [("hello", HELLO, b""), ("quadratic", QUADRATIC, b"1 -3 2")]:
            for ignore in (False, True):
                with self.subTest(program=name, sigpipe_ignored=ignore):
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        trap = 'trap "" PIPE; ' if ignore else ""
                        result = run(argv, stdin, stdout=write_end, shell_wrap=trap + 'exec "$@"')
                    finally:
                        os.close(write_end)
                    self.assertEqual(result.status, 1 if ignore else -13)
                    self.assertEqual(result.stderr, b"")

    def test_quadratic_into_head(self):
        result = run(QUADRATIC, b"1 -3 2", shell_wrap='"$@" | head -c 10')
        self.assertEqual(result.stdout, PROMPTS[0][:10])
        self.assertNotIn(b"quadratic:", result.stderr)


class ClosedInput(unittest.TestCase):
    def test_quadratic_without_standard_input(self):
        result = run(QUADRATIC, shell_wrap='exec "$@" <&-')
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, PROMPTS[0] + PAUSE_MARK)
        self.assertTrue(result.stderr.startswith(b"quadratic: el primer coeficiente "), result.stderr)


class ClosedStandardError(unittest.TestCase):
    def test_nothing_changes_but_the_messages(self):
        cases = [
            (HELLO, b"", 0, b"Hola Mundo\n"),
            (QUADRATIC, b"1 -3 2", 0, b"x toma el valor de 2.000000 y 1.000000" + PAUSE_MARK),
            (QUADRATIC, b"1.5", 1, PROMPTS[0] + PAUSE_MARK),
        ]
        for argv, stdin, status, stdout_end in cases:
            with self.subTest(argv=argv[0], stdin=stdin):
                result = run(argv, stdin, shell_wrap='exec "$@" 2>&-')
                self.assertEqual(result.status, status)
                self.assertTrue(result.stdout.endswith(stdout_end), result.stdout)


if __name__ == "__main__":
    unittest.main()
