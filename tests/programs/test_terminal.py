"""quadratic on a real terminal (tmux), with a PAUSE that waits for a key."""

import fcntl
import os
import pty
import shutil
import sys
import tempfile
import termios
import time
import tty
import unittest
from pathlib import Path

from harness import (EQUATION, NOT_READ, PAUSE_MARK, PROMPTS, RESULT, WHOLE_RUN, coefficient_message, drain_later,
                     filled, process_state, program, require, started_program)
from harness import command as harness_command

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


if __name__ == "__main__":
    unittest.main()
