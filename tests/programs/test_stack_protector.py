"""The stack protector of the programs' own, from the build tree: what the
canaries call, the stack-clash probe (both read off the unstripped
binaries' symbols), and the failure handler run through the overrun
fixture, linked as the programs are."""

import os
import re
import resource
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from elf import tool
from harness import drain_later, each_program, full_non_blocking, full_socket, later, program, run, started

MESSAGE = b"*** stack smashing detected ***: terminated\n"



class Canaries(unittest.TestCase):
    def test_canaries_call_the_programs_own_handler(self):
        # Functions with a canary there are (write_all has a local array in
        # both), and each failed check calls the handler of the programs'
        # own; no code reads glibc's guard in the thread control block.
        for _, path in each_program(self):
            code = tool("objdump", "-d", "-C", "--no-show-raw-insn", path)
            calls = re.findall(r"call\s+\S+ <(__stack_chk_fail\w*)", code)
            self.assertEqual(set(calls), {"__stack_chk_fail_local"})
            self.assertNotRegex(code, r"%gs:")

    def test_every_frame_larger_than_a_page_is_probed(self):
        # No function moves the stack pointer down by a page or more in one
        # step without touching the page it steps into: each such step is
        # one page, followed by an instruction that touches the word at the
        # new stack pointer, whatever the compiler spells it with.  The
        # frames larger than a page (quadratic's main holds the input's 4
        # KiB) are what this holds.
        large_frames = []
        for name, path in each_program(self):
            lines = tool("objdump", "-d", "-C", "--no-show-raw-insn", path).splitlines()
            function, frame = None, 0
            for line, following in zip(lines, lines[1:] + [""]):
                header = re.match(r"[0-9a-f]+ <(.+)>:$", line)
                if header:
                    function, frame = header.group(1), 0
                    continue
                step = re.search(r"sub\s+\$0x([0-9a-f]+),%esp", line)
                if not step:
                    continue
                size = int(step.group(1), 16)
                frame += size
                if frame >= 4096 and (name, function) not in large_frames:
                    large_frames.append((name, function))
                if size >= 4096:
                    self.assertEqual(size, 4096, f"{name}: {function}: {line.strip()}")
                    self.assertRegex(following, r"[\s,]\(%esp\)(,|$)", f"{name}: {function}: no probe")
        self.assertIn(("quadratic", "main"), large_frames)


class Guard(unittest.TestCase):
    def assert_random(self, shell_wrap=None):
        # Each of the three upper bytes takes more than one value over 16
        # runs (all alike by chance: 2^-120), and the lowest is 0, which
        # stops a string copy.
        guards = []
        for _ in range(16):
            result = run([program("stack_smash")], shell_wrap=shell_wrap)
            self.assertEqual(result.status, 0, result.stderr)
            guards.append(int(result.stdout.split()[1], 16))
        for byte in range(4):
            values = {guard >> (8 * byte) & 0xff for guard in guards}
            with self.subTest(byte=byte):
                self.assertEqual(values, {0}) if byte == 0 else self.assertGreater(len(values), 1)

    def test_the_guard_is_random_byte_by_byte_but_the_lowest(self):
        self.assert_random()

    def test_random_whatever_a_preloaded_constructor_did_to_the_environment(self):
        preload = program("environment_changes_preload")
        for how in ("unsetenv", "setenv", "putenv", "clearenv"):
            with self.subTest(change=how):
                self.assert_random(shell_wrap=f'CHANGE_ENVIRONMENT={how} FIRST_TO_GO=1 SECOND_TO_GO=2 '
                                              f'LD_PRELOAD={preload} exec "$@"')


