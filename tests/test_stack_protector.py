"""The stack protector of the programs' own, from the build tree: what the
canaries call, the stack-clash probe (both read off the unstripped
binaries' symbols), and the failure handler run through the overrun
fixture, linked as the programs are."""

import os
import re
import resource
import tempfile
import unittest

from elf import tool
from harness import program, run

PROGRAMS = {name: program(name) for name in ("hello", "quadratic")}


class Canaries(unittest.TestCase):
    def each(self):
        for name, path in PROGRAMS.items():
            with self.subTest(program=name):
                yield name, path

    def test_canaries_call_the_programs_own_handler(self):
        # Functions with a canary there are (write_all has a local array in
        # both), and each failed check calls the handler of the programs'
        # own; no code reads glibc's guard in the thread control block.
        for _, path in self.each():
            code = tool("objdump", "-d", "-C", "--no-show-raw-insn", path)
            calls = re.findall(r"call\s+\S+ <(__stack_chk_fail\w*)", code)
            self.assertEqual(set(calls), {"__stack_chk_fail_local"})
            self.assertNotRegex(code, r"%gs:")

    def test_one_stack_clash_probe_in_quadratic_main(self):
        # main's frame (the result buffer and the input's 4 KiB) is probed
        # once: a page-sized step down the stack, then an instruction that
        # touches the word at the new stack pointer, whatever the compiler
        # spells it with; no other function has a frame that large.
        code = tool("objdump", "-d", "-C", "--no-show-raw-insn", PROGRAMS["quadratic"])
        probes, function = [], None
        lines = code.splitlines()
        for line, following in zip(lines, lines[1:]):
            header = re.match(r"[0-9a-f]+ <(.+)>:$", line)
            if header:
                function = header.group(1)
            elif re.search(r"sub\s+\$0x1000,%esp", line) and re.search(r"[\s,]\(%esp\)(,|$)", following):
                probes.append(function)
        self.assertEqual(probes, ["main"])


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


if __name__ == "__main__":
    unittest.main()
