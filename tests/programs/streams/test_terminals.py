"""quadratic on terminals: a real one (tmux) with a PAUSE that waits for a
key, the foreground taken while it waits, a pty hung up, VTIME."""

import contextlib
import fcntl
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest
from pathlib import Path

from harness import (EQUATION, INPUT_ENDED, NOT_READ, PAUSE_MARK, PROMPTS, RESULT, WHOLE_RUN, coefficient_message,
                     drain_later, filled, later, process_state, program, require, root_only, run, started_program)
from harness import command as harness_command
from blocking_or_not import SOLVED, ENDED, NOT_READ_FIRST, BlockingOrNot

QUADRATIC = [program("quadratic")]


PAUSE_LINE = "Pulse una tecla para continuar"
PAUSE = f"""#!/bin/sh
printf '\\n{PAUSE_LINE}'
saved=$(stty -g)
stty -icanon -echo min 1
dd bs=1 count=1 >/dev/null 2>&1
stty "$saved"
"""


class Terminal(unittest.TestCase):
    def setUp(self):
        require("tmux", "tmux")
        self.folder = Path(tempfile.mkdtemp(prefix="terminal-"))
        (self.folder / "PAUSE").write_text(PAUSE)
        (self.folder / "PAUSE").chmod(0o755)
        self.tmux = ["tmux", "-S", str(self.folder / "socket")]
        command = (f'PATH="{self.folder}:$PATH" "{program("quadratic")}"; '
                   f'echo "status=$?"; sleep 60')
        harness_command(self.tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30",
                                    command], check=True, env={**os.environ, "TERM": "xterm"}, timeout=120)

    def tearDown(self):
        harness_command(self.tmux + ["kill-server"], capture_output=True, timeout=120)
        shutil.rmtree(self.folder, ignore_errors=True)

    def screen(self):
        return harness_command(self.tmux + ["capture-pane", "-p", "-J"], check=True,
                              capture_output=True, text=True, timeout=120).stdout

    def wait_for(self, text):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        self.fail(f"{text!r} never appeared on the screen:\n{self.screen()}")

    def type(self, keys):
        harness_command(self.tmux + ["send-keys", "-l", "--", keys], check=True, timeout=120)
        harness_command(self.tmux + ["send-keys", "Enter"], check=True, timeout=120)

    def test_dialogue_result_then_pause(self):
        screen = self.wait_for("Introduzca el primer coeficiente:")
        self.assertNotIn("segundo", screen)
        self.type("1")
        screen = self.wait_for("Introduzca el segundo coeficiente:")
        self.assertNotIn("tercer", screen)
        self.type("-3")
        self.wait_for("Introduzca el tercer coeficiente:")
        self.type("2")

        screen = self.wait_for(PAUSE_LINE)
        equation = screen.find(EQUATION.decode().rstrip("\n"))
        result = screen.find(RESULT.decode())
        self.assertTrue(0 <= equation < result < screen.find(PAUSE_LINE), screen)
        time.sleep(0.2)
        self.assertNotIn("status=", self.screen())  # still waiting for the key

        harness_command(self.tmux + ["send-keys", "-l", "x"], check=True, timeout=120)
        self.assertIn("status=0", self.wait_for("status="))



# A job that makes its process group the terminal's foreground, as a shell
# does for a job in the foreground, SIGTTOU ignored meanwhile so that it
# may; then, given SIGTTIN's disposition and a program, it becomes that
# program, or else it stays, so that its group does.
TAKE_THE_FOREGROUND = """
import os, signal, sys, time
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
terminal = os.open("/dev/tty", os.O_RDWR)
os.tcsetpgrp(terminal, os.getpgrp())
os.close(terminal)
signal.signal(signal.SIGTTOU, signal.SIG_DFL)
if len(sys.argv) > 1:
    signal.signal(signal.SIGTTIN, signal.SIG_IGN if sys.argv[1] == "ignore" else signal.SIG_DFL)
    os.execv(sys.argv[2], sys.argv[2:])
time.sleep(30)
"""
# The session leader, a shell with job control, so that each job has a
# group of its own whose parent is in another: quadratic, its pid in the
# file $3, in the foreground, SIGTTIN as $4 says, its input from the file
# $6 or else the terminal as the leader has it (its O_NONBLOCK too); half a
# second later another job in it.  No job of the leader's own runs in the
# foreground, which would take the terminal from quadratic first.
SESSION = ('set -m; if [ -n "$6" ]; then "$1" -c "$2" "$4" "$5" < "$6" & else "$1" -c "$2" "$4" "$5" & fi; '
           'echo $! > "$3"; sleep 0.5 & wait $!; "$1" -c "$2" & exec sleep 30')


