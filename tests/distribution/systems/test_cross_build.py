"""The source package built by Debian's standard cross build, as a porter or
a build daemon builds i386 on amd64: a fresh minimal amd64 Debian 12 with
the i386 architecture and crossbuild-essential-i386, `apt-get build-dep -a
i386` of the source and `dpkg-buildpackage -a i386`, with the check of the
Build-Depends.  The package must depend on libc6, and its programs must be
the workflow's package's (the build tree's): the same imports and hash
tables, the same code byte for byte from the first function of the
programs' own on, and the same table of runs.  The start files before it
are the compilers' own: libgcc's crtbeginS.o for g++-multilib has endbr32
in its functions, the cross compilers' has not.

Run as root, as   PACKAGE=x.deb WORK_DIR=dir test_cross_build.py
(the .dsc and the source tarballs beside PACKAGE)."""

import re
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from debian_system import (backported_debhelper, checked, debootstrap, field, greeting_program, inside,  # noqa: E402
                           remove_system, unpack_source)
from elf import hash_tables, imports  # noqa: E402
from harness import command, setting  # noqa: E402

PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))
ROOT = WORK / "bookworm-amd64-cross"
BUILD = "/build"
RUN_TABLE = TESTS.parent / "run_table.sh"


START_FILES = {"_start", "_init", "_fini", "deregister_tm_clones", "register_tm_clones",
               "__do_global_dtors_aux", "frame_dummy", "_dl_relocate_static_pie"}


def own_code(unpacked, debug_unpacked, program):
    """The program's own functions (all but the start files'), found by the
    symbols of its -dbgsym package: each one's address and bytes, where a
    call to a __x86.get_pc_thunk (which the linker keeps among the start
    files, so that their sizes move it) reads as a call to its name."""
    binary = unpacked / "usr/bin" / program
    build_id = re.search(r"Build ID: ([0-9a-f]+)", command(["readelf", "-n", str(binary)], check=True,
                         capture_output=True, text=True).stdout).group(1)
    debug = debug_unpacked / "usr/lib/debug/.build-id" / build_id[:2] / f"{build_id[2:]}.debug"
    symbols = command(["nm", "--defined-only", "-S", str(debug)], check=True, capture_output=True,
                      text=True).stdout
    # "address size kind name", or without the size for a symbol that has none
    fields = [line.split() for line in symbols.splitlines()]
    defined = [(int(f[0], 16), int(f[1], 16) if len(f) == 4 else 0, f[-2], f[-1])
               for f in fields if len(f) in (3, 4)]
    thunks = {address: name for address, _, _, name in defined if name.startswith("__x86.get_pc_thunk")}
    own = {name: (address, size) for address, size, kind, name in defined
           if kind in "Tt" and name not in START_FILES and address not in thunks}
    sections = command(["readelf", "-SW", str(binary)], check=True, capture_output=True, text=True).stdout
    text_address = int(re.search(r"\s\.text\s+PROGBITS\s+([0-9a-f]+)", sections).group(1), 16)
    with tempfile.NamedTemporaryFile() as text:
        command(["objcopy", "-O", "binary", "--only-section=.text", str(binary), text.name], check=True)
        code = Path(text.name).read_bytes()

    def with_thunks_named(address, size):
        body = bytearray(code[address - text_address:address - text_address + size])
        for i in range(len(body) - 4):
            target = address + i + 5 + int.from_bytes(body[i + 1:i + 5], "little", signed=True)
            if body[i] == 0xE8 and target in thunks:
                body[i + 1:i + 5] = thunks[target].encode()[-4:]
        return bytes(body)

    return {name: (address, with_thunks_named(address, size)) for name, (address, size) in own.items()}


class CrossBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debootstrap("bookworm", ROOT, WORK / "cache-bookworm-amd64", "--arch=amd64", network=True)
        backported_debhelper(ROOT)
        checked(inside(ROOT, "dpkg", "--add-architecture", "i386"))
        checked(inside(ROOT, "apt-get", "update"))
        checked(inside(ROOT, "apt-get", "install", "-y", "--no-install-recommends",
                       "crossbuild-essential-i386", "dpkg-dev", timeout=1800))
        unpack_source(ROOT, PACKAGE, BUILD)
        checked(inside(ROOT, "apt-get", "build-dep", "-y", "--no-install-recommends", "-a", "i386",
                       "./source", cwd=BUILD, timeout=1800))
        cls.built = inside(ROOT, "dpkg-buildpackage", "-a", "i386", "-us", "-uc", cwd=f"{BUILD}/source",
                           timeout=1800)
        cls.log = WORK / "bookworm-cross-build.log"
        cls.log.write_bytes(cls.built.stdout + cls.built.stderr)
        # Kept beside the log, for a look after the system is gone.
        for deb in (ROOT / BUILD.lstrip("/")).glob("*.deb"):
            shutil.copy(deb, WORK / f"cross-{deb.name}")

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def deb(self):
        return ROOT / BUILD.lstrip("/") / PACKAGE.name

    def test_1_builds_and_depends_on_libc6(self):
        self.assertEqual(self.built.returncode, 0, self.log.read_text(errors="replace")[-4000:])
        self.assertEqual(field(self.deb(), "Depends"), "libc6 (>= 2.0)")

    def test_2_the_same_programs_as_the_workflows_package(self):
        with tempfile.TemporaryDirectory() as folder:
            dbgsym = PACKAGE.name.replace("hola-cuadratica_", "hola-cuadratica-dbgsym_")
            for name, deb in (("cross", self.deb()), ("workflow", PACKAGE),
                              ("cross-dbgsym", self.deb().parent / dbgsym), ("workflow-dbgsym", PACKAGE.parent / dbgsym)):
                command(["dpkg-deb", "-x", str(deb), f"{folder}/{name}"], check=True, timeout=60)
            built = {name: [Path(folder) / name / "usr/bin" / program for program in (greeting_program(PACKAGE), "quadratic")]
                     for name in ("cross", "workflow")}
            for cross, workflow in zip(built["cross"], built["workflow"]):
                with self.subTest(program=cross.name):
                    self.assertEqual(imports(cross), imports(workflow))
                    self.assertEqual(hash_tables(cross), hash_tables(workflow))
                    self.assertEqual(*(own_code(Path(folder) / name, Path(folder) / f"{name}-dbgsym", cross.name)
                                       for name in ("cross", "workflow")))
            tables = [command([str(RUN_TABLE), *map(str, built[name])], check=True, capture_output=True,
                              timeout=600).stdout for name in ("cross", "workflow")]
            self.assertEqual(tables[0], tables[1])


if __name__ == "__main__":
    unittest.main()
