"""quadratic on sockets, unix and TCP, each case run blocking and then
non-blocking: shut down, reset, an error queue, time stamps, a peer that
goes away."""

import errno
import os
import select
import signal
import socket
import struct
import subprocess
import threading
import time
import unittest

from harness import (IP_RECVERR, NOT_READ, PAUSE_MARK, PROMPTS, SO_TIMESTAMPING, TIME_STAMPS, WRITE_FAILED,
                     PauseFolder, coefficient_message, full_socket, later, message, program, run, started_program,
                     wait_for_state)
from blocking_or_not import ENDED, NOT_READ_FIRST, SOLVED, BlockingOrNot

QUADRATIC = [program("quadratic")]


def on_input(make_input, blocking, **how):
    """quadratic on the standard input that make_input() gives (its
    descriptor, and what to close after the run), made blocking or not:
    (status, stdout, stderr)."""
    fd, close = make_input()
    os.set_blocking(fd, blocking)
    try:
        result = run(QUADRATIC, stdin=fd, timeout=10, **how)
    finally:
        os.close(fd)
        close()
    return result.status, result.stdout, result.stderr


def socket_input(family, kind, answers, shut_ours=None, shut_theirs=None):
    """A connected socket for standard input, the answers queued in it and
    then shut down as asked: the make_input of on_input."""
    def make():
        if family == socket.AF_UNIX:
            ours, theirs = socket.socketpair(family, kind)
        else:
            ours = socket.socket(family, kind)
            ours.bind(("127.0.0.1", 0))
            ours.connect(ours.getsockname())
            theirs = ours.dup()
        if answers:
            theirs.send(answers)
        if shut_ours is not None:
            ours.shutdown(shut_ours)
        if shut_theirs is not None:
            theirs.shutdown(shut_theirs)
        fd = os.dup(ours.fileno())
        ours.close()
        return fd, theirs.close
    return make



