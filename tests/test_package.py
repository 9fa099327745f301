"""The Debian packages as the package workflow builds them with
dpkg-buildpackage: from two clones in different folders, on different
filesystems (the build folder's disk and a tmpfs) and under different
umasks, the same .deb and -dbgsym bytes, and the checksums of the first's
.buildinfo true of the second; the six outputs; the standard modes; the
files and relations meant; timestamps from debian/changelog; the binaries
binding only GLIBC_2.0, with both hash tables and the very instructions of
the build tree's programs; lintian silent on the .changes.  What is
packaged is the last commit of the repository."""

import email.utils
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from debian_system import lintian_options
from elf import hash_tables, imports, tool
from harness import program, require

SOURCE = Path(os.environ["SOURCE_DIR"])
BINARY = Path(os.environ["BINARY_DIR"])
PROGRAMS = {name: program(name) for name in ("hello", "quadratic")}
EXPECTED_FILES = {
    "./usr/bin/hello", "./usr/bin/quadratic",
    "./usr/share/man/man1/hello.1.gz", "./usr/share/man/man1/quadratic.1.gz",
    "./usr/share/man/es/man1/hello.1.gz", "./usr/share/man/es/man1/quadratic.1.gz",
    "./usr/share/doc/hola-cuadratica/changelog.gz", "./usr/share/doc/hola-cuadratica/copyright",
    "./usr/share/lintian/overrides/hola-cuadratica",
}


def version():
    return subprocess.run(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Version"],
                          check=True, capture_output=True, text=True, timeout=60).stdout.strip()


def outputs():
    """The six files the workflow leaves, by kind."""
    v = version()
    return {"dsc": f"hola-cuadratica_{v}.dsc", "tarball": f"hola-cuadratica_{v}.tar.xz",
            "deb": f"hola-cuadratica_{v}_i386.deb", "dbgsym": f"hola-cuadratica-dbgsym_{v}_i386.deb",
            "buildinfo": f"hola-cuadratica_{v}_i386.buildinfo", "changes": f"hola-cuadratica_{v}_i386.changes"}


def filesystem(path):
    return subprocess.run(["stat", "-f", "-c", "%T", str(path)], check=True, capture_output=True,
                          text=True, timeout=60).stdout.strip()


def build_package(folder, umask, on_tmpfs=False):
    """Clones and runs the package workflow under umask, which the clone and
    the build inherit; on_tmpfs: in a tmpfs mounted on folder, in a mount
    namespace of its own.  The outputs are copied out beside folder."""
    folder.mkdir()
    script = ('cd "$1" && git clone --quiet --no-local "$2" . && '
              'cmake --workflow --preset package && '
              'cp build-package/packages/hola-cuadratica*_* "$3"/')
    if on_tmpfs:
        script = 'mount -t tmpfs -o mode=0755 consola "$1" && ' + script
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c", script]
    else:
        command = ["sh", "-c", script]
    out = folder.parent / (folder.name + "-packages")
    out.mkdir()
    result = subprocess.run(command + ["sh", str(folder), str(SOURCE), str(out)], capture_output=True,
                            text=True, preexec_fn=lambda: os.umask(umask), timeout=600)
    if result.returncode != 0:
        raise AssertionError(f"the package workflow failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return out


def contents(package):
    """dpkg-deb's listing of the package's files, a line each."""
    return subprocess.run(["dpkg-deb", "--contents", str(package)], check=True,
                          capture_output=True, text=True, timeout=60).stdout.splitlines()


def field(package, name):
    return subprocess.run(["dpkg-deb", "--field", str(package), name], check=True,
                          capture_output=True, text=True, timeout=60).stdout.strip()


def text_section(path):
    """The bytes of path's .text section."""
    with tempfile.NamedTemporaryFile() as text:
        subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", str(path), text.name],
                       check=True, timeout=60)
        return Path(text.name).read_bytes()


