"""The source package built for every Debian release architecture the way
Debian builds it, and the programs of each the same as the i386 package's.

In a fresh minimal amd64 Debian 13 (SUITES says when Debian 12 instead):
natively for amd64, and for the others with Debian's cross toolchains
(crossbuild-essential-ARCH, `apt-get build-dep -a ARCH`, `dpkg-buildpackage
-a ARCH`).  Each package must hold
the i386 package's files and depend on its own C library, and lintian must
be silent on it, as on the i386 package; its programs, run
under qemu-user on that system's libraries, must give the i386 package's
programs' status, standard output and standard error, byte for byte, on the
table of runs (tests/run_table.sh), the dialogue's tables, and the roots:
the vector files whole, and fifty of each other family that the roots'
tests check against the exact reference.

Run as root, as   PACKAGE=x.deb WORK_DIR=dir test_architectures.py
(the .dsc and the source tarballs beside PACKAGE)."""

import importlib
import os
import re
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(TESTS / "distribution"))
from debian_system import (backported_debhelper, checked, debootstrap, field, files_of,  # noqa: E402
                           greeting_program, host_lintian, inside, remove_system, unpack_source)
from harness import command, require, run_many, setting  # noqa: E402

PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))
BUILD = "/build"
RUN_TABLE = TESTS / "run_table.sh"

# Debian 13's release architectures, each with the qemu-user emulator that
# runs its programs: amd64 is this system's own, built natively; armel is
# still built by Debian 13, with no installer of its own.
QEMU = {"amd64": "qemu-x86_64", "arm64": "qemu-aarch64", "armel": "qemu-arm", "armhf": "qemu-arm",
        "ppc64el": "qemu-ppc64le", "riscv64": "qemu-riscv64", "s390x": "qemu-s390x"}
NATIVE = "amd64"
# Where the architecture's baseline has a fused multiply-add: the objdump
# that reads its code, its square root's mnemonic (which shows that the
# roots' code was read) and its fused multiply-adds'.  The roots' error
# bound is proven for each operation rounded on its own, so quadratic must
# have none: the build turns contraction off.
FUSED = {"arm64": ("aarch64-linux-gnu", r"\sfsqrt\s", r"\sfn?m(add|sub)\s"),
         "ppc64el": ("powerpc64le-linux-gnu", r"\s(fsqrt|xssqrtdp)\s", r"\s(fn?m(add|sub)s?|xsn?m(add|sub)[am]dp)\s"),
         "riscv64": ("riscv64-linux-gnu", r"\sfsqrt\.d\s", r"\sfn?m(add|sub)\.d\s"),
         "s390x": ("s390x-linux-gnu", r"\ssqdbr\s", r"\s(madbr?|msdbr?|wfn?m[as]db)\s")}
# Each is built in Debian 13; one whose Debian 13 C library the archive
# this machine reaches cannot give (its index lists a version that its pool
# has for some architectures only, and which ones changes from day to day)
# in Debian 12 instead, with debhelper from bookworm-backports as dev.sh
# has it, and says so.  riscv64 has no Debian 12.
SUITES = ["trixie", "bookworm"]


def extracted(deb, folder):
    command(["dpkg-deb", "-x", str(deb), str(folder)], check=True, timeout=60)
    return folder


def root(suite):
    return WORK / f"{suite}-amd64-architectures"


def interpreter(program):
    """The dynamic loader that program names (PT_INTERP)."""
    headers = command(["readelf", "-lW", str(program)], check=True, capture_output=True, text=True,
                      timeout=60).stdout
    return re.search(r"\[Requesting program interpreter: (.*?)\]", headers).group(1)


def programs_run_by(wrappers, arch, system, unpacked, greeting):
    """Scripts that run the unpacked package's greeting program and quadratic
    under arch's qemu-user, with the loader and libraries of system, where
    the package was built: the commands that the table of runs takes.  The
    loader is named as system resolves it: qemu -L finds a file in system
    first, but an absolute symbolic link there (Debian 12's /lib64/ld64.so.2
    on ppc64el) would lead it back to this machine's own tree."""
    scripts = []
    for program in (greeting, "quadratic"):
        binary = unpacked / "usr/bin" / program
        loader = checked(inside(system, "readlink", "-e", interpreter(binary))).stdout.decode().strip()
        script = wrappers / f"{arch}-{program}"
        script.write_text(f'#!/bin/sh\nexec {QEMU[arch]} -L {system} {system}{loader} {binary} "$@"\n')
        script.chmod(0o755)
        scripts.append(script)
    return scripts


