"""The README's two commands on a fresh minimal Debian build host (SUITE
bookworm, trixie, or testing: the next release, tried ahead), as a newcomer
runs them from the release tarball: debootstrap makes the system (ARCH
amd64 or i386, --variant=minbase), the tarball of the tree
(packaging/make-release.sh) is unpacked into /root, and there, as root,
`./dev.sh run` with 1 -3 2 on standard input must print the roots; then the
README's tarball section, its commands as written, must pass with only
what it installs added, then `./dev.sh test`, and on amd64 the sanitize
workflow too (but on Debian 12, where the CI machine runs it), and the coverage workflow with its condition outcomes on
Debian 13, whose GCC counts them.  An i386 host runs under `setarch
i686`, so that it sees itself as i686 as on a 32-bit kernel.  What the host built is copied out to
WORK_DIR/SUITE-ARCH-programs for the comparison of the hosts.

Run as root, as   SUITE=trixie ARCH=i386 SOURCE_DIR=repo WORK_DIR=dir VERSION=... RELEASE_DATE=...
test_host.py"""

import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from debian_system import debootstrap, remove_system  # noqa: E402
from debian_system import inside as inside_system  # noqa: E402
from harness import RESULT, setting  # noqa: E402
from harness import command as harness_command  # noqa: E402

SUITE = setting("SUITE")
ARCH = setting("ARCH")
SOURCE = Path(setting("SOURCE_DIR"))
WORK = Path(setting("WORK_DIR"))
ROOT = WORK / f"{SUITE}-{ARCH}"
VERSION = setting("VERSION")
RELEASE_DATE = setting("RELEASE_DATE")
CLONE = f"/root/consola-{VERSION}"
# Where the README's tarball section is run, with the tarball and its sums.
TARBALL_FOLDER = "/root/tarball"
BUILT = ["tools/empty_main", "hello/hello", "quadratic/quadratic"]
PROGRAMS_OUT = WORK / f"{SUITE}-{ARCH}-programs"
PERSONALITY = ["setarch", "i686"] if ARCH == "i386" else []

def inside(command, stdin=b"", timeout=3600):
    """Runs command (a shell line) in the clone, with the system's /proc,
    /sys and /dev mounted (debian_system.inside), and a terminal type for
    the terminal test."""
    return inside_system(ROOT, "sh", "-c", command, stdin=stdin, cwd=CLONE, timeout=timeout, mounted=True,
                         personality=PERSONALITY, TERM="xterm")


def tarball_section():
    """The commands of the README's tarball section, the release's version
    in place of VERSION."""
    text = (SOURCE / "README.md").read_text()
    section = text[text.index("From the release tarball"):]
    block = section[section.index("```sh\n") + len("```sh\n"):]
    return block[:block.index("```")].replace("VERSION", VERSION)


def tail(result, lines=60):
    """What to show of a failed command: each failure unittest reported,
    then the output's last lines."""
    text = (result.stdout + result.stderr).decode(errors="replace").splitlines()
    failures = [i for i, line in enumerate(text) if line.startswith(("FAIL:", "ERROR:"))]
    shown = [line for i in failures[:5] for line in text[i:i + 25]]
    return "\n".join(shown + ["..."] + text[-lines:])


class BuildHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Nothing an earlier run built may stand in for this one's.
        shutil.rmtree(PROGRAMS_OUT, ignore_errors=True)
        debootstrap(SUITE, ROOT, WORK / f"cache-{SUITE}-{ARCH}", f"--arch={ARCH}", network=True)
        tarball = harness_command([str(SOURCE / "packaging/make-release.sh"), str(SOURCE),
                                   str(WORK / f"release-{SUITE}-{ARCH}"), VERSION, RELEASE_DATE],
                                  check=True, capture_output=True, text=True, timeout=600).stdout.strip()
        harness_command(["tar", "-C", str(ROOT / "root"), "-xzf", tarball], check=True, timeout=600)
        folder = ROOT / TARBALL_FOLDER.lstrip("/")
        folder.mkdir()
        for made in (Path(tarball), Path(tarball).parent / "SHA256SUMS"):
            shutil.copy(made, folder)

    @classmethod
    def tearDownClass(cls):
        remove_system(ROOT)

    def test_0_sees_its_processor(self):
        result = inside("uname -m && dpkg --print-architecture")
        self.assertEqual(result.stdout.split(), [b"i686" if ARCH == "i386" else b"x86_64", ARCH.encode()])

    def test_1_run_prints_the_roots(self):
        result = inside("./dev.sh run", stdin=b"1 -3 2\n")
        self.assertEqual(result.returncode, 0, tail(result))
        self.assertTrue(result.stdout.endswith(RESULT), tail(result))

    def test_2_readme_tarball_section_passes(self):
        commands = tarball_section()
        self.assertIn("ctest", commands)
        result = inside_system(ROOT, "sh", "-e", "-c", commands, cwd=TARBALL_FOLDER, timeout=3600, mounted=True,
                               personality=PERSONALITY, TERM="xterm")
        self.assertEqual(result.returncode, 0, tail(result))
        self.assertIn(b"100% tests passed", result.stdout, tail(result))

    def test_3_test_passes(self):
        result = inside("./dev.sh test")
        self.assertEqual(result.returncode, 0, tail(result))
        for path in BUILT:
            (PROGRAMS_OUT / path).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(ROOT / CLONE.lstrip("/") / "build" / path, PROGRAMS_OUT / path)

    # Debian 12 amd64 is the CI machine's own system, which runs the sanitize
    # workflow as a stage of its own.
    if ARCH == "amd64" and SUITE != "bookworm":
        def test_4_sanitize_workflow_passes(self):
            result = inside("cmake --workflow --preset sanitize")
            self.assertEqual(result.returncode, 0, tail(result))

    # On Debian 13, whose GCC 14 counts condition outcomes, the coverage
    # workflow with them: every one taken.  (Debian testing's gcovr 8 reads
    # neither the tree's relative source paths nor --branches.)
    if ARCH == "amd64" and SUITE == "trixie":
        def test_5_coverage_workflow_with_conditions_passes(self):
            result = inside("cmake --workflow --preset coverage")
            self.assertEqual(result.returncode, 0, tail(result))
            self.assertIn(b"condition outcomes:", result.stdout, tail(result))


if __name__ == "__main__":
    unittest.main()
