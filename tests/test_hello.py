"""hello through the real program."""

import tempfile
import unittest

from harness import program, run

HELLO = [program("hello")]


class Greeting(unittest.TestCase):
    def test_the_eleven_bytes_whatever_the_arguments(self):
        for arguments in [[], ["--help"], ["uno", "dos", ""]]:
            with self.subTest(arguments=arguments):
                result = run(HELLO + arguments, b"input nobody reads\n")
                self.assertEqual(result.stdout, b"Hola Mundo\n")
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.status, 0)

    def test_standard_input_is_left_unread(self):
        with tempfile.NamedTemporaryFile() as file:
            file.write(b"primera linea\nsegunda\n")
            file.flush()
            result = run(HELLO + [file.name], shell_wrap='{ "$1"; cat; } < "$2"')
        self.assertEqual(result.stdout, b"Hola Mundo\nprimera linea\nsegunda\n")

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            result = run(HELLO, stdout=full)
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.startswith(b"hello: "), result.stderr)

    def test_closed_standard_output(self):
        result = run(HELLO, shell_wrap='exec "$@" >&-')
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.startswith(b"hello: "), result.stderr)


if __name__ == "__main__":
    unittest.main()
