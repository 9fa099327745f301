"""What only root on a machine of its own can set up, and that is not a
stream's case (those are in streams/, each marked root_only where it
stands): a shell that cannot start, in a mount namespace of the test's
own, and the stack overrun fixture as init of a PID namespace.  A
container without mount namespaces of its own (autopkgtest's unshare
testbed) cannot run these: they stay build-time tests."""

import signal
import tempfile
import unittest

from harness import RESULT, program, require, require_root, run

QUADRATIC = [program("quadratic")]


class AsRoot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_root("mount and PID namespaces of its own")
        require("unshare", "util-linux")

    def test_a_shell_that_cannot_start_changes_nothing(self):
        # An empty file over /bin/sh.
        with tempfile.NamedTemporaryFile() as empty:
            result = run(["unshare", "--mount", "sh", "-c",
                          'mount --bind "$1" /bin/sh && shift && exec "$@"', "sh", empty.name,
                          *QUADRATIC], b"1 -3 2")
        self.assertEqual((result.status, result.stderr, result.pauses), (0, b"", 0))
        self.assertTrue(result.stdout.endswith(RESULT))

    def test_a_stack_overrun_as_init_of_a_pid_namespace_ends_with_the_status_of_sigabrt(self):
        # SIGABRT cannot end the init process of a PID namespace; unshare
        # passes on its child's status.
        result = run(["unshare", "--pid", "--fork", program("stack_smash"), "x" * 64])
        self.assertEqual((result.status, result.stderr),
                         (128 + signal.SIGABRT, b"*** stack smashing detected ***: terminated\n"))


if __name__ == "__main__":
    unittest.main()
