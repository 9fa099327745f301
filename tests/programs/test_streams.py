"""Both programs with standard streams closed or going away."""

import contextlib
import errno
import os
import pty
import resource
import select
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import tty
import unittest

from harness import (DIGITS_THEN_MORE, EQUATION, GREETING, INPUT_ENDED, IP_RECVERR, NOT_A_NUMBER, NOT_READ,
                     PAUSE_MARK, PROMPTS, RESULT, SO_TIMESTAMPING, TIME_STAMPS, WHOLE_RUN, WRITE_FAILED,
                     PauseFolder, coefficient_message, drain_later, filled, full_non_blocking, full_socket,
                     greeting_name, later, message, program, result_text, run, started_program,
                     wait_for_state, with_first_write)

HELLO = [program("hello")]
GREETING_NAME = greeting_name()
QUADRATIC = [program("quadratic")]


class ClosedPipe(unittest.TestCase):
    """A reader that went away: the programs end as a Unix filter does,
    killed by SIGPIPE, or, where SIGPIPE is ignored, with status 1; no message."""

    def test_closed_pipe(self):
        for name, argv, stdin in [(GREETING_NAME, HELLO, b""), ("quadratic", QUADRATIC, b"1 -3 2")]:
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
                    if name == "quadratic":  # killed before the pause
                        self.assertEqual(result.pauses, 1 if ignore else 0)
                    self.assertEqual(result.stderr, b"")

    def test_quadratic_into_head(self):
        result = run(QUADRATIC, b"1 -3 2", shell_wrap='"$@" | head -c 10')
        self.assertEqual(result.stdout, PROMPTS[0][:10])
        self.assertNotIn(b"quadratic:", result.stderr)


