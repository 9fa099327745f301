"""The harness the tests start every program through: whether a test fails,
its time runs out, or its process is interrupted or killed, nothing it
started is left running, grandchildren and daemons included."""

import os
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

from unittest import mock

from harness import TimedOut, process_state, root_only, run, started

# A shell that leaves a child of its own behind and says which.
LEAVES_A_CHILD = 'sleep 300 & echo $! > "$0"; wait'


def gone(pid, within=30):
    """Whether pid is gone (or a zombie, ended and waiting for its reaper)
    within half a minute: on a machine busy many times over, the guardian
    that kills it may wait seconds for a processor."""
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


def left_child(path, who="the shell"):
    """The pid that who writes to path once it has started its child."""
    deadline = time.monotonic() + 30
    while not path.read_text().strip():
        if time.monotonic() > deadline:
            raise AssertionError(f"{who} did not start its child within 30 s")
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
        # A limit long enough for the shell to start its child on a machine
        # busy many times over.
        with tempfile.NamedTemporaryFile("r") as pid_file:
            with self.assertRaises(TimedOut, msg="a run past its limit"):
                run(["sh", "-c", LEAVES_A_CHILD, pid_file.name], timeout=5)
            written = Path(pid_file.name).read_text().strip()
            self.assertTrue(written, "the shell had not started its child when its 5 s ran out")
            child = int(written)
            self.assertTrue(gone(child), f"pid {child} still runs")

    def test_a_test_process_interrupted_or_killed_leaves_nothing_running(self):
        # A test of its own that starts the shell, which leaves a child in its
        # group and a daemon in a session of its own, and then waits.
        # The signal comes once started() has returned there, and with it told
        # the guardian of the shell's group: the shell may write its child's
        # pid before that.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as folder:
                child_file, daemon_file = Path(folder) / "child", Path(folder) / "daemon"
                shell_file = Path(folder) / "shell"
                for path in (child_file, daemon_file, shell_file):
                    path.touch()
                script = (f"import pathlib, sys, time\nsys.path.insert(0, {str(Path(__file__).parent)!r})\n"
                          "from harness import started\n"
                          f"with started(['sh', '-c', {LEAVES_A_CHILD_AND_A_DAEMON!r}, {str(child_file)!r}, "
                          f"{str(daemon_file)!r}]) as shell:\n"
                          f"    pathlib.Path({str(shell_file)!r}).write_text(str(shell.pid))\n"
                          "    time.sleep(300)\n")
                with started([sys.executable, "-c", script]) as test:
                    left_child(shell_file, "the test's process")
                    child, daemon = left_child(child_file), left_child(daemon_file)
                    test.send_signal(number)
                    test.wait(timeout=30)
                self.assertTrue(gone(child), f"pid {child} still runs")
                if number != signal.SIGKILL:
                    # Taken in by the test's process, and killed as it exits;
                    # a SIGKILL of that process alone leaves it to ctest,
                    # which kills the whole tree.
                    self.assertTrue(gone(daemon), f"pid {daemon} still runs")


# A shell that leaves a child in its group and a daemon of a session of its
# own behind, and says which.
LEAVES_A_CHILD_AND_A_DAEMON = ('sleep 300 & echo $! > "$0"; setsid sleep 301 & echo $! > "$1"; wait')


class RootOnly(unittest.TestCase):
    """A root-only class is left out only when the run says so, and fails,
    saying why, when taken without root."""

    def marked(self, choice):
        class Case(unittest.TestCase):
            def test_nothing(self):
                pass
        with mock.patch.dict(os.environ, {"ROOT_TESTS": choice}):
            return root_only("a mount namespace")(Case)

    def test_left_out_taken_or_refused(self):
        self.assertIsNone(self.marked("leave"))
        case = self.marked("run")
        with mock.patch("os.geteuid", return_value=1000):
            with self.assertRaisesRegex(AssertionError, "needs root: a mount namespace"):
                case.setUpClass()
        with mock.patch("os.geteuid", return_value=0):
            case.setUpClass()
        for choice in ("", "skip"):
            with self.subTest(choice=choice), self.assertRaises(SystemExit):
                self.marked(choice)


if __name__ == "__main__":
    unittest.main()
