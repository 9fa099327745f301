"""quadratic on a real terminal (tmux), with a PAUSE that waits for a key."""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from harness import EQUATION, RESULT, program, require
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


if __name__ == "__main__":
    unittest.main()