class Dialogue(unittest.TestCase):
    """How the dialogue meets pipes and files."""

    def test_one_pipe_or_file_for_stdout_and_stderr_keeps_the_order(self):
        expected = (PROMPTS[0] + PROMPTS[1]
                    + coefficient_message("segundo", NOT_A_NUMBER) + PAUSE_MARK)
        result = run(QUADRATIC, b"1 x\n", stderr=subprocess.STDOUT)
        self.assertEqual(result.stdout, expected)
        with tempfile.TemporaryFile() as file:
            run(QUADRATIC, b"1 x\n", stdout=file, stderr=subprocess.STDOUT)
            file.seek(0)
            self.assertEqual(file.read(), expected)

    def test_standard_error_without_a_reader_changes_nothing_without_a_message(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = run(QUADRATIC, b"1 -3 2\n", stderr=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((result.status, result.pauses), (0, 1))
        self.assertEqual(result.stdout, WHOLE_RUN + PAUSE_MARK)

    def test_each_prompt_is_out_before_its_answer_is_read(self):
        with started_program(QUADRATIC, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL) as process:
            seen = b""
            for prompt, answer in zip(PROMPTS, [b"1\n", b"-3\n", b"2\n"]):
                # quadratic waits on its empty standard input meanwhile.
                while len(seen) < len(prompt):
                    ready, _, _ = select.select([process.stdout], [], [], 10)
                    self.assertTrue(ready, f"no prompt while quadratic waits; got {seen!r}")
                    chunk = os.read(process.stdout.fileno(), len(prompt) - len(seen))
                    self.assertTrue(chunk, f"standard output ended before the prompt; got {seen!r}")
                    seen += chunk
                self.assertEqual(seen, prompt)
                seen = b""
                process.stdin.write(answer)
                process.stdin.flush()
            process.stdin.close()
            process.stdin = None
            rest, _ = process.communicate(timeout=10)
            self.assertEqual(process.returncode, 0)
        self.assertEqual(rest, EQUATION + RESULT + PAUSE_MARK)


class SeekableInput(unittest.TestCase):
    """A file as standard input is left just past the last byte taken."""

    @staticmethod
    def on_file(text, commands):
        with tempfile.TemporaryFile() as file:
            file.write(text)
            file.seek(0)
            return run(QUADRATIC, file, shell_wrap=commands)

    def test_two_runs_on_one_file_solve_both_equations(self):
        result = self.on_file(b"1 -3 2\n1 2 1\n", '{ "$1"; "$1"; }')
        self.assertEqual([run.rsplit(b"\n", 1)[-1] for run in result.stdout.split(PAUSE_MARK)],
                         [RESULT,
                          result_text("-1.000000", "-1.000000").encode(), b""])
        self.assertEqual(result.status, 0)

    def test_a_pipe_cannot_take_back_what_was_read_ahead(self):
        # What quadratic read ahead, 4096 bytes at most, is lost to cat.
        for rest, lost in [(b"siguiente\n", b"siguiente\n"), (b"x" * 10000, b"x" * (4096 - 7))]:
            with self.subTest(rest=len(rest)):
                # All of it in the pipe before quadratic starts, so that its
                # first read may take a whole buffer.
                read_end, write_end = os.pipe()
                os.write(write_end, b"1 -3 2\n" + rest)
                os.close(write_end)
                try:
                    result = run(QUADRATIC, read_end, shell_wrap='"$1"; cat')
                finally:
                    os.close(read_end)
                self.assertEqual(result.stdout.split(PAUSE_MARK)[1], rest[len(lost):])
                self.assertEqual(result.status, 0)

    def test_the_next_reader_gets_the_rest_from_where_the_reading_stopped(self):
        # file, what cat reads after quadratic
        for text, rest in [(b"1 -3 2\nsiguiente\n", b"\nsiguiente\n"),  # the third number's end
                           (b"1 2 x resto\n", b"x resto\n"),  # no number
                           (b"5 6.5 7\n", b".5 7\n"),  # characters after the digits
                           (b"1 99999999999 rest\n", b"99 rest\n"),  # the digit out of range
                           (b" 1 -", b"")]:  # the end of input
            with self.subTest(text=text):
                result = self.on_file(text, '{ "$1"; cat; }')
                self.assertEqual(result.stdout.split(PAUSE_MARK)[1], rest)


    def test_given_back_before_a_write_that_kills(self):
        # The message kills quadratic: standard error is a pipe with no
        # reader, or the file of standard output is at the size limit
        # once the first prompt is in it.  Either way the rest of the file
        # is still there for the next reader.
        def closed_pipe():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return {"stderr": write_end, "stdout": subprocess.DEVNULL}, -13, lambda: os.close(write_end)

        def full_file():
            output = tempfile.TemporaryFile()
            limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (len(PROMPTS[0]),) * 2)
            return {"stdout": output, "preexec_fn": limit}, -25, output.close

        for name, streams in [("stderr pipe without a reader", closed_pipe),
                              ("file size limit", full_file)]:
            with self.subTest(name), tempfile.TemporaryFile() as file:
                file.write(b"1 2 x\nREST\n")
                file.seek(0)
                arguments, killed_by, close = streams()
                try:
                    result = run(QUADRATIC, file, **arguments)
                finally:
                    close()
                self.assertEqual((result.status, result.pauses), (killed_by, 0))
                # The open file is shared: its offset is where the next reader starts.
                self.assertEqual(os.lseek(file.fileno(), 0, os.SEEK_CUR), 4)


class ClosedInput(unittest.TestCase):
    def test_quadratic_without_standard_input(self):
        result = run(QUADRATIC, shell_wrap='exec "$@" <&-')
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, PROMPTS[0] + PAUSE_MARK)
        self.assertEqual(result.stderr, coefficient_message("primer", NOT_READ))


