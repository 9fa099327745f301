"""The Debian packages as the package workflow builds them with
dpkg-buildpackage: from two copies in different folders, on different
filesystems (the build folder's disk and a tmpfs), under different umasks
and with and without the build-time tests, the same .deb, -dbgsym and
source bytes, and the checksums of the
first's .buildinfo true of the second; the seven outputs, the upstream
tarball the release's byte for byte; the version the release's plus a
Debian revision; the standard modes; the files and relations meant;
timestamps from debian/changelog, the pages' version and date the
release's; the binaries binding only GLIBC_2.0, with both hash tables and
the very instructions of the build tree's programs; lintian silent on the
.changes.  What is packaged is the working tree as it is: the tracked
files with their uncommitted changes."""

import email.utils
import gzip
import hashlib
import os
import re
import shutil
import tempfile
import time
import unittest
import urllib.request
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from debian_system import archive, contents, field, greeting_program, host_lintian
from elf import hash_tables, imports, tool
from harness import WRITE_FAILED, command, message, program, require, require_root, run, setting

harness_command = command

SOURCE = Path(setting("SOURCE_DIR"))
BINARY = Path(setting("BINARY_DIR"))
PROGRAMS = {name: program(name) for name in ("hello", "quadratic")}


def expected_files(greeting):
    """The package's files, with the greeting program named greeting."""
    return {
        f"./usr/bin/{greeting}", "./usr/bin/quadratic",
        f"./usr/share/man/man1/{greeting}.1.gz", "./usr/share/man/man1/quadratic.1.gz",
        f"./usr/share/man/es/man1/{greeting}.1.gz", "./usr/share/man/es/man1/quadratic.1.gz",
        "./usr/share/doc/hola-cuadratica/README.Debian", "./usr/share/doc/hola-cuadratica/changelog.Debian.gz",
        "./usr/share/doc/hola-cuadratica/NEWS.gz",
        "./usr/share/doc/hola-cuadratica/copyright", "./usr/share/lintian/overrides/hola-cuadratica",
    }


VERSION = setting("VERSION")
RELEASE_DATE = setting("RELEASE_DATE")


def version():
    return command(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Version"],
                   check=True, capture_output=True, timeout=60).stdout.decode().strip()


def outputs():
    """The seven files the workflow leaves, by kind."""
    v = version()
    return {"dsc": f"hola-cuadratica_{v}.dsc", "orig": f"hola-cuadratica_{VERSION}.orig.tar.gz",
            "debian": f"hola-cuadratica_{v}.debian.tar.xz",
            "deb": f"hola-cuadratica_{v}_i386.deb", "dbgsym": f"hola-cuadratica-dbgsym_{v}_i386.deb",
            "buildinfo": f"hola-cuadratica_{v}_i386.buildinfo", "changes": f"hola-cuadratica_{v}_i386.changes"}


def filesystem(path):
    return harness_command(["stat", "-f", "-c", "%T", str(path)], check=True, capture_output=True,
                          text=True, timeout=60).stdout.strip()


def changelog_timestamp():
    return int(command(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Timestamp"],
                       check=True, capture_output=True, timeout=60).stdout)


def build_package(folder, umask, on_tmpfs=False, file_time=None, build_options=None):
    """Copies the working tree and runs the package workflow under umask,
    which the copy and the build inherit; on_tmpfs: in a tmpfs mounted on
    folder, in a mount namespace of its own; file_time: every copied file
    dated then (seconds since the epoch), as a checkout made that day;
    build_options: DEB_BUILD_OPTIONS.  The outputs are copied out beside
    folder."""
    folder.mkdir()
    touch = f'find "$1" -exec touch -h -d @{file_time} {{}} + && ' if file_time is not None else ""
    script = ('"$2/packaging/copy-tree.sh" "$2" "$1" && ' + touch + 'cd "$1" && '
              'cmake --workflow --preset package && '
              'cp build-package/packages/hola-cuadratica*_* "$3"/')
    if on_tmpfs:
        script = 'mount -t tmpfs -o mode=0755 consola "$1" && ' + script
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c", script]
    else:
        command = ["sh", "-c", script]
    out = folder.parent / (folder.name + "-packages")
    out.mkdir()
    env = {**os.environ, "DEB_BUILD_OPTIONS": build_options} if build_options else None
    result = harness_command(command + ["sh", str(folder), str(SOURCE), str(out)], capture_output=True,
                             env=env, preexec_fn=lambda: os.umask(umask), timeout=600)
    if result.returncode != 0:
        log = (result.stdout + result.stderr).decode(errors="replace")
        raise AssertionError(f"the package workflow failed:\n{log[-6000:]}")
    return out


