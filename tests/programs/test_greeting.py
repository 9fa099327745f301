"""hello through the real program."""

import os
import resource
import signal
import tempfile
import unittest
from pathlib import Path

from harness import GREETING, WRITE_FAILED, command, greeting_name, message, program, require, run, with_first_write

HELLO = [program("hello")]


class Greeting(unittest.TestCase):
    def test_the_eleven_bytes_whatever_the_arguments(self):
        for arguments in [[], ["--help"], ["uno", "dos", ""]]:
            with self.subTest(arguments=arguments):
                result = run(HELLO + arguments, b"input nobody reads\n")
                self.assertEqual(result.stdout, GREETING)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.status, 0)

    def test_one_write_of_eleven_bytes(self):
        strace = require("strace", "strace")
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "log")
            # LeakSanitizer cannot run under a tracer: the sanitize build goes without.
            env = {**os.environ, "ASAN_OPTIONS": "detect_leaks=0"}
            command([strace, "-qq", "-e", "trace=write", "-o", log, *HELLO], check=True,
                           capture_output=True, env=env, timeout=60)
            # Its writes to standard output (a coverage build also writes its counts).
            writes = [line.split() for line in Path(log).read_text().splitlines()
                      if line.startswith("write(1,")]
            self.assertEqual(writes, [['write(1,', '"Hola', 'Mundo\\n",', '11)', '=', '11']])

    def test_standard_input_is_left_unread(self):
        with tempfile.NamedTemporaryFile() as file:
            file.write(b"primera linea\nsegunda\n")
            file.flush()
            result = run(HELLO + [file.name], shell_wrap='{ "$1"; cat; } < "$2"')
        self.assertEqual(result.stdout, GREETING + b"primera linea\nsegunda\n")

    def test_the_rest_of_a_short_write_is_written(self):
        result = run(HELLO, shell_wrap=with_first_write("short"))
        self.assertEqual((result.status, result.stdout, result.stderr), (0, GREETING, b""))

    def test_short_write_then_failure(self):
        """A write(2) that takes only "Hola M", and the next one fails."""
        # The file size limit, with SIGXFSZ ignored; a nearly full file
        # system is in test_as_root.py.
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



if __name__ == "__main__":
    unittest.main()
