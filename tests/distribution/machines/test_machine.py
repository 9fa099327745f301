"""The package on a real 32-bit x86 machine: qemu-system-i386 with TCG, which
enforces the CPU model (a pentium2 has no SSE, a pentium3 adds it), boots an
i386 Debian kernel from the image make_image.py made, and root works on the
serial console as a user at a terminal would:

  boot        wait for the shell on ttyS0
  install     dpkg -i the package the workflow built
  table       the table of runs (tests/run_table.sh), whose bytes must
              equal the same package's run on this machine, read back
              from the guest's payload disk with debugfs
  dialogue    quadratic typed at: one number per line, all three on one
              line, a bad number, Ctrl-D at a prompt, Ctrl-C at a PAUSE
              that waits, which ends only the pause
  overrun     the stack overrun fixture: the message, SIGABRT, a guard
              that differs between two runs
  remove      dpkg --purge
  power off   and qemu ends

Each step has a time limit of its own; a failure names the step and keeps
the serial log in WORK_DIR/SUITE-KERNEL-CPU/serial.log.

Run as root, as   SUITE=bookworm KERNEL=686 CPU=pentium2 PACKAGE=x.deb
STACK_SMASH=fixture RUN_TABLE=tests/run_table.sh WORK_DIR=dir test_machine.py"""

import contextlib
import difflib
import re
import shutil
import socket
import subprocess
import sys
import time
import unittest
from pathlib import Path

import pexpect
import pexpect.fdpexpect

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from debian_system import greeting_program  # noqa: E402
from harness import (DIGITS_THEN_MORE, INPUT_ENDED, PROMPTS, RESULT, coefficient_message, command,  # noqa: E402
                     require_root, setting, started)

SUITE = setting("SUITE")
KERNEL = setting("KERNEL")
CPU = setting("CPU")
PACKAGE = Path(setting("PACKAGE"))
STACK_SMASH = Path(setting("STACK_SMASH"))
RUN_TABLE = Path(setting("RUN_TABLE"))
WORK = Path(setting("WORK_DIR"))
IMAGES = WORK / "images" / SUITE
RUN = WORK / f"{SUITE}-{KERNEL}-{CPU}"
SERIAL_LOG = RUN / "serial.log"

SHELL_PROMPT = "guest# "
NOT_FOUND = "PAUSE: not found"


def prompt(number):
    """The number'th prompt as the terminal shows it."""
    return re.escape(PROMPTS[number].decode().rstrip("\n")) + r"\r\n"


INTERRUPT = "\x03"  # Ctrl-C
END_OF_INPUT = "\x04"  # Ctrl-D
# name, command line, what the terminal shows and what is then typed, status
DIALOGUES = [
    ("one number per line", "quadratic",
     [(prompt(0), "1\n"), (prompt(1), "-3\n"), (prompt(2), "2\n"), (re.escape(RESULT.decode()), None),
      (re.escape(NOT_FOUND), None)], 0),
    ("all three on one line", "quadratic",
     [(prompt(0), "1 -3 2\n"), (prompt(1) + prompt(2) + re.escape("La ecuacion"), None),
      (re.escape(RESULT.decode()), None)], 0),
    ("a bad number", "quadratic",
     [(prompt(0), "1.5\n"), (re.escape(coefficient_message("primer", DIGITS_THEN_MORE).decode().rstrip()), None),
      (re.escape(NOT_FOUND), None)], 1),
    ("Ctrl-D at a prompt", "quadratic",
     [(prompt(0), "7\n"), (prompt(1), END_OF_INPUT),
      (re.escape(coefficient_message("segundo", INPUT_ENDED).decode().rstrip()), None)], 1),
    # The result is on the screen while the pause waits; Ctrl-C ends only it.
    ("Ctrl-C at a PAUSE that waits", "PATH=/tmp/waiting:$PATH quadratic",
     [(prompt(0), "1 -3 2\n"), (re.escape(RESULT.decode()), INTERRUPT)], 0),
]


