"""Both programs on files: where a file as standard input is left, a
file size limit, a nearly full file system, and /dev/kmsg, a device
that takes a write but no lseek."""

import os
import resource
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import (NOT_A_NUMBER, PAUSE_MARK, PROMPTS, RESULT, WRITE_FAILED, coefficient_message, greeting_name,
                     message, program, require, result_text, root_only, run)

HELLO = [program("hello")]
QUADRATIC = [program("quadratic")]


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



class FileSizeLimit(unittest.TestCase):
    """A file that takes only so many bytes: the programs end as any filter
    does, killed by SIGXFSZ, or with the write error when it is ignored."""

    def test_short_write_then_failure(self):
        """A write(2) that takes only "Hola M", and the next one fails."""
        # The file size limit, with SIGXFSZ ignored; a nearly full file
        # system is below.
        def limit_to_six_bytes():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # EFBIG instead of the signal
            resource.setrlimit(resource.RLIMIT_FSIZE, (6, 6))

        with tempfile.NamedTemporaryFile() as file:
            result = run(HELLO, stdout=file, preexec_fn=limit_to_six_bytes)
            written = Path(file.name).read_bytes()
        self.assertEqual(written, b"Hola M")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr, message(greeting_name(), WRITE_FAILED))

    def test_killed_by_sigxfsz_past_the_file_size_limit(self):
        # Like any filter: the first write takes six bytes, the next is past
        # the limit.
        with tempfile.NamedTemporaryFile() as file:
            result = run(HELLO, stdout=file, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (6, 6)))
            written = Path(file.name).read_bytes()
        self.assertEqual((result.status, written, result.stderr), (-signal.SIGXFSZ, b"Hola M", b""))

    def test_sigxfsz_ignored_gives_the_write_error_and_the_pause(self):
        def limit_ignored():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))

        with tempfile.TemporaryFile() as file:
            result = run(QUADRATIC, b"1 -3 2", stdout=file, preexec_fn=limit_ignored)
        self.assertEqual((result.status, result.pauses, result.stderr),
                         (1, 1, message("quadratic", WRITE_FAILED)))


@root_only("a tmpfs mounted in a mount namespace of its own")
class NearlyFullFileSystem(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require("unshare", "util-linux")

    def test_hello_on_a_nearly_full_file_system(self):
        # One 4 KiB page of tmpfs holding a file 6 bytes short of it:
        # hello >> file writes "Hola M", then fails.
        with tempfile.TemporaryDirectory() as folder:
            script = ('mount -t tmpfs -o size=4k tmpfs "$2" && head -c 4090 /dev/zero > "$2/f" && '
                      '{ "$1" >> "$2/f"; status=$?; tail -c +4091 "$2/f"; exit $status; }')
            result = run(["unshare", "--mount", "sh", "-c", script, "sh", HELLO[0], folder])
        self.assertEqual(result.stdout, b"Hola M")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr, message(greeting_name(), WRITE_FAILED))


@root_only("the kernel log as standard error")
class KernelLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/dev/kmsg"):
            raise AssertionError("needs /dev/kmsg, the kernel log")

    def test_messages_reach_the_kernel_log(self):
        # /dev/kmsg takes a write but refuses lseek with EINVAL, where a
        # pipe says ESPIPE: a message must not depend on either.
        for stdin, stdout, line in [
                (b"x\n", os.devnull, coefficient_message("primer", NOT_A_NUMBER).rstrip(b"\n")),
                (b"1 -3 2\n", "/dev/full", message("quadratic", WRITE_FAILED).rstrip(b"\n"))]:
            with self.subTest(message=line):
                log = os.open("/dev/kmsg", os.O_RDONLY | os.O_NONBLOCK)
                try:
                    os.lseek(log, 0, os.SEEK_END)
                    with open("/dev/kmsg", "wb") as kmsg, open(stdout, "wb") as out:
                        result = run(QUADRATIC, stdin, stdout=out, stderr=kmsg)
                    self.assertEqual(result.status, 1)
                    records = []
                    while True:
                        try:
                            records.append(os.read(log, 8192))
                        except BlockingIOError:
                            break
                finally:
                    os.close(log)
                self.assertIn(line, [record.split(b";", 1)[1].rstrip(b"\n") for record in records])


if __name__ == "__main__":
    unittest.main()