class StandardOutputCannotBeWritten(unittest.TestCase):
    def test_closed_or_full(self):
        for name, argv, stdin, pauses in [(GREETING_NAME, HELLO, b"", 0), ("quadratic", QUADRATIC, b"1 -3 2", 1)]:
            for stream in ("closed", "/dev/full"):
                with self.subTest(program=name, stdout=stream):
                    if stream == "closed":
                        result = run(argv, stdin, shell_wrap='exec "$@" >&-')
                    else:
                        with open("/dev/full", "wb") as full:
                            result = run(argv, stdin, stdout=full)
                    self.assertEqual((result.status, result.pauses), (1, pauses))
                    self.assertEqual(result.stderr, message(name, WRITE_FAILED))


class ClosedStandardError(unittest.TestCase):
    def test_nothing_changes_but_the_messages(self):
        cases = [
            (HELLO, b"", 0, GREETING),
            (QUADRATIC, b"1 -3 2", 0, RESULT + PAUSE_MARK),
            (QUADRATIC, b"1.5", 1, PROMPTS[0] + PAUSE_MARK),
        ]
        for argv, stdin, status, stdout_end in cases:
            with self.subTest(argv=argv[0], stdin=stdin):
                result = run(argv, stdin, shell_wrap='exec "$@" 2>&-')
                self.assertEqual(result.status, status)
                self.assertTrue(result.stdout.endswith(stdout_end), result.stdout)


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


def socket_input(family, kind, answers, shut_ours=None, shut_theirs=None):
    """A connected socket for standard input, the answers queued in it and
    then shut down as asked: the make_input of blocking_and_not."""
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


class NonBlockingInput(unittest.TestCase):
    """A standard input left non-blocking by whoever shares it: poll only
    waits, and the read after it decides, so the bytes, their order and the
    status are a blocking run's."""

    def check(self, make_input, expected, **how):
        outcomes = blocking_and_not(make_input, **how)
        self.assertEqual(outcomes[False], outcomes[True])
        self.assertEqual(outcomes[True], expected)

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
                        self.check(socket_input(family, kind, answers, ours, theirs), expected)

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
                outcomes = {blocking: on_reset_connection(answers, blocking) for blocking in (True, False)}
                self.assertEqual(outcomes[False], outcomes[True])
                self.assertEqual(outcomes[True], expected)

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

        outcomes = blocking_and_not(make, stdout=None, shell_wrap='trap "" PIPE; exec "$@" >&0')
        self.assertEqual(outcomes[False], outcomes[True])
        self.assertEqual(outcomes[True][0], 1)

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


class HungUpTerminal(unittest.TestCase):
    """A terminal hung up gives the end of input, blocking or not; only a
    blocking read already waiting when a pty's master closes is failed,
    with EIO, by the kernel."""

    def on_terminal(self, blocking, hang_up, before_start=False):
        """quadratic on a pty hung up by hang_up(master, slave), before it
        starts or while it waits for the first answer: (status, stdout, stderr)."""
        master, slave = pty.openpty()
        os.set_blocking(slave, blocking)
        try:
            if before_start:
                hang_up(master, slave)
            with started_program(QUADRATIC, stdin=slave, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) as process:
                if not before_start:
                    ready, _, _ = select.select([process.stdout], [], [], 10)
                    self.assertTrue(ready, "no first prompt")
                    time.sleep(0.2)  # quadratic is waiting in read or poll by now
                    hang_up(master, slave)
                stdout, stderr = process.communicate(timeout=10)
                return process.returncode, stdout, stderr
        finally:
            for fd in (master, slave):
                with contextlib.suppress(OSError):
                    os.close(fd)

    def test_master_closed(self):
        close_master = lambda master, slave: os.close(master)
        for blocking, before_start, expected in [(True, True, ENDED), (False, True, ENDED),
                                                 (False, False, ENDED), (True, False, NOT_READ_FIRST)]:
            with self.subTest(blocking=blocking, before_start=before_start):
                status, stdout, stderr = self.on_terminal(blocking, close_master, before_start)
                self.assertEqual((status, stdout, stderr), expected)

    def test_master_closed_with_a_line_half_typed(self):
        # Two answers and half the third typed, then the master closes.
        def type_and_close(master, slave):
            os.write(master, b"1\n-3\n2")
            time.sleep(0.3)  # quadratic is waiting for the rest of the line by now
            os.close(master)

        for blocking, reason in [(True, NOT_READ), (False, INPUT_ENDED)]:
            with self.subTest(blocking=blocking):
                status, stdout, stderr = self.on_terminal(blocking, type_and_close)
                self.assertEqual((status, stdout, stderr),
                                 (1, b"".join(PROMPTS) + PAUSE_MARK, coefficient_message("tercer", reason)))


