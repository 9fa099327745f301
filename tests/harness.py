"""Runs the built programs the way a user does, with a PAUSE of our own.

The programs' paths come from the environment (HELLO, QUADRATIC), set by
ctest.  Every run gets a fresh folder that holds a PAUSE command, first on
PATH: it writes PAUSE_MARK to standard output, so the bytes show whether the
program had flushed its own output before the pause, and appends a line to a
log, so a test can count how often it ran.

Every process a test starts goes through started() or command() here: each
gets a process group of its own, which is killed whole when the test is done
with it, on a failure or a time-out too, so that no child and no
grandchild (the pause's shell, a program left waiting) outlives its test.
However the test's process ends, a failure, an interruption or SIGKILL
(ctest's at its time limit), a guardian outside its tree kills every group
it started and had not yet ended; what left its group (a daemon such as
tmux's server) comes back to the test's process, which is its children's
subreaper, and is killed as the process exits.
"""

import atexit
import contextlib
import ctypes
import os
import pty
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

PAUSE_MARK = b"[PAUSE]"

PROMPTS = [
    b"Introduzca el primer coeficiente:  \n",
    b"Introduzca el segundo coeficiente:  \n",
    b"Introduzca el tercer coeficiente:  \n",
]
GREETING = b"Hola Mundo\n"


def equation_line(a, b, c):
    """The line that echoes a*x*x + b*x + c = 0, without its newline."""
    return f"La ecuacion que tenemos es: {a}*x*x + {b}*x + {c} = 0"


def result_text(first, second):
    """The text that gives the roots, each as printf's %f writes it."""
    return f"x toma el valor de {first} y {second}"


# The messages on standard error, as the programs word them.
WRITE_FAILED = "no se ha podido escribir en la salida estandar"
NOT_A_NUMBER = "no es un numero entero"
DIGITS_THEN_MORE = "no es un numero entero: lleva caracteres tras las cifras"
INPUT_ENDED = "no se ha introducido: la entrada ha terminado"
NOT_READ = "no se ha podido leer de la entrada estandar"
OUT_OF_RANGE = "esta fuera del rango de -2147483648 a 2147483647"


def message(program_name, text):
    """The line program_name writes to standard error for text."""
    return f"{program_name}: {text}\n".encode()


def coefficient_message(ordinal, reason):
    """quadratic's line for the coefficient ordinal ("primer", "segundo",
    "tercer") that could not be taken, for reason."""
    return message("quadratic", f"el {ordinal} coeficiente {reason}")


def with_first_write(mode=None, fd=None, read=None, poll=None):
    """A shell_wrap for run() that starts the program with the faulty-write
    preload (FIRST_WRITE_PRELOAD): its first write to fd (standard output if
    None) done as mode says, its first read as read says, and its first
    poll as poll says."""
    settings = [f"LD_PRELOAD={program('first_write_preload')}"]
    settings += [f"FIRST_WRITE={mode}"] if mode else []
    settings += [f"FIRST_WRITE_FD={fd}"] if fd is not None else []
    settings += [f"FIRST_READ={read}"] if read else []
    settings += [f"FIRST_POLL={poll}"] if poll else []
    return " ".join(settings) + ' exec "$@"'


def process_state(pid):
    """The state letter of process pid, as /proc/PID/stat has it; raises
    FileNotFoundError once it is reaped."""
    return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]


# The run that solves 1 -3 2: the equation line, the result text, and all of
# standard output before the pause.
EQUATION = (equation_line(1, -3, 2) + "\n").encode()
RESULT = result_text("2.000000", "1.000000").encode()
WHOLE_RUN = b"".join(PROMPTS) + EQUATION + RESULT


def setting(name):
    """The value of the environment variable name, which ctest sets for the
    test that needs it; a test run by hand without it stops and says so."""
    value = os.environ.get(name)
    if not value:
        raise SystemExit(f"{name} must be set, as ctest sets it for this test "
                         "(ctest --test-dir build -R TEST -V prints its environment)")
    return value


def program(name):
    """The program or fixture named by the variable NAME, which must exist."""
    path = os.environ.get(name.upper())
    if not path:
        raise SystemExit(f"{name.upper()} must name the program to test")
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{name.upper()}={path}: no such program")
    return path


def greeting_name():
    """The name the greeting program goes by, which its messages and its
    manual page use: hello, or what a package installs it as."""
    return Path(program("hello")).name


def each_program(test):
    """(name, path) of hello and quadratic, each within a subTest of test."""
    for name in ("hello", "quadratic"):
        with test.subTest(program=name):
            yield name, program(name)


def require(command, package):
    """The path of command, or a failure that names the package to install."""
    path = shutil.which(command)
    if not path:
        raise AssertionError(f"{command} is not installed (Debian package {package}): "
                             "./dev.sh install installs it")
    return path


