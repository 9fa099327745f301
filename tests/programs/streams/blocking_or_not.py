"""What the stream tests that run quadratic blocking and then non-blocking
share: the outcomes they expect, and the comparison of the two runs."""

import os
import unittest

from harness import INPUT_ENDED, NOT_READ, PAUSE_MARK, PROMPTS, WHOLE_RUN, coefficient_message, program, run

QUADRATIC = [program("quadratic")]

SOLVED = (0, WHOLE_RUN + PAUSE_MARK, b"")
ENDED = (1, PROMPTS[0] + PAUSE_MARK, coefficient_message("primer", INPUT_ENDED))
NOT_READ_FIRST = (1, PROMPTS[0] + PAUSE_MARK, coefficient_message("primer", NOT_READ))


def blocking_and_not(make_input, **how):
    """quadratic on the standard input that make_input() gives (its
    descriptor, and what to close after the run), blocking and then
    non-blocking: {blocking: (status, stdout, stderr)}."""
    outcomes = {}
    for blocking in (True, False):
        fd, close = make_input()
        os.set_blocking(fd, blocking)
        try:
            result = run(QUADRATIC, stdin=fd, timeout=10, **how)
        finally:
            os.close(fd)
            close()
        outcomes[blocking] = (result.status, result.stdout, result.stderr)
    return outcomes



class BlockingOrNot(unittest.TestCase):
    """A test that runs each case blocking and then non-blocking, whose
    (status, stdout, stderr) must be the same."""

    def same(self, run_once):
        outcomes = {blocking: run_once(blocking) for blocking in (True, False)}
        self.assertEqual(outcomes[False], outcomes[True])
        return outcomes[True]


    def check(self, make_input, expected, **how):
        outcomes = blocking_and_not(make_input, **how)
        self.assertEqual(outcomes[False], outcomes[True])
        self.assertEqual(outcomes[True], expected)