# A pause that only logs its run: its mark would go to the stream tested.
PAUSE_LOG_ONLY = 'echo ran >> "$PAUSE_LOG"\n'


class LikeBlocking(unittest.TestCase):
    """Streams at the edges of the hang-up rule, each run blocking and then
    non-blocking: (status, stdout, stderr) the same."""

    def same(self, run_once):
        outcomes = {blocking: run_once(blocking) for blocking in (True, False)}
        self.assertEqual(outcomes[False], outcomes[True])
        return outcomes[True]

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

    def non_canonical_terminal(self, vtime, blocking, events):
        """quadratic on a terminal with VMIN 0 and VTIME vtime tenths, and
        events, (seconds, what to do with the master and quadratic's
        process), done in turn: (status, stdout, stderr)."""
        master, slave = pty.openpty()
        settings = termios.tcgetattr(slave)
        settings[3] &= ~(termios.ICANON | termios.ECHO)
        settings[6][termios.VMIN], settings[6][termios.VTIME] = 0, vtime
        termios.tcsetattr(slave, termios.TCSANOW, settings)
        os.set_blocking(slave, blocking)
        try:
            with started_program(QUADRATIC, stdin=slave, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) as process:
                start = time.monotonic()

                def act():
                    for at, action in events:
                        time.sleep(max(0, start + at - time.monotonic()))
                        action(master, process)
                joined = later(act, delay=0)
                stdout, stderr = process.communicate(timeout=10)
                joined()
                return process.returncode, stdout, stderr
        finally:
            os.close(slave)
            os.close(master)

    def test_a_non_canonical_terminal_waits_vtime_for_the_first_byte(self):
        # VTIME 1 s, the answers after half a second; and VTIME again in
        # whole after a stop, as a blocking read starts afresh: stopped at
        # 0.5 s, continued at 0.7 s, answered at 1.3 s.
        def answer(master, process):
            os.write(master, b"1 -3 2\n")
        cases = {"answered within VTIME": [(0.5, answer)],
                 "stopped and continued": [(0.5, lambda m, p: p.send_signal(signal.SIGSTOP)),
                                           (0.7, lambda m, p: p.send_signal(signal.SIGCONT)),
                                           (1.3, answer)]}
        for name, events in cases.items():
            with self.subTest(case=name):
                self.assertEqual(self.same(lambda blocking: self.non_canonical_terminal(10, blocking, events)),
                                 SOLVED)

    def test_a_non_canonical_terminal_gives_the_end_of_input_after_vtime(self):
        # VMIN 0 and VTIME 5: a read returns 0 after half a second with
        # nothing typed; the answers come after a second.
        def once(blocking):
            master, slave = pty.openpty()
            settings = termios.tcgetattr(slave)
            settings[3] &= ~(termios.ICANON | termios.ECHO)
            settings[6][termios.VMIN], settings[6][termios.VTIME] = 0, 5
            termios.tcsetattr(slave, termios.TCSANOW, settings)
            os.set_blocking(slave, blocking)
            joined = later(lambda: os.write(master, b"1 -3 2\n"), delay=1)
            try:
                result = run(QUADRATIC, stdin=slave, timeout=10)
            finally:
                joined()
                os.close(slave)
                os.close(master)
            return result.status, result.stdout, result.stderr

        self.assertEqual(self.same(once), ENDED)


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


if __name__ == "__main__":
    unittest.main()
