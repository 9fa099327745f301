"""autopkgtest, as Debian's CI runs it, on the package the workflow built:
debian/tests against the installed programs in a fresh minimal i386 testbed
of the release, made by mmdebstrap and entered with
autopkgtest-virt-unshare (no root of its own, no virtual machine: the
backend that runs on a CI machine like this one).

Run as root, as   SUITE=bookworm PACKAGE=x.deb WORK_DIR=dir test_autopkgtest.py
(the .dsc beside PACKAGE; root needs a subordinate id range in /etc/subuid
and /etc/subgid, which .ci/run adds)."""

import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from debian_system import archive  # noqa: E402
from harness import command, require, require_root, setting  # noqa: E402

SUITE = setting("SUITE")
PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))


def has_subordinate_ids(table):
    return any(line.split(":")[0] == "root" for line in Path(table).read_text().splitlines())


class Autopkgtest(unittest.TestCase):
    def test_installed_programs(self):
        require_root("the systems workflow")
        for tool, package in [("autopkgtest", "autopkgtest"), ("mmdebstrap", "mmdebstrap"),
                              ("newuidmap", "uidmap"), ("arch-test", "arch-test")]:
            require(tool, package)
        for table in ("/etc/subuid", "/etc/subgid"):
            if not has_subordinate_ids(table):
                raise AssertionError(f"{table} gives root no subordinate ids: add root:1000000:65536")
        (dsc,) = PACKAGE.parent.glob("hola-cuadratica_*.dsc")
        WORK.mkdir(parents=True, exist_ok=True)
        tarball = WORK / f"autopkgtest-{SUITE}-i386.tar"
        tarball.unlink(missing_ok=True)
        made = command(["mmdebstrap", "--variant=minbase", "--arch=i386", SUITE, str(tarball), archive()],
                              capture_output=True, text=True, timeout=900)
        self.assertEqual(made.returncode, 0, made.stderr[-3000:])
        output = WORK / f"autopkgtest-{SUITE}"
        shutil.rmtree(output, ignore_errors=True)
        # -U: mmdebstrap's tarballs carry no apt lists.
        result = command(["autopkgtest", "-U", "-o", str(output), str(PACKAGE), str(dsc), "--",
                                 "unshare", "--arch", "i386", "--release", SUITE, "--tarball", str(tarball)],
                                capture_output=True, text=True, timeout=1500)
        summary = (output / "summary").read_text() if (output / "summary").exists() else ""
        self.assertEqual(result.returncode, 0, summary + (result.stdout + result.stderr)[-4000:])
        self.assertRegex(summary, r"^installed\s+PASS", summary)


if __name__ == "__main__":
    unittest.main()