def text_section(path):
    """The bytes of path's .text section."""
    with tempfile.NamedTemporaryFile() as text:
        harness_command(["objcopy", "-O", "binary", "--only-section=.text", str(path), text.name],
                       check=True, timeout=60)
        return Path(text.name).read_bytes()


class Install(unittest.TestCase):
    def test_cmake_install_puts_the_programs_and_pages_under_the_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            harness_command(["cmake", "--install", str(BINARY.parent), "--prefix", prefix], check=True,
                           capture_output=True, timeout=120)
            installed = sorted(str(path.relative_to(prefix)) for path in Path(prefix).rglob("*")
                               if path.is_file())
        self.assertEqual(installed, ["bin/hello", "bin/quadratic", "share/man/es/man1/hello.1",
                                     "share/man/es/man1/quadratic.1", "share/man/man1/hello.1",
                                     "share/man/man1/quadratic.1"])


def dev_sh_lists():
    """dev.sh's lists of packages, by name: {list: set of packages}."""
    out = command([str(SOURCE / "dev.sh"), "packages"], check=True, capture_output=True, text=True, timeout=60).stdout
    return {line.split()[0]: set(line.split()[1:]) for line in out.splitlines()}


def control_field(path, name):
    """The packages a field of a debian/ control file lists, each with its
    architecture qualifier if it has one ("python3:native"): without
    versions, profiles or the test's own "@"."""
    text = path.read_text()
    value = re.search(rf"^{name}:(.*(?:\n[ \t].*)*)", text, re.M | re.I).group(1)
    names = {re.sub(r"[(<\[].*", "", item).strip() for item in value.split(",")}
    return names - {"", "@"}


def any_architecture_serves(package):
    """Whether a build dependency on package is met by the package of any
    architecture (Multi-Arch: foreign, or Architecture: all), as apt says."""
    shown = command(["apt-cache", "show", "--no-all-versions", package], check=True, capture_output=True,
                    text=True, timeout=60).stdout
    fields = dict(re.findall(r"^(Multi-Arch|Architecture): (\S+)$", shown, re.M))
    return fields.get("Multi-Arch") == "foreign" or fields.get("Architecture") == "all"


def as_dev_sh_names(build_depends, host="i386"):
    """Build-Depends as dev.sh installs them on the build machine: one
    marked :native is the build machine's own; an unmarked one is the host
    architecture's (the package's, i386), unless a package of any
    architecture serves."""
    named = set()
    for item in build_depends:
        package, _, qualifier = item.partition(":")
        if qualifier == "native" or any_architecture_serves(package):
            named.add(package)
        else:
            named.add(f"{package}:{qualifier or host}")
    return named


class RequirementLists(unittest.TestCase):
    """debian/control and debian/tests/control name for Debian what dev.sh,
    the upstream tree's own list, installs, architectures included: neither
    can drift."""

    def test_build_depends_are_dev_shs(self):
        build_depends = control_field(SOURCE / "debian/control", "Build-Depends")
        self.assertEqual(dev_sh_lists()["BUILD_DEPENDS"], as_dev_sh_names(build_depends))

    def test_installed_tests_depends_are_dev_shs(self):
        depends = control_field(SOURCE / "debian/tests/control", "Depends")
        self.assertEqual(dev_sh_lists()["INSTALLED_TEST_PACKAGES"], depends)