def require_root(why):
    """A failure that says why the test needs root, unless it runs as root."""
    if os.geteuid() != 0:
        raise AssertionError(f"needs root: {why}")


def root_only(why):
    """Marks a test class whose cases need root (why says what for), where it
    stands among its stream's cases.  ROOT_TESTS, which ctest sets, says
    whether this run takes them: "run" (a build tree's, as root, where they
    fail without it) or "leave" (the installed package's tests, whose
    testbed cannot give what they need: they are not collected, and ctest's
    own run has them)."""
    def mark(case):
        choice = setting("ROOT_TESTS")
        if choice == "leave":
            return None
        if choice != "run":
            raise SystemExit(f'ROOT_TESTS must be "run" or "leave", not "{choice}"')
        set_up = case.setUpClass.__func__

        def set_up_as_root(cls):
            require_root(why)
            set_up(cls)
        case.setUpClass = classmethod(set_up_as_root)
        return case
    return mark


@dataclass
class Run:
    status: int
    stdout: bytes
    stderr: bytes
    pauses: int
    cpu_seconds: float  # user and system time of the run and what it waited for; one run at a time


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

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class TimedOut(AssertionError):
    """A program or tool that did not end within its time limit: a failure
    where the test has nothing else to say, and an exception of its own for a
    test where running out of time means something."""


class Guardian:
    """A process of its own session, outside the test's tree, told through
    a pipe of each process group the test starts and ends: once the pipe
    closes, the test's process having ended however it ended, it kills
    every group still listed."""

    def __init__(self):
        theirs, self._ours = os.pipe()
        first = os.fork()
        if first == 0:  # the guardian's side
            os.close(self._ours)
            os.setsid()
            if os.fork() != 0:
                os._exit(0)
            groups, pending = set(), b""
            while chunk := os.read(theirs, 4096):
                *lines, pending = (pending + chunk).split(b"\n")
                for line in lines:
                    sign, group = line.split()
                    (groups.add if sign == b"+" else groups.discard)(int(group))
            for group in groups:
                with contextlib.suppress(OSError):
                    os.killpg(group, signal.SIGKILL)
            os._exit(0)
        os.close(theirs)
        os.waitpid(first, 0)

    def tell(self, sign, group):
        with contextlib.suppress(OSError):
            os.write(self._ours, f"{sign} {group}\n".encode())


GUARDIAN = Guardian()
PR_SET_CHILD_SUBREAPER = 36


def end_what_is_left():
    """Kills every process left below the test's: the children that the
    subreaper took in, and theirs."""
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        with contextlib.suppress(OSError, IndexError, ValueError):
            fields = stat.read_text().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(stat.parent.name))
    below, queue = [], list(children.get(os.getpid(), []))
    while queue:
        pid = queue.pop()
        below.append(pid)
        queue += children.get(pid, [])
    for pid in below:
        with contextlib.suppress(OSError):
            os.kill(pid, signal.SIGKILL)
    with contextlib.suppress(ChildProcessError):
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass


ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
atexit.register(end_what_is_left)
# SIGTERM and SIGHUP end the test as an exception does, so that the above runs.
for _number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_number, lambda number, frame: sys.exit(128 + number))


def kill_group(process):
    """Kills process's whole process group and reaps process."""
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(process.pid, signal.SIGKILL)
    try:
        process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"pid {process.pid} outlived SIGKILL by 60 s") from None


@contextlib.contextmanager
def started(argv, **popen):
    """subprocess.Popen(argv, **popen) in a process group of its own; the
    group is killed when the block ends, however it ends."""
    process = subprocess.Popen(argv, start_new_session=True, **popen)
    GUARDIAN.tell("+", process.pid)
    try:
        yield process
    finally:
        kill_group(process)
        GUARDIAN.tell("-", process.pid)
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                with contextlib.suppress(OSError):
                    stream.close()


def command(argv, input=None, timeout=120, check=False, **popen):
    """subprocess.run for a tool a test needs, through started(): the
    CompletedProcess; a time-out raises TimedOut, naming the command."""
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    if popen.pop("capture_output", False):
        popen["stdout"] = popen["stderr"] = subprocess.PIPE
    with started(argv, **popen) as process:
        try:
            stdout, stderr = process.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimedOut(f"{' '.join(map(str, argv))} did not end within {timeout} s") from None
    completed = subprocess.CompletedProcess(argv, process.returncode, stdout, stderr)
    if check:
        completed.check_returncode()
    return completed


