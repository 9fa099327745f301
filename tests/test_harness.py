"""The harness the tests start every program through: whether a test fails
or its time runs out, nothing it started is left running, grandchildren
included."""

import tempfile
import time
import unittest
from pathlib import Path

from harness import TimedOut, process_state, run, started

# A shell that leaves a child of its own behind and says which.
LEAVES_A_CHILD = 'sleep 300 & echo $! > "$0"; wait'


def gone(pid, within=10):
    """Whether pid is gone (or a zombie, ended and waiting for its reaper)
    within a few seconds."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        try:
            state = process_state(pid)
        except FileNotFoundError:
            return True
        if state == "Z":
            return True
        time.sleep(0.05)
    return False


def left_child(path):
    deadline = time.monotonic() + 10
    while not path.read_text().strip():
        if time.monotonic() > deadline:
            raise AssertionError("the shell did not start its child within 10 s")
        time.sleep(0.05)
    return int(path.read_text())


class NothingLeft(unittest.TestCase):
    def test_a_failing_test_leaves_nothing_running(self):
        with tempfile.NamedTemporaryFile("r") as pid_file:
            with self.assertRaisesRegex(AssertionError, "the test failed"):
                with started(["sh", "-c", LEAVES_A_CHILD, pid_file.name]):
                    child = left_child(Path(pid_file.name))
                    raise AssertionError("the test failed")
            self.assertTrue(gone(child), f"pid {child} still runs")

    def test_a_time_out_leaves_nothing_running(self):
        with tempfile.NamedTemporaryFile("r") as pid_file:
            with self.assertRaises(TimedOut, msg="a run past its limit"):
                run(["sh", "-c", LEAVES_A_CHILD, pid_file.name], timeout=1)
            child = int(Path(pid_file.name).read_text())
            self.assertTrue(gone(child), f"pid {child} still runs")


if __name__ == "__main__":
    unittest.main()