def inputs(quadratic):
    """Every input the programs are compared on: the dialogue's tables, and
    the roots' triples, one per line.  The dialogue's tests name the program
    they test when imported: quadratic, the reference."""
    os.environ["QUADRATIC"] = str(quadratic)
    dialogue = importlib.import_module("programs.test_dialogue")
    roots = importlib.import_module("roots.test_roots")
    texts = [coefficients for coefficients, _, _ in dialogue.Roots.TABLE]
    texts += [text for text, _, _, _ in dialogue.BadInput.TABLE]
    whole = ("near midpoints found by search", "misrounded by the fast path alone")
    for name, triples in roots.families().items():
        step = 1 if name in whole else max(1, len(triples) // 50)
        texts += [f"{a}\n{b}\n{c}\n" for a, b, c in triples[::step]]
    return [text.encode() for text in texts]


class Architectures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for emulator in sorted(set(QEMU.values())):
            require(emulator, "qemu-user")
        cls.lintian = host_lintian()
        cls.logs, cls.suite = {}, {}
        left = list(QEMU)
        for suite in SUITES:
            cls.build_in(suite, left)
            left = [arch for arch in left if arch not in cls.suite]
            if not left:
                break
            print(f"not fetched from Debian {suite}'s archive, so built in the next release: {left}",
                  file=sys.stderr)
        cls.folder = tempfile.TemporaryDirectory()
        folder = Path(cls.folder.name)
        greeting = greeting_program(PACKAGE)
        i386 = extracted(PACKAGE, folder / "i386") / "usr/bin"
        cls.inputs = inputs(i386 / "quadratic")
        cls.expected_table = command([str(RUN_TABLE), str(i386 / greeting), str(i386 / "quadratic")],
                                     check=True, capture_output=True, timeout=600).stdout
        cls.expected_runs = run_many([str(i386 / "quadratic")], cls.inputs)
        cls.greeting = greeting

    @classmethod
    def build_in(cls, suite, arches):
        """Builds the package for arches in a fresh amd64 system of suite;
        an architecture whose build dependencies could not be fetched is
        left out of cls.suite, for the next release to try."""
        system = root(suite)
        foreign = [arch for arch in arches if arch != NATIVE]
        debootstrap(suite, system, WORK / f"cache-{suite}-amd64", "--arch=amd64", network=True)
        if suite == "bookworm":
            backported_debhelper(system)
        for arch in foreign:
            checked(inside(system, "dpkg", "--add-architecture", arch))
        checked(inside(system, "apt-get", "update", timeout=1800))
        checked(inside(system, "apt-get", "install", "-y", "--no-install-recommends", "build-essential",
                       "dpkg-dev", timeout=3600))
        unpack_source(system, PACKAGE, BUILD)
        for arch in arches:
            cross = [] if arch == NATIVE else ["-a", arch]
            build_dep = ["apt-get", "build-dep", "-y", "--no-install-recommends", *cross, "./source"]
            # Fetched first, so that no cross toolchain is installed for an
            # architecture that falls to the next release.
            fetched = inside(system, *build_dep, "--download-only", cwd=BUILD, timeout=1800)
            if b"Failed to fetch" in fetched.stderr and suite != SUITES[-1]:
                continue
            if cross:
                checked(inside(system, "apt-get", "install", "-y", "--no-install-recommends",
                               f"crossbuild-essential-{arch}", timeout=3600))
            dependencies = inside(system, *build_dep, cwd=BUILD, timeout=1800)
            built = inside(system, "dpkg-buildpackage", *cross, "-B", "-us", "-uc", cwd=f"{BUILD}/source",
                           timeout=1800) if dependencies.returncode == 0 else dependencies
            log = WORK / f"architectures-{arch}.log"
            log.write_bytes(dependencies.stdout + dependencies.stderr + built.stdout + built.stderr)
            cls.logs[arch] = (built.returncode, log)
            cls.suite[arch] = suite

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        for suite in SUITES:
            remove_system(root(suite))

    def deb(self, arch):
        status, log = self.logs[arch]
        self.assertEqual(status, 0, log.read_text(errors="replace")[-4000:])
        (deb,) = (root(self.suite[arch]) / BUILD.lstrip("/")).glob(f"hola-cuadratica_*_{arch}.deb")
        return deb

    def check_architecture(self, arch):
        deb = self.deb(arch)
        self.assertEqual(field(deb, "Architecture"), arch)
        self.assertRegex(field(deb, "Depends"), r"^libc6 \(>= 2\.[0-9]+\)$")
        self.assertEqual(files_of(deb), files_of(PACKAGE))
        # This machine's lintian, as on the i386 package: not a tag, even
        # at its most pedantic.
        (changes,) = deb.parent.glob(f"hola-cuadratica_*_{arch}.changes")
        linted = command([*self.lintian, changes.name], cwd=deb.parent, capture_output=True,
                         text=True, timeout=600)
        self.assertEqual((linted.returncode, linted.stdout), (0, ""), linted.stderr)
        unpacked = extracted(deb, Path(self.folder.name) / arch)
        system = root(self.suite[arch])
        hello, quadratic = programs_run_by(Path(self.folder.name), arch, system, unpacked, self.greeting)
        if arch in FUSED:
            triplet, square_root, fused = FUSED[arch]
            shutil.copy(unpacked / "usr/bin/quadratic", system / f"tmp/quadratic-{arch}")
            code = checked(inside(system, f"{triplet}-objdump", "-d", f"/tmp/quadratic-{arch}")).stdout.decode()
            self.assertRegex(code, square_root)
            self.assertEqual(re.findall(fused, code), [], "fused multiply-adds in quadratic")
        table = command([str(RUN_TABLE), str(hello), str(quadratic)], check=True, capture_output=True,
                        timeout=1200).stdout
        self.assertEqual(table.decode(), self.expected_table.decode())
        runs = run_many([str(quadratic)], self.inputs)
        differences = [(text, (want.status, want.stdout, want.stderr), (got.status, got.stdout, got.stderr))
                       for text, want, got in zip(self.inputs, self.expected_runs, runs)
                       if (want.status, want.stdout, want.stderr) != (got.status, got.stdout, got.stderr)]
        self.assertEqual(len(runs), len(self.inputs))
        self.assertEqual(differences[:3], [], f"{len(differences)} of {len(runs)} runs differ from i386's")


for _arch in QEMU:
    setattr(Architectures, f"test_{_arch}", lambda self, arch=_arch: self.check_architecture(arch))


if __name__ == "__main__":
    unittest.main()
