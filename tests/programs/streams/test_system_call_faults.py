"""Faults of the calls themselves, planted by the first-write preload on
any stream: a write, read or wait that fails, is interrupted, takes only
part or nothing."""

import os
import pty
import unittest

from harness import (GREETING, PAUSE_MARK, WHOLE_RUN, WRITE_FAILED, drain_later, full_non_blocking, greeting_name,
                     later, message, program, run, with_first_write)
from blocking_or_not import SOLVED, NOT_READ_FIRST

HELLO = [program("hello")]
GREETING_NAME = greeting_name()
QUADRATIC = [program("quadratic")]


class FailedWrite(unittest.TestCase):
    def test_nothing_more_after_a_failed_write_and_the_message_before_the_pause(self):
        # The first prompt's write fails; standard output and standard error
        # share one pipe.
        read_end, write_end = os.pipe()
        drained = drain_later(read_end, delay=0)
        try:
            result = run(QUADRATIC, b"1 -3 2\n", stdout=write_end, stderr=write_end,
                         shell_wrap=with_first_write("fail"))
        finally:
            os.close(write_end)
        self.assertEqual(drained(), message("quadratic", WRITE_FAILED)
                         + PAUSE_MARK)
        self.assertEqual((result.status, result.pauses), (1, 1))

    def test_a_first_write_interrupted_is_written_again_and_one_that_takes_nothing_fails(self):
        for name, argv, stdin, whole, pause in [(GREETING_NAME, HELLO, b"", GREETING, b""),
                                                ("quadratic", QUADRATIC, b"1 -3 2\n", WHOLE_RUN, PAUSE_MARK)]:
            failed = message(name, WRITE_FAILED)
            for mode, expected in [("interrupt", (0, whole + pause, b"")), ("nothing", (1, pause, failed))]:
                with self.subTest(program=name, first_write=mode):
                    result = run(argv, stdin, shell_wrap=with_first_write(mode))
                    self.assertEqual((result.status, result.stdout, result.stderr), expected)

    def test_a_failed_wait_is_a_write_error_and_an_interrupted_one_is_made_again(self):
        # Standard output full and non-blocking, drained half a second later;
        # the first poll fails with ENOMEM, or with EINTR.  (The pause's
        # mark after a failed write finds the pipe still full.)
        for poll, status, written, stderr in [
                ("fail", 1, b"", message("quadratic", WRITE_FAILED)),
                ("interrupt", 0, WHOLE_RUN + PAUSE_MARK, b"")]:
            with self.subTest(poll=poll):
                ours, theirs, filler = full_non_blocking("pipe")
                drained = drain_later(theirs)
                try:
                    result = run(QUADRATIC, b"1 -3 2\n", stdout=ours, shell_wrap=with_first_write(poll=poll))
                finally:
                    os.close(ours)
                output = drained()[len(filler):]
                self.assertEqual((result.status, result.stderr), (status, stderr))
                self.assertEqual(output, written)

    def test_a_failed_wait_is_a_read_error_and_an_interrupted_one_is_made_again(self):
        # Standard input non-blocking, its answers a third of a second late.
        for poll, expected in [("fail", NOT_READ_FIRST), ("interrupt", SOLVED)]:
            with self.subTest(poll=poll):
                theirs, ours = os.pipe()
                os.set_blocking(theirs, False)
                joined = later(lambda: (os.write(ours, b"1 -3 2\n"), os.close(ours)), delay=0.3)
                try:
                    result = run(QUADRATIC, stdin=theirs, shell_wrap=with_first_write(poll=poll))
                finally:
                    joined()
                    os.close(theirs)
                self.assertEqual((result.status, result.stdout, result.stderr), expected)

    def test_an_interrupted_read_is_made_again(self):
        result = run(QUADRATIC, b"1 -3 2\n", shell_wrap=with_first_write(read="interrupt"))
        self.assertEqual((result.status, result.stdout, result.stderr), (0, WHOLE_RUN + PAUSE_MARK, b""))

    def test_a_hung_up_output_that_keeps_answering_eagain_fails_instead_of_spinning(self):
        # Every write to the pty fails with EAGAIN, while poll says it is
        # hung up: the write error, within the time limit.
        for name, argv, stdin in [(GREETING_NAME, HELLO, b""), ("quadratic", QUADRATIC, b"1 -3 2\n")]:
            with self.subTest(program=name):
                master, slave = pty.openpty()
                os.close(master)
                try:
                    result = run(argv, stdin, stdout=slave, timeout=10, shell_wrap=with_first_write("again"))
                finally:
                    os.close(slave)
                self.assertEqual((result.status, result.stderr),
                                 (1, message(name, WRITE_FAILED)))

    def test_nothing_more_on_standard_error_after_a_failed_message(self):
        # Two messages are due (the input error, then the full device); the
        # first one's write fails, so the second is not written.
        with open("/dev/full", "wb") as full:
            result = run(QUADRATIC, b"x\n", stdout=full,
                         shell_wrap=with_first_write("fail", fd=2))
        self.assertEqual((result.status, result.stderr, result.pauses), (1, b"", 1))

    def test_the_rest_of_a_short_write_is_written(self):
        result = run(HELLO, shell_wrap=with_first_write("short"))
        self.assertEqual((result.status, result.stdout, result.stderr), (0, GREETING, b""))


if __name__ == "__main__":
    unittest.main()
