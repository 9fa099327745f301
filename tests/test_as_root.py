"""What only root on a machine of its own can set up: a nearly full file
system and a shell that cannot start, each in a mount namespace of the
test's own, and the kernel log as standard error.  A container without
mount namespaces of its own (autopkgtest's unshare testbed) cannot run
these: they stay build-time tests."""

import os
import shutil
import tempfile
import unittest

from harness import RESULT, program, run

HELLO = [program("hello")]
QUADRATIC = [program("quadratic")]


class AsRoot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0 or not shutil.which("unshare") or not os.path.exists("/dev/kmsg"):
            raise AssertionError("needs root, unshare (util-linux) and /dev/kmsg")

    def test_hello_on_a_nearly_full_file_system(self):
        # One 4 KiB page of tmpfs holding a file 6 bytes short of it:
        # hello >> file writes "Hola M", then fails.
        with tempfile.TemporaryDirectory() as folder:
            script = ('mount -t tmpfs -o size=4k tmpfs "$2" && head -c 4090 /dev/zero > "$2/f" && '
                      '{ "$1" >> "$2/f"; status=$?; tail -c +4091 "$2/f"; exit $status; }')
            result = run(["unshare", "--mount", "sh", "-c", script, "sh", HELLO[0], folder])
        self.assertEqual(result.stdout, b"Hola M")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr, b"hello: no se ha podido escribir en la salida estandar\n")

    def test_a_shell_that_cannot_start_changes_nothing(self):
        # An empty file over /bin/sh.
        with tempfile.NamedTemporaryFile() as empty:
            result = run(["unshare", "--mount", "sh", "-c",
                          'mount --bind "$1" /bin/sh && shift && exec "$@"', "sh", empty.name,
                          *QUADRATIC], b"1 -3 2")
        self.assertEqual((result.status, result.stderr, result.pauses), (0, b"", 0))
        self.assertTrue(result.stdout.endswith(RESULT))

    def test_messages_reach_the_kernel_log(self):
        # /dev/kmsg takes a write but refuses lseek with EINVAL, where a
        # pipe says ESPIPE: a message must not depend on either.
        for stdin, stdout, message in [
                (b"x\n", os.devnull, b"quadratic: el primer coeficiente no es un numero entero"),
                (b"1 -3 2\n", "/dev/full", b"quadratic: no se ha podido escribir en la salida estandar")]:
            with self.subTest(message=message):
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
                self.assertIn(message, [record.split(b";", 1)[1].rstrip(b"\n") for record in records])


if __name__ == "__main__":
    unittest.main()
