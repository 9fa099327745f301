"""What only root on a machine of its own can set up: a nearly full file
system and a shell that cannot start, each in a mount namespace of the
test's own, the kernel log as standard error, a terminal hung up by
vhangup, and the stack overrun fixture as init of a PID namespace.  A container without
mount namespaces of its own (autopkgtest's unshare testbed) cannot run
these: they stay build-time tests."""

import fcntl
import os
import pty
import select
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (INPUT_ENDED, NOT_A_NUMBER, PAUSE_MARK, PROMPTS, RESULT, WRITE_FAILED,
                     coefficient_message, greeting_name, message, program, require, require_root, run,
                     started_program)

HELLO = [program("hello")]
QUADRATIC = [program("quadratic")]


class AsRoot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_root("mount namespaces, the kernel log")
        if not os.path.exists("/dev/kmsg"):
            raise AssertionError("needs /dev/kmsg, the kernel log")
        require("unshare", "util-linux")

    def test_hello_on_a_nearly_full_file_system(self):
        # One 4 KiB page of tmpfs holding a file 6 bytes short of it:
        # hello >> file writes "Hola M", then fails.
        with tempfile.TemporaryDirectory() as folder:
            script = ('mount -t tmpfs -o size=4k tmpfs "$2" && head -c 4090 /dev/zero > "$2/f" && '
                      '{ "$1" >> "$2/f"; status=$?; tail -c +4091 "$2/f"; exit $status; }')
            result = run(["unshare", "--mount", "sh", "-c", script, "sh", HELLO[0], folder])
        self.assertEqual(result.stdout, b"Hola M")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr, message(greeting_name(), WRITE_FAILED))

    def test_a_shell_that_cannot_start_changes_nothing(self):
        # An empty file over /bin/sh.
        with tempfile.NamedTemporaryFile() as empty:
            result = run(["unshare", "--mount", "sh", "-c",
                          'mount --bind "$1" /bin/sh && shift && exec "$@"', "sh", empty.name,
                          *QUADRATIC], b"1 -3 2")
        self.assertEqual((result.status, result.stderr, result.pauses), (0, b"", 0))
        self.assertTrue(result.stdout.endswith(RESULT))

    def test_messages_reach_the_kernel_log(self):
        # /dev/kmsg takes a write but refuses lseek with EINVAL, where a
        # pipe says ESPIPE: a message must not depend on either.
        for stdin, stdout, line in [
                (b"x\n", os.devnull, coefficient_message("primer", NOT_A_NUMBER).rstrip(b"\n")),
                (b"1 -3 2\n", "/dev/full", message("quadratic", WRITE_FAILED).rstrip(b"\n"))]:
            with self.subTest(message=line):
                log = os.open("/dev/kmsg", os.O_RDONLY | os.O_NONBLOCK)
                try:
                    os.lseek(log, 0, os.SEEK_END)
                    with open("/dev/kmsg", "wb") as kmsg, open(stdout, "wb") as out:
                        result = run(QUADRATIC, stdin, stdout=out, stderr=kmsg)
                    self.assertEqual(result.status, 1)
                    records = []
                    while True:
                        try:
                            records.append(os.read(log, 8192))
                        except BlockingIOError:
                            break
                finally:
                    os.close(log)
                self.assertIn(line, [record.split(b";", 1)[1].rstrip(b"\n") for record in records])

    def test_a_terminal_hung_up_by_vhangup_ends_the_input_blocking_or_not(self):
        # As a console or a serial line is hung up (TIOCVHANGUP wants
        # CAP_SYS_ADMIN), while quadratic waits for the first answer.
        tiocvhangup = 0x5437
        for blocking in (True, False):
            with self.subTest(blocking=blocking):
                master, slave = pty.openpty()
                os.set_blocking(slave, blocking)
                try:
                    with started_program(QUADRATIC, stdin=slave, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE) as process:
                        ready, _, _ = select.select([process.stdout], [], [], 10)
                        self.assertTrue(ready, "no first prompt")
                        time.sleep(0.2)  # quadratic is waiting in read or poll by now
                        fcntl.ioctl(slave, tiocvhangup)
                        stdout, stderr = process.communicate(timeout=10)
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertEqual((process.returncode, stdout, stderr), (
                    1, PROMPTS[0] + PAUSE_MARK,
                    coefficient_message("primer", INPUT_ENDED)))

    def test_a_stack_overrun_as_init_of_a_pid_namespace_ends_with_the_status_of_sigabrt(self):
        # SIGABRT cannot end the init process of a PID namespace; unshare
        # passes on its child's status.
        result = run(["unshare", "--pid", "--fork", program("stack_smash"), "x" * 64])
        self.assertEqual((result.status, result.stderr),
                         (128 + signal.SIGABRT, b"*** stack smashing detected ***: terminated\n"))


if __name__ == "__main__":
    unittest.main()