class StackProtector(unittest.TestCase):
    """The handler of the programs' own, run (the sanitizer builds, which
    catch the overrun themselves, leave this test out)."""

    def overrun(self, **how):
        return run([program("stack_smash"), "x" * 64], **how)

    def test_overrun_ends_by_sigabrt_whatever_standard_error_is(self):
        with self.subTest(stderr="a pipe without a reader"):
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                self.assertEqual(self.overrun(stderr=write_end).status, -6)
            finally:
                os.close(write_end)
        with self.subTest(stderr="a file at the file size limit"), tempfile.TemporaryFile() as full:
            full.write(b"x" * 4096)
            full.flush()
            limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
            self.assertEqual(self.overrun(stderr=full, preexec_fn=limit).status, -6)
        with self.subTest(stderr="closed"):
            self.assertEqual(self.overrun(shell_wrap='exec "$@" 2>&-').status, -6)
        with self.subTest(stderr="/dev/full"), open("/dev/full", "wb") as device:
            self.assertEqual(self.overrun(stderr=device).status, -6)


    def test_the_message_and_sigabrt_whatever_signal_state_the_parent_hands_down(self):
        # Dispositions and the mask survive exec, and so does a signal
        # pending while blocked.
        def ignored(number):
            return lambda: signal.signal(number, signal.SIG_IGN)

        def blocked(number):
            return lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {number})

        def pending(number):
            def block_and_raise():
                signal.pthread_sigmask(signal.SIG_BLOCK, {number})
                os.kill(os.getpid(), number)
            return block_and_raise

        for number in (signal.SIGABRT, signal.SIGPIPE, signal.SIGXFSZ, signal.SIGTERM):
            for state in (ignored, blocked, pending):
                with self.subTest(signal=number.name, state=state.__name__):
                    result = self.overrun(preexec_fn=state(number))
                    self.assertEqual((result.status, result.stderr), (-signal.SIGABRT, MESSAGE))

    def test_the_message_waits_for_room_on_a_full_standard_error_blocking_or_not(self):
        # The reader comes back after half a second: the message, then SIGABRT.
        for blocking in (True, False):
            with self.subTest(blocking=blocking):
                ours, theirs, filler = full_non_blocking("pipe")
                os.set_blocking(ours, blocking)
                drained = drain_later(theirs)
                try:
                    result = self.overrun(stderr=ours)
                finally:
                    os.close(ours)
                self.assertEqual((result.status, drained()), (-signal.SIGABRT, filler + MESSAGE))

    def test_the_message_on_a_full_socket_as_a_blocking_write_gives_it(self):
        # A unix stream socket whose peer shuts down reading, which poll is
        # not woken for: the write fails, and SIGABRT follows.  A TCP
        # connection with time stamps queued on its error queue, read half a
        # second later: the message, then SIGABRT.
        for name, family in [("unix, shut down for reading", socket.AF_UNIX), ("tcp with time stamps", socket.AF_INET)]:
            for blocking in (True, False):
                with self.subTest(stderr=name, blocking=blocking):
                    ours, theirs, filler = full_socket(family, socket.SOCK_STREAM,
                                                       time_stamps=family == socket.AF_INET)
                    os.set_blocking(ours, blocking)
                    if family == socket.AF_UNIX:
                        joined, expected = later(lambda: theirs.shutdown(socket.SHUT_RD)), None
                    else:
                        joined, expected = drain_later(os.dup(theirs.fileno())), filler + MESSAGE
                    try:
                        result = self.overrun(stderr=ours, timeout=10)
                    finally:
                        os.close(ours)
                        got = joined()
                        theirs.close()
                    self.assertEqual((result.status, got), (-signal.SIGABRT, expected))

    def test_sigterm_and_sigint_end_a_handler_waiting_on_a_full_standard_error(self):
        for blocking in (True, False):
            for number in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(blocking=blocking, signal=number.name):
                    ours, theirs, _ = full_non_blocking("pipe")
                    os.set_blocking(ours, blocking)
                    try:
                        with started([program("stack_smash"), "x" * 64], stdout=subprocess.DEVNULL,
                                     stderr=ours) as process:
                            time.sleep(0.5)
                            self.assertIsNone(process.poll(), "the handler did not wait for room")
                            process.send_signal(number)
                            self.assertEqual(process.wait(timeout=10), -number)
                    finally:
                        os.close(ours)
                        os.close(theirs)


if __name__ == "__main__":
    unittest.main()