class Machine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_root("the machines workflow")
        if not (IMAGES / ".complete").exists():
            raise AssertionError(f"no image in {IMAGES}: its make_image test did not pass")
        shutil.rmtree(RUN, ignore_errors=True)
        payload = RUN / "payload"
        payload.mkdir(parents=True)
        for path in (PACKAGE, STACK_SMASH, RUN_TABLE):
            shutil.copy(path, payload / path.name)
        cls.payload_disk = RUN / "payload.raw"
        command(["mkfs.ext4", "-q", "-F", "-L", "payload", "-d", str(payload), str(cls.payload_disk),
                        "64M"], check=True, timeout=120)
        serial = RUN / "serial.socket"
        cls.qemu_log = open(RUN / "qemu.log", "wb")
        # Through the harness: however the test ends, qemu's whole process
        # group is killed, and waited for within a limit.
        cls.stack = contextlib.ExitStack()
        cls.qemu = cls.stack.enter_context(started(
            ["qemu-system-i386", "-accel", "tcg", "-cpu", CPU, "-m", "512", "-nodefaults",
             "-display", "none", "-no-reboot",
             "-kernel", str(IMAGES / f"vmlinuz-{KERNEL}"), "-initrd", str(IMAGES / f"initrd-{KERNEL}"),
             # Disks by label: the kernel may name the two in either order.
             "-append", "root=LABEL=guest rw console=ttyS0,115200 panic=-1 quiet loglevel=3",
             # The system disk is never written; the payload keeps what the guest leaves there.
             "-drive", f"file={IMAGES / 'disk.raw'},format=raw,if=ide,index=0,snapshot=on",
             "-drive", f"file={cls.payload_disk},format=raw,if=ide,index=1",
             "-serial", f"unix:{serial},server=on,wait=on"],
            stdin=subprocess.DEVNULL, stdout=cls.qemu_log, stderr=subprocess.STDOUT))
        cls.socket = socket.socket(socket.AF_UNIX)
        for _ in range(100):
            try:
                cls.socket.connect(str(serial))
                break
            except (FileNotFoundError, ConnectionRefusedError):
                time.sleep(0.1)
        cls.console = pexpect.fdpexpect.fdspawn(cls.socket.fileno(), encoding="ascii",
                                                codec_errors="replace")
        cls.console.logfile_read = open(SERIAL_LOG, "w")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()
        cls.qemu_log.close()
        cls.console.logfile_read.close()
        cls.socket.close()

    @contextlib.contextmanager
    def step(self, name):
        """Turns a wait that times out, or a console that closes, into a
        failure that says which step it was."""
        self.current = name
        try:
            yield
        except (pexpect.TIMEOUT, subprocess.TimeoutExpired):
            self.fail(f"{SUITE} {KERNEL} {CPU}: step '{name}' timed out; serial log {SERIAL_LOG}")
        except pexpect.EOF:
            self.fail(f"{SUITE} {KERNEL} {CPU}: step '{name}': the console closed; "
                      f"serial log {SERIAL_LOG}")
        except AssertionError as error:
            raise AssertionError(f"{SUITE} {KERNEL} {CPU}: step '{name}': {error}; "
                                 f"serial log {SERIAL_LOG}") from None

    def shell(self, line, limit=120):
        """Runs a command line at the guest's shell: its status and output."""
        marker = f"END{time.monotonic_ns()}"
        self.console.sendline(f"{line}; echo {marker}-$?-")
        self.console.expect(rf"{marker}-(\d+)-", timeout=limit)
        output = self.console.before
        status = int(self.console.match.group(1))
        self.console.expect_exact(SHELL_PROMPT, timeout=limit)
        return status, output

    def expect(self, pattern, limit=60):
        self.console.expect(pattern, timeout=limit)

    def test_machine(self):
        with self.step("boot"):
            self.expect(re.escape(SHELL_PROMPT), limit=900)
            # No line wrapping of the long command lines the driver types.
            self.shell("stty cols 1000")
            status, output = self.shell("uname -rm; grep -m1 '^model name' /proc/cpuinfo")
            self.assertIn(f"-{KERNEL} i686", output)
            print(f"{SUITE} {KERNEL} {CPU}:{output}", file=sys.stderr)

        with self.step("install"):
            self.assertEqual(self.shell("mount LABEL=payload /mnt")[0], 0)
            status, output = self.shell(f"dpkg -i /mnt/{PACKAGE.name}")
            self.assertEqual(status, 0, output)

        with self.step("table"):
            status, output = self.shell(
                f"sh /mnt/{RUN_TABLE.name} /usr/bin/{greeting_program(PACKAGE)} /usr/bin/quadratic > /mnt/table.txt",
                600)
            self.assertEqual(status, 0, output)
            # Unmounted, the payload disk is whole for debugfs to read here.
            self.assertEqual(self.shell("umount /mnt")[0], 0)
            guest = command(["debugfs", "-R", "cat /table.txt", str(self.payload_disk)],
                                   check=True, capture_output=True, text=True, timeout=120).stdout
            unpacked = RUN / "package"
            command(["dpkg-deb", "-x", str(PACKAGE), str(unpacked)], check=True, timeout=120)
            here = command([str(RUN_TABLE), str(unpacked / "usr/bin" / greeting_program(PACKAGE)),
                                   str(unpacked / "usr/bin/quadratic")],
                                  check=True, capture_output=True, text=True, timeout=120).stdout
            self.assertTrue(guest, "the guest wrote no table")
            difference = "".join(difflib.unified_diff(here.splitlines(True), guest.splitlines(True),
                                                      "this machine", "guest", n=8))
            if guest != here:
                self.fail("the guest's table differs from this machine's:\n" + difference[:4000])
            self.assertEqual(self.shell("mount LABEL=payload /mnt")[0], 0)

        self.shell("mkdir -p /tmp/waiting && printf '#!/bin/sh\\nread line\\n' > /tmp/waiting/PAUSE"
                   " && chmod +x /tmp/waiting/PAUSE")
        for name, line, exchange, status in DIALOGUES:
            with self.step(f"dialogue: {name}"):
                self.console.sendline(f"{line}; echo status=$?")
                for pattern, keys in exchange:
                    self.expect(pattern)
                    if keys == INTERRUPT:
                        time.sleep(2)  # the pause is waiting by now
                    if keys:
                        self.console.send(keys)
                self.expect(f"status={status}")
                self.console.expect_exact(SHELL_PROMPT, timeout=60)

        with self.step("overrun"):
            status, output = self.shell(f"/mnt/{STACK_SMASH.name} {'x' * 64}")
            self.assertEqual(status, 128 + 6, output)  # SIGABRT
            self.assertIn("*** stack smashing detected ***: terminated", output)
            status, output = self.shell(f"/mnt/{STACK_SMASH.name}; /mnt/{STACK_SMASH.name}")
            guards = re.findall(r"guard ([0-9a-f]{8})", output)
            self.assertEqual(len(guards), 2, output)
            self.assertNotEqual(guards[0], guards[1])

        with self.step("remove"):
            status, output = self.shell("dpkg --purge hola-cuadratica")
            self.assertEqual(status, 0, output)
            self.assertEqual(self.shell("test -e /usr/bin/quadratic")[0], 1)
            self.assertEqual(self.shell("umount /mnt")[0], 0)

        with self.step("power off"):
            self.console.sendline("systemctl poweroff")
            self.qemu.wait(timeout=300)


if __name__ == "__main__":
    unittest.main()
