"""What the programs are, read off the binaries with readelf and objdump:
the build tree's or the installed, stripped ones alike."""

import re
import tempfile
import unittest

from elf import hash_tables, imports, needed, tool
from harness import command, each_program, require


# What an i686 (P6, Pentium Pro and II, no MMX or SSE) executes: its integer
# instructions and the x87's, in objdump's AT&T spelling, where a size suffix
# (b, w, l; s, l, t, ll on x87 memory operands) may follow.  Whatever else a
# compiler emits fails the check, whatever its name.  Two later encodings
# are allowed for what an i686 makes of them:
#  - endbr32 (f3 0f 1e fb), from the start files: a hint NOP on every P6.
#  - tzcnt (f3 0f bc): on a processor before BMI1 the f3 prefix is ignored
#    and it runs as bsf, which agrees with tzcnt except on a zero input.
#    GCC emits it for std::countr_zero only where the input cannot be zero
#    (exact_root.cpp's counts, whose zero cases are branched off before).
I686_INTEGER = set("""
    aaa aad aam aas adc add and arpl bound bsf bsr bswap bt btc btr bts call lcall cbtw cwtl cltd
    cwtd clc cld cli cmc cmp cmps cmpxchg cmpxchg8b cpuid daa das dec div enter hlt idiv imul in
    inc ins int int3 into iret jmp ljmp lahf lar lds lea leave les lfs lgs lods loop loope loopne
    lsl lss mov movs movsbl movsbw movswl movzbl movzbw movzwl mul neg nop not or out outs pop
    popa popf push pusha pushf rcl rcr rdtsc rdpmc ret lret rol ror sahf sal sar sbb scas shl shld
    shr shrd stc std sti stos sub sysenter test ud2 xadd xchg xlat xor endbr32 tzcnt""".split())
CONDITION = r"(?:n?(?:[abglepsoz]|ae|be|ge|le|c|na|nb|nbe|nae|nge|nle)|po|pe)"
I686_PATTERNS = re.compile(
    rf"^(?:j{CONDITION}|jcxz|jecxz|set{CONDITION}|cmov{CONDITION}|fcmovn?(?:b|e|be|u)|"
    r"f(?:i?ld|i?st|i?stp|bld|bstp|i?add|addp|i?sub|subp|i?subr|subrp|i?mul|mulp|i?div|divp|"
    r"i?divr|divrp|chs|abs|sqrt|rndint|scale|xtract|prem1?|i?comp?|compp|ucomp?|ucompp|u?comip?|"
    r"tst|xam|ldz|ld1|ldpi|ldl2e|ldl2t|ldlg2|ldln2|sin|cos|sincos|ptan|patan|2xm1|yl2x|yl2xp1|"
    r"xch|free|incstp|decstp|n?init|n?clex|n?stcw|ldcw|n?stenv|ldenv|n?save|rstor|n?stsw|wait|nop)"
    r"(?:s|l|t|ll)?)$")
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "data16", "addr16", "cs", "ds", "es",
            "fs", "gs", "ss", "notrack"}


def beyond_i686(path):
    """The instructions in path's code that an i686 does not execute."""
    found = []
    for line in tool("objdump", "-d", "--no-show-raw-insn", path).splitlines():
        fields = line.split("\t")
        if len(fields) < 2 or not re.match(r"\s*[0-9a-f]+:$", fields[0]):
            continue
        words = fields[1].split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if not words:
            continue
        mnemonic = words[0]
        if not (mnemonic in I686_INTEGER or I686_PATTERNS.match(mnemonic)
                or (mnemonic[-1] in "bwl" and mnemonic[:-1] in I686_INTEGER)):
            found.append(line.strip())
    return found


class Binary(unittest.TestCase):
    def test_elf32_i386_for_the_old_loader(self):
        for _, path in each_program(self):
            header = tool("readelf", "-hW", path)
            self.assertRegex(header, r"Class:\s+ELF32")
            self.assertRegex(header, r"Machine:\s+Intel 80386")
            self.assertIn("[Requesting program interpreter: /lib/ld-linux.so.2]",
                          tool("readelf", "-lW", path))

    def test_needs_libc_alone(self):
        # sqrt is the x87 instruction: no libm, whichever g++ built it.
        for _, path in each_program(self):
            self.assertEqual(needed(path), ["libc.so.6"])

    def test_every_import_binds_at_glibc_2_0(self):
        # What each program calls of glibc, and all of it at GLIBC_2.0.
        writing = {"write", "poll", "send", "getsockname", "getsockopt", "ioctl", "__errno_location",
                   "__libc_start_main"}
        expected = {"hello": writing,
                    "quadratic": writing | {"read", "tcgetattr", "sigaction", "snprintf", "system"}}
        for name, path in each_program(self):
            bound = imports(path)
            self.assertEqual(set(bound), expected[name])
            self.assertEqual({symbol: version for symbol, version in bound.items()
                              if version != "GLIBC_2.0"}, {})

    def test_both_symbol_hash_tables(self):
        # glibc before 2.5 looks symbols up only through DT_HASH.
        for _, path in each_program(self):
            self.assertEqual(hash_tables(path), ["GNU_HASH", "HASH"])

    def test_hardened(self):
        for _, path in each_program(self):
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
        for _, path in each_program(self):
            self.assertEqual(beyond_i686(path), [])

    def test_the_i686_check_catches_newer_instructions(self):
        code = "popcnt %eax, %ecx\ncrc32b %al, %ecx\nlzcnt %eax, %ecx\nmovbe (%eax), %ecx\n" \
               "andn %eax, %ebx, %ecx\naddsd %xmm0, %xmm1\nfisttpl (%eax)\nemms\n" \
               "cmovne %eax, %ecx\nfcomip %st(1), %st\ntzcnt %eax, %ecx\n"
        with tempfile.TemporaryDirectory() as scratch:
            command([require("as", "binutils"), "--32", "-o", f"{scratch}/newer.o", "-"],
                           input=code, text=True, check=True, timeout=60)
            found = [line.split("\t")[-1].split()[0] for line in beyond_i686(f"{scratch}/newer.o")]
        self.assertEqual(found, ["popcnt", "crc32", "lzcnt", "movbe", "andn", "addsd", "fisttpl", "emms"])

    def test_the_stack_protector_imports_nothing(self):
        # The canaries' failure calls the programs' own handler, not
        # glibc's __stack_chk_fail (GLIBC_2.4), and no guard is read from
        # glibc's thread control block.
        for _, path in each_program(self):
            self.assertEqual([symbol for symbol in imports(path) if "stack_chk" in symbol], [])
            self.assertNotRegex(tool("objdump", "-d", "--no-show-raw-insn", path), r"%gs:")


if __name__ == "__main__":
    unittest.main()