@contextlib.contextmanager
def started_program(argv, pause=None, **popen):
    """A program started as run() starts it, left running for the test to
    talk to; .pauses() tells how often its PAUSE ran so far."""
    own = pause is None
    pause = pause or PauseFolder()
    try:
        with tempfile.NamedTemporaryFile(dir=pause.path, prefix="log-", delete=False) as log:
            log_path = Path(log.name)
        with started(list(argv), env=pause.environment(log_path), **popen) as process:
            process.pauses = lambda: len(log_path.read_text().splitlines())
            yield process
        log_path.unlink()
    finally:
        if own:
            pause.close()


def run(argv, stdin=b"", stdout=subprocess.PIPE, pause=None, timeout=20, shell_wrap=None,
        stderr=subprocess.PIPE, preexec_fn=None):
    """Runs argv once with stdin (bytes, or a file) as its standard input."""
    command_line = list(argv)
    if shell_wrap:
        # e.g. '"$@" >&-' to start the program with a descriptor closed
        command_line = ["sh", "-c", shell_wrap, "sh", *command_line]
    feed = {"stdin": subprocess.PIPE} if isinstance(stdin, bytes) else {"stdin": stdin}
    with started_program(command_line, pause, stdout=stdout, stderr=stderr,
                         preexec_fn=preexec_fn, **feed) as process:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        try:
            out, err = process.communicate(stdin if isinstance(stdin, bytes) else None,
                                           timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimedOut(f"{argv[0]} did not end within {timeout} s") from None
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return Run(process.returncode, out or b"", err or b"", process.pauses(), cpu)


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


def full_non_blocking(kind):
    """A non-blocking stream that takes no more bytes, for a program's end:
    (the program's descriptor, the other end's, the bytes already in it)."""
    if kind == "pipe":
        theirs, ours = os.pipe()
    elif kind == "socket":
        a, b = socket.socketpair()
        theirs, ours = os.dup(a.fileno()), os.dup(b.fileno())
        a.close()
        b.close()
    else:
        theirs, ours = pty.openpty()
        tty.setraw(ours)  # the bytes as written, no \r added
    return ours, theirs, filled(ours)


def filled(fd):
    """Writes dots to fd, made non-blocking, until it takes no more, not a
    byte, even a tenth of a second later (a pseudo-terminal and a TCP
    connection make room again as the kernel moves what they hold on to
    the other side): the bytes written."""
    os.set_blocking(fd, False)
    filler = b""
    while True:
        before = len(filler)
        for size in (4096, 1):
            with contextlib.suppress(BlockingIOError):
                while True:
                    filler += b"." * os.write(fd, b"." * size)
        if len(filler) == before:
            return filler
        time.sleep(0.1)


def drain_later(fd, delay=0.5):
    """Reads fd to its end in a thread, after delay; join() gives the bytes."""
    got = []

    def drain():
        time.sleep(delay)
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # a pty's master once the other end is closed
                break
            if not chunk:
                break
            got.append(chunk)

    thread = threading.Thread(target=drain, daemon=True)
    thread.start()

    def joined():
        thread.join(timeout=30)
        if thread.is_alive():
            raise AssertionError("the stream's other end was not closed within 30 s")
        os.close(fd)
        return b"".join(got)
    return joined


def wait_for_state(pid, state):
    """Waits until the process pid is in state (as /proc/PID/stat has it)."""
    deadline = time.monotonic() + 10
    while process_state(pid) != state:
        if time.monotonic() > deadline:
            raise AssertionError(f"pid {pid} not in state {state} within 10 s")
        time.sleep(0.01)


def full_socket(family, kind, time_stamps=False):
    """A connected pair whose one end, ours, takes no more bytes: (ours as
    a descriptor, theirs as a socket, the bytes already in it); with
    time_stamps, each write to ours queues one on its error queue."""
    if family == socket.AF_UNIX:
        a, b = socket.socketpair(family, kind)
    else:
        with socket.create_server(("127.0.0.1", 0)) as server:
            a = socket.create_connection(server.getsockname())
            b, _ = server.accept()
        # Small buffers, so that it is full soon.
        b.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        a.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    if time_stamps:
        b.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPING, TIME_STAMPS)
    ours = os.dup(b.fileno())
    b.close()
    return ours, a, filled(ours)


def later(action, delay=0.5):
    """Runs action() in a thread after delay; the result waits for it."""
    thread = threading.Thread(target=lambda: (time.sleep(delay), action()), daemon=True)
    thread.start()

    def joined():
        thread.join(timeout=30)
        if thread.is_alive():
            raise AssertionError("the other end's action did not end within 30 s")
    return joined


# Transmit time stamps, each queued on the socket's error queue as its
# bytes leave: SOF_TIMESTAMPING_TX_SOFTWARE | SOFTWARE | OPT_TSONLY.
SO_TIMESTAMPING, TIME_STAMPS = 37, (1 << 1) | (1 << 4) | (1 << 11)
IP_RECVERR = 11