class ForegroundTakenWhileWaiting(unittest.TestCase):
    """quadratic waits in the foreground of its controlling terminal, and
    another process group takes the foreground.  A blocking read or write,
    which the kernel checked when it began, goes on; a non-blocking stream's
    read or write after poll is checked anew: the read stops quadratic by
    SIGTTIN, or fails with EIO where SIGTTIN is ignored, a read error, and
    under TOSTOP the write stops it by SIGTTOU before it has written.  No
    program can make that call as the one begun before: the manual page
    says so."""

    def foreground_taken(self, blocking, ignore_sigttin=False, waiting_to_write=False):
        """What quadratic comes to a second after it started, once the
        terminal has been answered (or, waiting_to_write, drained): (its
        state, Z once it has ended or T stopped, its stdout, or what reached
        the terminal past its filling, and its stderr)."""
        master, slave = pty.openpty()
        tty.setraw(slave)  # the bytes as written, no \r added
        filler = b""
        if waiting_to_write:
            settings = termios.tcgetattr(slave)
            settings[3] |= termios.TOSTOP
            termios.tcsetattr(slave, termios.TCSANOW, settings)
            filler = filled(slave)
        os.set_blocking(slave, blocking)

        def session_leader():
            # started() has made it one; the terminal becomes its own.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with tempfile.TemporaryDirectory() as folder:
            pid_file, out_path, err_path, answers = (Path(folder) / name for name in ("pid", "out", "err", "in"))
            answers.write_bytes(b"1 -3 2\n")
            with open(out_path, "wb") as out, open(err_path, "wb") as err, \
                    started_program(["sh", "-c", SESSION, "sh", sys.executable, TAKE_THE_FOREGROUND,
                                     str(pid_file), "ignore" if ignore_sigttin else "default",
                                     program("quadratic"), str(answers) if waiting_to_write else ""],
                                    stdin=slave, stdout=slave if waiting_to_write else out, stderr=err,
                                    preexec_fn=session_leader):
                deadline = time.monotonic() + 10
                while not pid_file.exists() or not pid_file.read_text().strip():
                    if time.monotonic() > deadline:
                        raise AssertionError("quadratic was not started within 10 s")
                    time.sleep(0.01)
                pid = int(pid_file.read_text())
                time.sleep(1)
                drained = drain_later(os.dup(master), delay=0) if waiting_to_write else None
                if not waiting_to_write:
                    os.write(master, b"1 -3 2\n")
                # What it comes to: ended (a zombie of the sleeping leader) or stopped.
                deadline = time.monotonic() + 10
                while (state := process_state(pid)) not in ("Z", "T"):
                    if time.monotonic() > deadline:
                        raise AssertionError(f"quadratic neither ended nor stopped within 10 s: {state}")
                    time.sleep(0.01)
                time.sleep(0.2)  # for what it wrote to reach the drain
            os.close(master)
            os.close(slave)
            output = drained()[len(filler):] if drained else out_path.read_bytes()
            return state, output, err_path.read_bytes()

    def test_waiting_to_read(self):
        cases = [
            (True, False, ("Z", WHOLE_RUN + PAUSE_MARK, b"")),
            (True, True, ("Z", WHOLE_RUN + PAUSE_MARK, b"")),
            (False, False, ("T", PROMPTS[0], b"")),
            (False, True, ("Z", PROMPTS[0] + PAUSE_MARK, coefficient_message("primer", NOT_READ))),
        ]
        for blocking, ignore_sigttin, expected in cases:
            with self.subTest(blocking=blocking, sigttin_ignored=ignore_sigttin):
                self.assertEqual(self.foreground_taken(blocking, ignore_sigttin), expected)

    def test_waiting_to_write_under_tostop(self):
        # The first prompt waits for room; the blocking write delivers it,
        # and the next stops quadratic.
        for blocking, expected in [(True, ("T", PROMPTS[0], b"")), (False, ("T", b"", b""))]:
            with self.subTest(blocking=blocking):
                self.assertEqual(self.foreground_taken(blocking, waiting_to_write=True), expected)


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



@root_only("TIOCVHANGUP, which wants CAP_SYS_ADMIN")
class HungUpByVhangup(unittest.TestCase):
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


class NonCanonicalTerminal(BlockingOrNot):
    """A terminal with VMIN 0 and a VTIME, blocking and then non-blocking:
    VTIME as a blocking read counts it, across a stop too."""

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


if __name__ == "__main__":
    unittest.main()
