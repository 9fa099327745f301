"""The blocking rule on every kind of stream at once (pipes, sockets,
terminals): a stream left non-blocking by whoever shares it, full or
empty, gives a blocking run's bytes, order and status, and waiting costs
no processor time."""

import os
import pty
import socket
import threading
import time
import tty
import unittest

from harness import (DIGITS_THEN_MORE, GREETING, PAUSE_MARK, PROMPTS, WHOLE_RUN, coefficient_message, drain_later,
                     filled, full_non_blocking, full_socket, greeting_name, later, program, run)
from blocking_or_not import SOLVED, BlockingOrNot

HELLO = [program("hello")]
GREETING_NAME = greeting_name()
QUADRATIC = [program("quadratic")]


class NonBlockingStreams(unittest.TestCase):
    """A stream left non-blocking by whoever shares it, and full: the program
    waits for room, as it would on a blocking one, and the bytes, their
    order and the status are those of a blocking run."""

    def test_full_standard_output(self):
        for kind in ("pipe", "socket", "pty"):
            for name, argv, stdin, status, expected in [
                    (GREETING_NAME, HELLO, b"", 0, GREETING),
                    ("quadratic", QUADRATIC, b"1 -3 2\n", 0, WHOLE_RUN + PAUSE_MARK),
                    ("quadratic", QUADRATIC, b"1 x\n", 1, PROMPTS[0] + PROMPTS[1] + PAUSE_MARK)]:
                with self.subTest(stream=kind, program=name, stdin=stdin):
                    ours, theirs, filler = full_non_blocking(kind)
                    drained = drain_later(theirs)
                    try:
                        result = run(argv, stdin, stdout=ours)
                    finally:
                        os.close(ours)
                    self.assertEqual(drained(), filler + expected)
                    self.assertEqual(result.status, status)
                    # Half a second's wait for room, in poll, not in a loop.
                    self.assertLess(result.cpu_seconds, 0.25)

    def test_full_standard_error(self):
        ours, theirs, filler = full_non_blocking("pipe")
        drained = drain_later(theirs)
        try:
            result = run(QUADRATIC, b"1.5\n", stderr=ours)
        finally:
            os.close(ours)
        self.assertEqual(drained(), filler + coefficient_message("primer", DIGITS_THEN_MORE))
        self.assertEqual(result.status, 1)

    def test_waiting_costs_no_cpu(self):
        # The answers come a second after quadratic has started; a loop
        # would spend most of that second.
        def pipe():
            theirs, ours = os.pipe()
            return theirs, ours

        def unix(kind):
            def make():
                a, b = socket.socketpair(socket.AF_UNIX, kind)
                fds = os.dup(a.fileno()), os.dup(b.fileno())
                a.close()
                b.close()
                return fds
            return make

        def terminal():
            master, slave = pty.openpty()
            tty.setraw(slave)
            return slave, master

        for name, make in [("pipe", pipe), ("stream", unix(socket.SOCK_STREAM)),
                           ("datagram", unix(socket.SOCK_DGRAM)),
                           ("seqpacket", unix(socket.SOCK_SEQPACKET)), ("pty", terminal)]:
            with self.subTest(stdin=name):
                theirs, ours = make()
                os.set_blocking(theirs, False)

                def answer():
                    time.sleep(1)
                    os.write(ours, b"1 -3 2\n")
                    if name != "pty":  # a pty's master stays open: the run has its answers
                        os.close(ours)

                thread = threading.Thread(target=answer, daemon=True)
                thread.start()
                try:
                    result = run(QUADRATIC, stdin=theirs)
                finally:
                    thread.join(timeout=10)
                    os.close(theirs)
                    if name == "pty":
                        os.close(ours)
                self.assertEqual((result.status, result.stdout, result.stderr), SOLVED)
                self.assertLess(result.cpu_seconds, 0.3)



class FullOutputs(BlockingOrNot):
    """Full outputs of each kind, blocking and then non-blocking, waited on
    to the end."""

    def test_full_outputs_waited_on_to_the_end(self):
        # Each drained half a second later, or its other side opened again
        # then: a TCP connection with time stamps on its error queue, and a
        # pseudo-terminal's master whose slave was closed meanwhile.
        def tcp(blocking):
            ours, theirs, filler = full_socket(socket.AF_INET, socket.SOCK_STREAM, time_stamps=True)
            drained = drain_later(os.dup(theirs.fileno()))
            theirs.close()
            return ours, lambda: drained()[len(filler):]

        def pty_master(blocking):
            master, slave = pty.openpty()
            tty.setraw(slave)
            name = os.ttyname(slave)
            filler = filled(master)
            os.close(slave)
            # The pseudo-terminal lasts until it is drained, however soon
            # quadratic closes its master.
            kept = os.dup(master)
            got = []

            def reopen_and_drain():
                slave = os.open(name, os.O_RDWR | os.O_NOCTTY)
                os.set_blocking(slave, False)
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline:
                    try:
                        got.append(os.read(slave, 65536))
                    except BlockingIOError:
                        time.sleep(0.05)
                os.close(slave)
                os.close(kept)

            joined = later(reopen_and_drain)
            return master, lambda: (joined(), b"".join(got)[len(filler):])[1]

        for kind, make in [("tcp with time stamps", tcp), ("pty master", pty_master)]:
            with self.subTest(stdout=kind):
                def once(blocking):
                    ours, drained = make(blocking)
                    os.set_blocking(ours, blocking)
                    try:
                        result = run(QUADRATIC, b"1 -3 2\n", stdout=ours, timeout=10)
                    finally:
                        os.close(ours)
                    return result.status, drained(), result.stderr

                self.assertEqual(self.same(once), SOLVED)


if __name__ == "__main__":
    unittest.main()