class RulesRefusal(unittest.TestCase):
    def test_a_depends_on_libc6_i386_stops_the_build(self):
        # dh_shlibdeps, stubbed, gives what an amd64 builder without
        # libc6:i386 gives, or what an i386 system gives, in a build for
        # i386.
        for depends, refused in (("libc6-i386 (>= 2.0)", True), ("libc6 (>= 2.0)", False)):
            with self.subTest(depends=depends), tempfile.TemporaryDirectory() as folder:
                tree = Path(folder)
                (tree / "debian").mkdir()
                shutil.copy(SOURCE / "debian/rules", tree / "debian/rules")
                stub = tree / "bin/dh_shlibdeps"
                stub.parent.mkdir()
                stub.write_text(f"#!/bin/sh\necho 'shlibs:Depends={depends}' > debian/hola-cuadratica.substvars\n")
                stub.chmod(0o755)
                result = harness_command(["make", "-f", "debian/rules", "override_dh_shlibdeps"], cwd=tree,
                                         env={**os.environ, "PATH": f"{stub.parent}:{os.environ['PATH']}",
                                              "DEB_HOST_ARCH": "i386"},
                                         capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode != 0, refused, result.stderr)
                if refused:
                    self.assertIn("the i386 C library was not found as libc6:i386", result.stderr)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_root("a tmpfs of its own")
        require("dpkg-buildpackage", "dpkg-dev")
        require("dh", "debhelper")
        cls.scratch = Path(tempfile.mkdtemp(prefix="package-", dir=BINARY))
        cls.first = build_package(cls.scratch / "a", 0o022)
        # Checked out three days before the changelog's date, and built
        # without the build-time tests, whose running must leave no trace in
        # what is packaged.
        cls.second = build_package(cls.scratch / "a-second-and-longer-folder", 0o002, on_tmpfs=True,
                                   file_time=changelog_timestamp() - 3 * 86400, build_options="nocheck")
        cls.names = outputs()
        cls.deb = cls.first / cls.names["deb"]
        cls.tree = cls.scratch / "unpacked"
        harness_command(["dpkg-deb", "-x", str(cls.deb), str(cls.tree)], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_six_outputs(self):
        self.assertEqual(sorted(path.name for path in self.first.iterdir()), sorted(self.names.values()))

    def test_reproducible_across_folders_filesystems_umasks_and_checkout_times(self):
        # The build folder's disk must not be a tmpfs too, or this shows nothing.
        self.assertNotEqual(filesystem(self.scratch), "tmpfs")
        for kind in ("deb", "dbgsym", "orig", "debian", "dsc"):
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

    def test_the_upstream_tarball_is_the_release(self):
        with tempfile.TemporaryDirectory(dir=self.scratch) as release:
            result = command([str(SOURCE / "packaging/make-release.sh"), str(SOURCE), release, VERSION,
                              RELEASE_DATE], capture_output=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual((Path(release) / f"consola-{VERSION}.tar.gz").read_bytes(),
                             (self.first / self.names["orig"]).read_bytes())
        self.assertIn(self.names["orig"], (self.first / self.names["dsc"]).read_text())

    def test_the_debian_version_is_the_releases_and_a_revision(self):
        self.assertRegex(version(), rf"^([0-9]+:)?{re.escape(VERSION)}-[0-9A-Za-z.+~]+$")

    def test_the_pages_carry_the_releases_version_and_date(self):
        for page in sorted((self.tree / "usr/share/man").rglob("*.1.gz")):
            with self.subTest(page=str(page.relative_to(self.tree))):
                title = re.search(r"^\.TH (.*)$", gzip.decompress(page.read_bytes()).decode(), re.M)
                self.assertRegex(title.group(1), rf'^[A-Z]+ 1 {RELEASE_DATE} "consola {re.escape(VERSION)}" ')

    def test_every_debian_version_form_builds_and_noopt_gives_O0(self):
        # An NMU with an epoch, and a binNMU as the build daemons prepend
        # it, above the changelog as it is, an hour after its entry; the NMU
        # built with noopt, its build-time tests run on the unoptimised
        # code, the binNMU with nocheck.
        def build(form, binary_only):
            tree = self.scratch / f"version-{form.replace(':', '_')}"
            command([str(SOURCE / "packaging/copy-tree.sh"), str(SOURCE), str(tree)], check=True, timeout=300)
            changelog = tree / "debian/changelog"
            changelog.write_text(
                f"hola-cuadratica ({form}) unstable; urgency=low{', binary-only=yes' if binary_only else ''}"
                "\n\n  * A test's entry.\n\n -- Consola developers <dev@consola.invalid>  " +
                time.strftime("%a, %d %b %Y %H:%M:%S +0000\n\n", time.gmtime(changelog_timestamp() + 3600))
                + changelog.read_text())
            env = {**os.environ, "DEB_BUILD_OPTIONS": "nocheck" if binary_only else "noopt"}
            result = command(["cmake", "--workflow", "--preset", "package"], cwd=tree, capture_output=True,
                             env=env, timeout=600)
            return result, tree / "build-package/packages"

        current = version().split(":")[-1]
        forms = [(f"1:{current}.1", False), (f"{current}+b1", True)]
        with ThreadPoolExecutor() as pool:
            built = list(pool.map(lambda form: build(*form), forms))
        for (form, _), (result, packages) in zip(forms, built):
            with self.subTest(version=form):
                self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace")[-3000:])
                (deb,) = packages.glob(f"hola-cuadratica_{form.split(':')[-1]}_i386.deb")
                self.assertEqual(field(deb, "Version"), form)
        # The last -O on the compiler's line for quadratic.cpp decides;
        # assertions stay off, as the programs ship.
        log = built[0][0].stdout.decode(errors="replace")
        (line,) = [line for line in log.splitlines() if re.search(r"g\+\+ .* -c \S*/quadratic/quadratic\.cpp$", line)]
        self.assertEqual(re.findall(r" -O\S*", line)[-1], " -O0")
        self.assertIn(" -DNDEBUG", line)
        (nmu,) = built[0][1].glob("hola-cuadratica_*_i386.deb")
        unpacked = self.scratch / "noopt"
        harness_command(["dpkg-deb", "-x", str(nmu), str(unpacked)], check=True, timeout=60)
        self.assertNotIn("__assert_fail", imports(unpacked / "usr/bin/quadratic"))
        # The build-time tests ran, and more than none.
        counts = [int(n) for n in re.findall(r"tests passed, 0 tests failed out of (\d+)", log)]
        self.assertEqual(len(counts), 1, "one ctest summary in the build log")
        self.assertGreater(counts[0], 0)

    def test_standard_modes_under_a_group_writable_umask(self):
        package = self.second / self.names["deb"]
        modes = {line.split()[-1]: line.split()[0] for line in contents(package)}
        for path, mode in modes.items():
            expected = ("drwxr-xr-x" if path.endswith("/") else
                        "-rwxr-xr-x" if path.startswith("./usr/bin/") else "-rw-r--r--")
            self.assertEqual(mode, expected, path)

    def test_contents_and_relations(self):
        files = {line.split()[-1] for line in contents(self.deb) if not line.startswith("d")}
        # Debian's hello owns /usr/bin/hello and hello(1), a program with
        # another job: the greeting program goes by another name here, and
        # the package conflicts with nothing.
        greeting = greeting_program(self.deb)
        self.assertNotEqual(greeting, "hello")
        self.assertEqual(files, expected_files(greeting))
        self.assertEqual(field(self.deb, "Package"), "hola-cuadratica")
        self.assertEqual(field(self.deb, "Architecture"), "i386")
        self.assertEqual(field(self.deb, "Conflicts"), "")
        # Computed by dpkg-shlibdeps from what the binaries import.
        self.assertEqual(field(self.deb, "Depends"), "libc6 (>= 2.0)")
        dbgsym = self.first / self.names["dbgsym"]
        self.assertTrue(any(line.split()[-1].endswith(".debug") for line in contents(dbgsym)))

    def test_no_debian_package_ships_its_files(self):
        # Debian's Contents indices of the releases the package is for and
        # of the next one, every component: no other package has a path of
        # this one's, so it installs beside any of them.
        ours = {line.split()[-1][2:] for line in contents(self.deb) if not line.startswith("d")}
        ours -= {path for path in ours if "/hola-cuadratica" in path}  # its own doc and override folders
        self.assertIn("usr/bin/quadratic", ours)
        shipped = {}
        for suite in ("bookworm", "trixie", "sid"):
            for component in ("main", "contrib", "non-free", "non-free-firmware"):
                url = f"{archive().rstrip('/')}/dists/{suite}/{component}/Contents-i386.gz"
                with urllib.request.urlopen(url, timeout=300) as response:
                    index = gzip.decompress(response.read())
                for line in index.decode(errors="replace").splitlines():
                    path, _, packages = line.rpartition(" ")
                    if path.strip() in ours:
                        shipped.setdefault(path.strip(), set()).update(packages.split(","))
        self.assertEqual(shipped, {})

    def test_timestamps_from_the_changelog(self):
        date = harness_command(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Date"],
                              check=True, capture_output=True, text=True, timeout=60).stdout.strip()
        epoch = email.utils.mktime_tz(email.utils.parsedate_tz(date))
        stamps = {" ".join(line.split()[3:5]) for line in contents(self.deb)}
        self.assertEqual(stamps, {time.strftime("%Y-%m-%d %H:%M", time.localtime(epoch))})

    def test_the_packaged_programs_are_the_build_trees(self):
        # What dpkg-buildflags adds changes neither the imports nor a byte of
        # the code; the package strips the symbols only.  The greeting
        # program is set against one built as this tree builds it, under the
        # package's name for it, which its message carries.
        greeting = greeting_program(self.deb)
        tree = self.scratch / "greeting-tree"
        for step in (["cmake", "-S", str(SOURCE), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                      "-DBUILD_TESTING=OFF", f"-DCONSOLE_GREETING_NAME={greeting}"],
                     ["cmake", "--build", str(tree), "--target", "hello"]):
            harness_command(step, check=True, capture_output=True, timeout=600)
        built_as = {"hello": (greeting, tree / "hello" / greeting), "quadratic": ("quadratic", PROGRAMS["quadratic"])}
        for name, (installed_as, built) in built_as.items():
            packaged = self.tree / "usr/bin" / installed_as
            with self.subTest(program=name):
                self.assertEqual(set(imports(packaged).values()), {"GLIBC_2.0"})
                self.assertEqual(imports(packaged), imports(built))
                self.assertEqual(hash_tables(packaged), ["GNU_HASH", "HASH"])
                self.assertEqual(text_section(packaged), text_section(built))
                self.assertNotIn(".symtab", tool("readelf", "-SW", str(packaged)))

    def test_the_packaged_greeting_writes_its_own_name_in_its_messages(self):
        greeting = greeting_program(self.deb)
        self.assertNotEqual(greeting, "hello")
        with open("/dev/full", "wb") as full:
            result = run([str(self.tree / "usr/bin" / greeting)], stdout=full)
        self.assertEqual((result.status, result.stderr), (1, message(greeting, WRITE_FAILED)))

    def test_lintian_on_the_changes(self):
        # Not a tag on the source or the binaries, not even at its most
        # pedantic: only the one the package carries an override for.
        result = harness_command([*host_lintian(), self.names["changes"]],
                                cwd=self.first, capture_output=True, text=True, timeout=600)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
