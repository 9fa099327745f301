"""What the built programs are, read off the binaries with readelf and objdump."""

import os
import re
import subprocess
import unittest

from harness import program

PROGRAMS = {name: program(name) for name in ("hello", "quadratic") if os.environ.get(name.upper())}

# Instructions beyond the i686 baseline: SSE and later, MMX.
BEYOND_I686 = re.compile(
    r"%[xy]mm\d|%mm\d|\b(fisttp\w*|[lsm]fence|ldmxcsr|stmxcsr|prefetch\w*|movnti|clflush|emms)\b")


def tool(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


class Binary(unittest.TestCase):
    def each(self):
        for name, path in PROGRAMS.items():
            with self.subTest(program=name):
                yield name, path

    def test_elf32_i386_for_the_old_loader(self):
        for _, path in self.each():
            header = tool("readelf", "-hW", path)
            self.assertRegex(header, r"Class:\s+ELF32")
            self.assertRegex(header, r"Machine:\s+Intel 80386")
            self.assertIn("[Requesting program interpreter: /lib/ld-linux.so.2]",
                          tool("readelf", "-lW", path))

    def test_only_libc_and_libm_while_sqrt_is_called(self):
        for name, path in self.each():
            needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                                    tool("readelf", "-dW", path)))
            imports = self.imports(path)
            expected = {"libc.so.6"} | ({"libm.so.6"} if "sqrt" in imports else set())
            self.assertEqual(needed, expected)

    def test_every_import_binds_at_glibc_2_0(self):
        for _, path in self.each():
            imports = self.imports(path)
            self.assertTrue(imports)
            self.assertEqual({symbol: version for symbol, version in imports.items()
                              if version != "GLIBC_2.0"}, {})

    def test_both_symbol_hash_tables(self):
        # glibc before 2.5 looks symbols up only through DT_HASH.
        for _, path in self.each():
            dynamic = tool("readelf", "-dW", path)
            self.assertRegex(dynamic, r"\(HASH\)")
            self.assertRegex(dynamic, r"\(GNU_HASH\)")

    def test_hardened(self):
        for _, path in self.each():
            dynamic = tool("readelf", "-dW", path)
            segments = tool("readelf", "-lW", path)
            self.assertRegex(tool("readelf", "-hW", path), r"Type:\s+DYN")
            self.assertRegex(dynamic, r"FLAGS_1\)\s+Flags:.*\bPIE\b")
            self.assertRegex(dynamic, r"FLAGS_1\)\s+Flags:.*\bNOW\b")
            self.assertRegex(dynamic, r"\(FLAGS\)\s+.*BIND_NOW")
            self.assertIn("GNU_RELRO", segments)
            stack = re.search(r"GNU_STACK(\s+\S+){5}\s+(\S+)", segments)
            self.assertIsNotNone(stack)
            self.assertNotIn("E", stack.group(2))

    def test_no_instruction_beyond_i686(self):
        for _, path in self.each():
            found = [line for line in tool("objdump", "-d", "--no-show-raw-insn", path).splitlines()
                     if BEYOND_I686.search(line)]
            self.assertEqual(found, [])

    @staticmethod
    def imports(path):
        """Undefined dynamic symbols and the version each binds to ('' for none)."""
        imports = {}
        for line in tool("objdump", "-T", path).splitlines():
            match = re.match(r"[0-9a-f]+\s.*\*UND\*\s+[0-9a-f]+\s+(?:\((\S+)\)|(\S+))?\s*(\S+)$", line)
            if match:
                imports[match.group(3)] = match.group(1) or match.group(2) or ""
        return imports


if __name__ == "__main__":
    unittest.main()