class Install(unittest.TestCase):
    def test_cmake_install_puts_the_programs_and_pages_under_the_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", str(BINARY.parent), "--prefix", prefix], check=True,
                           capture_output=True, timeout=120)
            installed = sorted(str(path.relative_to(prefix)) for path in Path(prefix).rglob("*")
                               if path.is_file())
        self.assertEqual(installed, ["bin/hello", "bin/quadratic", "share/man/es/man1/hello.1",
                                     "share/man/es/man1/quadratic.1", "share/man/man1/hello.1",
                                     "share/man/man1/quadratic.1"])


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (SOURCE / ".git").exists():
            raise AssertionError(f"{SOURCE} is not a git checkout: nothing to clone")
        if os.geteuid() != 0:
            raise AssertionError("needs root, for a tmpfs of its own")
        require("dpkg-buildpackage", "dpkg-dev")
        require("dh", "debhelper")
        cls.scratch = Path(tempfile.mkdtemp(prefix="package-", dir=BINARY))
        cls.first = build_package(cls.scratch / "a", 0o022)
        cls.second = build_package(cls.scratch / "a-second-and-longer-folder", 0o002, on_tmpfs=True)
        cls.names = outputs()
        cls.deb = cls.first / cls.names["deb"]
        cls.tree = cls.scratch / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.tree)], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_six_outputs(self):
        self.assertEqual(sorted(path.name for path in self.first.iterdir()), sorted(self.names.values()))

    def test_reproducible_across_folders_filesystems_and_umasks(self):
        # The build folder's disk must not be a tmpfs too, or this shows nothing.
        self.assertNotEqual(filesystem(self.scratch), "tmpfs")
        for kind in ("deb", "dbgsym", "tarball"):
            with self.subTest(kind=kind):
                self.assertEqual((self.first / self.names[kind]).read_bytes(),
                                 (self.second / self.names[kind]).read_bytes())

    def test_buildinfo_checksums_hold_for_the_rebuild(self):
        buildinfo = (self.first / self.names["buildinfo"]).read_text()
        block = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", buildinfo, re.M).group(1)
        listed = {line.split()[2]: line.split()[0] for line in block.splitlines()}
        self.assertEqual(set(listed), {self.names["deb"], self.names["dbgsym"], self.names["dsc"]})
        for name in (self.names["deb"], self.names["dbgsym"]):
            with self.subTest(name=name):
                self.assertEqual(hashlib.sha256((self.second / name).read_bytes()).hexdigest(), listed[name])

    def test_standard_modes_under_a_group_writable_umask(self):
        package = self.second / self.names["deb"]
        modes = {line.split()[-1]: line.split()[0] for line in contents(package)}
        for path, mode in modes.items():
            expected = ("drwxr-xr-x" if path.endswith("/") else
                        "-rwxr-xr-x" if path.startswith("./usr/bin/") else "-rw-r--r--")
            self.assertEqual(mode, expected, path)

    def test_contents_and_relations(self):
        files = {line.split()[-1] for line in contents(self.deb) if not line.startswith("d")}
        self.assertEqual(files, EXPECTED_FILES)
        self.assertEqual(field(self.deb, "Package"), "hola-cuadratica")
        self.assertEqual(field(self.deb, "Architecture"), "i386")
        # Debian's hello and hello-traditional own /usr/bin/hello and hello(1).
        self.assertEqual(field(self.deb, "Conflicts"), "hello, hello-traditional")
        # Computed by dpkg-shlibdeps from what the binaries import.
        self.assertEqual(field(self.deb, "Depends"), "libc6 (>= 2.0)")
        dbgsym = self.first / self.names["dbgsym"]
        self.assertTrue(any(line.split()[-1].endswith(".debug") for line in contents(dbgsym)))

    def test_timestamps_from_the_changelog(self):
        date = subprocess.run(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Date"],
                              check=True, capture_output=True, text=True, timeout=60).stdout.strip()
        epoch = email.utils.mktime_tz(email.utils.parsedate_tz(date))
        stamps = {" ".join(line.split()[3:5]) for line in contents(self.deb)}
        self.assertEqual(stamps, {time.strftime("%Y-%m-%d %H:%M", time.localtime(epoch))})

    def test_the_packaged_programs_are_the_build_trees(self):
        # What dpkg-buildflags adds changes neither the imports nor a byte of
        # the code; the package strips the symbols only.
        for name, built in PROGRAMS.items():
            packaged = self.tree / "usr/bin" / name
            with self.subTest(program=name):
                self.assertEqual(set(imports(packaged).values()), {"GLIBC_2.0"})
                self.assertEqual(imports(packaged), imports(built))
                self.assertEqual(hash_tables(packaged), ["GNU_HASH", "HASH"])
                self.assertEqual(text_section(packaged), text_section(built))
                self.assertNotIn(".symtab", tool("readelf", "-SW", str(packaged)))

    def test_lintian_on_the_changes(self):
        # Not a tag on the source or the binaries, not even at its most
        # pedantic: only the one the package carries an override for.
        lintian = require("lintian", "lintian")
        known = subprocess.run(["lintian-explain-tags", "--list-tags"], check=True, capture_output=True,
                               text=True, timeout=120).stdout.split()
        result = subprocess.run([lintian, *lintian_options(known), self.names["changes"]],
                                cwd=self.first, capture_output=True, text=True, timeout=600)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
