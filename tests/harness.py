"""Runs the built programs the way a user does, with a PAUSE of our own.

The programs' paths come from the environment (HELLO, QUADRATIC), set by
ctest.  Every run gets a fresh folder that holds a PAUSE command, first on
PATH: it writes PAUSE_MARK to standard output, so the bytes show whether the
program had flushed its own output before the pause, and appends a line to a
log, so a test can count how often it ran.
"""

import os
import shutil
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

PAUSE_MARK = b"[PAUSE]"

PROMPTS = [
    b"Introduzca el primer coeficiente:  \n",
    b"Introduzca el segundo coeficiente:  \n",
    b"Introduzca el tercer coeficiente:  \n",
]
# The run that solves 1 -3 2: the equation line, the result text, and all of
# standard output before the pause.
EQUATION = b"La ecuacion que tenemos es: 1*x*x + -3*x + 2 = 0\n"
RESULT = b"x toma el valor de 2.000000 y 1.000000"
WHOLE_RUN = b"".join(PROMPTS) + EQUATION + RESULT


def program(name):
    """The program or fixture named by the variable NAME, which must exist."""
    path = os.environ.get(name.upper())
    if not path:
        raise SystemExit(f"{name.upper()} must name the program to test")
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{name.upper()}={path}: no such program")
    return path


def require(command, package):
    """The path of command, or a failure that names the package to install."""
    path = shutil.which(command)
    if not path:
        raise AssertionError(f"{command} is not installed (Debian package {package}): "
                             "./dev.sh install installs it")
    return path


@dataclass
class Run:
    status: int
    stdout: bytes
    stderr: bytes
    pauses: int


class PauseFolder:
    """A folder with the PAUSE command; usable for many runs.  The command is
    the shell script given, or by default one that marks and logs its run."""

    MARK_AND_LOG = (f"printf '%s' '{PAUSE_MARK.decode()}' 2>/dev/null\n"
                    'echo ran >> "$PAUSE_LOG"\n')

    def __init__(self, script=MARK_AND_LOG):
        self._dir = tempfile.TemporaryDirectory(prefix="pause-")
        self.path = Path(self._dir.name)
        self.set_script(script)

    def set_script(self, script):
        """PAUSE becomes script, or goes away for None (the shell's "not found")."""
        pause = self.path / "PAUSE"
        pause.unlink(missing_ok=True)
        if script is not None:
            pause.write_text("#!/bin/sh\n" + script)
            pause.chmod(0o755)

    def environment(self, log):
        env = dict(os.environ)
        env["PATH"] = f"{self.path}:{env.get('PATH', '/usr/bin:/bin')}"
        env["PAUSE_LOG"] = str(log)
        return env

    def close(self):
        self._dir.cleanup()


def run(argv, stdin=b"", stdout=subprocess.PIPE, pause=None, timeout=20, shell_wrap=None,
        stderr=subprocess.PIPE, preexec_fn=None):
    """Runs argv once with stdin (bytes, or a file) as its standard input."""
    own = pause is None
    pause = pause or PauseFolder()
    try:
        with tempfile.NamedTemporaryFile(dir=pause.path, prefix="log-", delete=False) as log:
            log_path = Path(log.name)
        command = list(argv)
        if shell_wrap:
            # e.g. '"$@" >&-' to start the program with a descriptor closed
            command = ["sh", "-c", shell_wrap, "sh", *command]
        feed = {"input": stdin} if isinstance(stdin, bytes) else {"stdin": stdin}
        completed = subprocess.run(
            command,
            **feed,
            stdout=stdout,
            stderr=stderr,
            env=pause.environment(log_path),
            timeout=timeout,
            preexec_fn=preexec_fn,
        )
        pauses = len(log_path.read_text().splitlines())
        log_path.unlink()
        return Run(completed.returncode, completed.stdout or b"", completed.stderr or b"", pauses)
    finally:
        if own:
            pause.close()


def solve_line(output):
    """The result text of a quadratic run, between the equation and the pause."""
    start = output.rfind(b"\n") + 1
    end = output.rfind(PAUSE_MARK)
    return output[start:end].decode()


def run_many(argv, inputs, workers=None):
    """Runs argv once per input, in parallel; the runs in input order."""
    pause = PauseFolder()
    try:
        with ThreadPoolExecutor(max_workers=workers or min(8, os.cpu_count() or 2)) as pool:
            return list(pool.map(lambda data: run(argv, data, pause=pause), inputs))
    finally:
        pause.close()
