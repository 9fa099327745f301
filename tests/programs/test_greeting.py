"""hello through the real program."""

import os
import tempfile
import unittest
from pathlib import Path

from harness import GREETING, command, program, require, run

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


if __name__ == "__main__":
    unittest.main()