def on_reset_connection(answers, blocking):
    """quadratic on a TCP connection over the loopback whose peer, while
    quadratic waits on it, sends the answers and resets it (SO_LINGER 0):
    (status, stdout, stderr).  quadratic is stopped meanwhile, so that it
    finds the bytes and the reset there together when it goes on."""
    with socket.create_server(("127.0.0.1", 0)) as server:
        theirs = socket.create_connection(server.getsockname())
        ours, _ = server.accept()
    ours.setblocking(blocking)
    try:
        with started_program(QUADRATIC, stdin=ours.fileno(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) as process:
            time.sleep(0.3)  # quadratic is waiting in read or poll by now
            process.send_signal(signal.SIGSTOP)
            wait_for_state(process.pid, "T")
            theirs.sendall(answers)
            theirs.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            theirs.close()
            poller = select.poll()
            poller.register(ours, select.POLLERR)
            if not poller.poll(10_000):
                raise AssertionError("the reset did not arrive within 10 s")
            process.send_signal(signal.SIGCONT)
            stdout, stderr = process.communicate(timeout=10)
            return process.returncode, stdout, stderr
    finally:
        ours.close()



# A pause that only logs its run: its mark would go to the stream tested.
PAUSE_LOG_ONLY = 'echo ran >> "$PAUSE_LOG"\n'


class ShutDownOrReset(BlockingOrNot):
    """A socket as standard input, shut down or reset, blocking or not: poll
    only waits, and the read after it decides, so the bytes, their order and
    the status are a blocking run's."""

    def test_sockets_shut_down(self):
        unix_pairs = [(socket.AF_UNIX, socket.SOCK_DGRAM), (socket.AF_UNIX, socket.SOCK_STREAM),
                      (socket.AF_UNIX, socket.SOCK_SEQPACKET), (socket.AF_INET, socket.SOCK_DGRAM)]
        for family, kind in unix_pairs:
            # A datagram socket does not pass its shutdown to its peer.
            connected = kind != socket.SOCK_DGRAM
            shutdowns = [(socket.SHUT_RD, None), (socket.SHUT_RDWR, None)]
            if connected:
                shutdowns += [(None, socket.SHUT_WR), (None, socket.SHUT_RDWR)]
            for ours, theirs in shutdowns:
                for answers, expected in [(b"", ENDED), (b"1 -3 2\n", SOLVED)]:
                    with self.subTest(family=family.name, kind=kind.name, ours=ours, theirs=theirs,
                                      answers=answers):
                        make = socket_input(family, kind, answers, ours, theirs)
                        self.assertEqual(self.same(lambda blocking: on_input(make, blocking)), expected)

    def test_a_reset_connection_gives_what_was_queued_first(self):
        for answers, expected in [
                (b"1 -3 2\n", SOLVED),
                (b"", NOT_READ_FIRST),
                # The error comes once the queued bytes are taken: after a
                # sign, in the middle of a number whose digits might go on,
                # after the third.
                (b"1 -", (1, PROMPTS[0] + PROMPTS[1] + PAUSE_MARK, coefficient_message("segundo", NOT_READ))),
                (b"1 -3", (1, PROMPTS[0] + PROMPTS[1] + PAUSE_MARK, coefficient_message("segundo", NOT_READ))),
                (b"1 -3 2", (1, b"".join(PROMPTS) + PAUSE_MARK, coefficient_message("tercer", NOT_READ)))]:
            with self.subTest(answers=answers):
                self.assertEqual(self.same(lambda blocking: on_reset_connection(answers, blocking)), expected)

    def test_one_socket_for_both_whose_peer_went_away_with_the_prompt_unread(self):
        # The peer closes once the first prompt is in it, unread; SIGPIPE
        # is ignored, so the tie's write fails and the read reports.
        def make():
            ours, theirs = socket.socketpair()

            def close_when_prompted():
                select.select([theirs], [], [], 10)
                time.sleep(0.2)  # quadratic is waiting to read by now
                theirs.close()

            threading.Thread(target=close_when_prompted, daemon=True).start()
            fd = os.dup(ours.fileno())
            ours.close()
            return fd, lambda: None

        status, _, _ = self.same(lambda blocking: on_input(make, blocking, stdout=None,
                                                           shell_wrap='trap "" PIPE; exec "$@" >&0'))
        self.assertEqual(status, 1)


class ErrorQueuesAndPeers(BlockingOrNot):
    """Sockets at the edges of the hang-up rule, each run blocking and then
    non-blocking: an error queue or time stamps are no hang-up, and a peer
    that goes away while quadratic waits for room ends it as a blocking
    write would."""

    def test_an_error_queue_is_no_hang_up_on_input(self):
        # A connected UDP socket with IP_RECVERR whose error has been taken:
        # its ICMP report stays queued, and poll reports POLLERR for it,
        # until the answers come half a second later.
        def once(blocking):
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer_port:
                peer_port.bind(("127.0.0.1", 0))
                peer = peer_port.getsockname()
            ours = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            ours.bind(("127.0.0.1", 0))
            ours.setsockopt(socket.IPPROTO_IP, IP_RECVERR, 1)
            ours.connect(peer)
            ours.send(b"?")  # to a closed port: refused
            reported = select.poll()
            reported.register(ours, select.POLLERR)
            if not reported.poll(10_000):
                raise AssertionError("no ICMP report within 10 s")
            self.assertEqual(ours.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR), errno.ECONNREFUSED)
            answerer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            answerer.bind(peer)
            joined = later(lambda: answerer.sendto(b"1 -3 2\n", ours.getsockname()))
            fd = os.dup(ours.fileno())
            os.set_blocking(fd, blocking)
            try:
                result = run(QUADRATIC, stdin=fd, timeout=10)
            finally:
                joined()
                os.close(fd)
                ours.close()
                answerer.close()
            return result.status, result.stdout, result.stderr

        self.assertEqual(self.same(once), SOLVED)

    def test_time_stamps_on_one_socket_for_both_are_no_hang_up(self):
        # Each prompt written queues a time stamp; the answers come once
        # the first prompt is there.
        def once(blocking):
            with socket.create_server(("127.0.0.1", 0)) as server:
                theirs = socket.create_connection(server.getsockname())
                ours, _ = server.accept()
            ours.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPING, TIME_STAMPS)
            got = []

            def converse():
                got.append(theirs.recv(4096))
                theirs.sendall(b"1 -3 2\n")
                while chunk := theirs.recv(4096):
                    got.append(chunk)

            joined = later(converse, delay=0)
            fd = os.dup(ours.fileno())
            ours.close()
            os.set_blocking(fd, blocking)
            try:
                result = run(QUADRATIC, stdin=fd, stdout=None, timeout=10, shell_wrap='exec "$@" >&0')
            finally:
                os.close(fd)
                joined()
                theirs.close()
            return result.status, b"".join(got), result.stderr

        self.assertEqual(self.same(once), SOLVED)

    def peer_goes_away(self, family, kind, action):
        """quadratic writing to a full socket whose peer, half a second later,
        does action(ours, theirs), run blocking and then not: (status,
        stderr, pause runs), the same."""
        def once(blocking):
            ours, theirs, _ = full_socket(family, kind)
            os.set_blocking(ours, blocking)
            joined = later(lambda: action(ours, theirs))
            try:
                with PauseFolder(PAUSE_LOG_ONLY) as pause:
                    result = run(QUADRATIC, b"1 -3 2\n", stdout=ours, timeout=10, pause=pause)
            finally:
                joined()
                os.close(ours)
                theirs.close()
            return result.status, result.stderr, result.pauses

        return self.same(once)

    def test_full_socket_output_whose_peer_goes_away_meanwhile(self):
        # The peer shuts down reading (no event for poll) or closes with the
        # bytes unread (ECONNRESET) while quadratic waits for room.
        def shut_down_reading(ours, theirs):
            theirs.shutdown(socket.SHUT_RD)

        def closed(ours, theirs):
            theirs.close()

        cases = [(socket.SOCK_STREAM, shut_down_reading, (1, b"", 1)),
                 (socket.SOCK_SEQPACKET, shut_down_reading, (1, b"", 1)),
                 (socket.SOCK_STREAM, closed, (1, message("quadratic", WRITE_FAILED), 1))]
        for kind, action, expected in cases:
            with self.subTest(kind=kind.name, peer=action.__name__):
                self.assertEqual(self.peer_goes_away(socket.AF_UNIX, kind, action), expected)

    def test_full_tcp_output_whose_peer_goes_away_meanwhile(self):
        # Another holder of the socket shuts it down for writing, or the peer
        # half-closes and then closes with the bytes unread: TCP ends a write
        # that waited, as one that did not, by SIGPIPE.
        def shut_down_by_another_holder(ours, theirs):
            with socket.socket(fileno=os.dup(ours)) as holder:
                holder.shutdown(socket.SHUT_WR)

        def half_closed_then_closed(ours, theirs):
            theirs.shutdown(socket.SHUT_WR)
            theirs.close()

        for action in (shut_down_by_another_holder, half_closed_then_closed):
            with self.subTest(peer=action.__name__):
                self.assertEqual(self.peer_goes_away(socket.AF_INET, socket.SOCK_STREAM, action),
                                 (-signal.SIGPIPE, b"", 0))


if __name__ == "__main__":
    unittest.main()
