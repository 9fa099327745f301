"""What the stream tests that run quadratic blocking and then non-blocking
share: the outcomes they expect, and the comparison of the two runs."""

import unittest

from harness import INPUT_ENDED, NOT_READ, PAUSE_MARK, PROMPTS, WHOLE_RUN, coefficient_message

SOLVED = (0, WHOLE_RUN + PAUSE_MARK, b"")
ENDED = (1, PROMPTS[0] + PAUSE_MARK, coefficient_message("primer", INPUT_ENDED))
NOT_READ_FIRST = (1, PROMPTS[0] + PAUSE_MARK, coefficient_message("primer", NOT_READ))


class BlockingOrNot(unittest.TestCase):
    """A test that runs each case blocking and then non-blocking, whose
    (status, stdout, stderr) must be the same."""

    def same(self, run_once):
        outcomes = {blocking: run_once(blocking) for blocking in (True, False)}
        self.assertEqual(outcomes[False], outcomes[True])
        return outcomes[True]

