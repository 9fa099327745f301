"""piuparts on the package, in a fresh minimal i386 system of the release:
installed, removed and purged, with nothing left behind and nothing of the
system's changed.

Run as root, as   SUITE=bookworm PACKAGE=x.deb WORK_DIR=dir test_piuparts.py"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from debian_system import KEYRING, archive  # noqa: E402
from harness import command, require, require_root, setting  # noqa: E402

SUITE = setting("SUITE")
PACKAGE = Path(setting("PACKAGE"))
WORK = Path(setting("WORK_DIR"))
# The upgrade from the archive's version is not tried: the archive has none.
OPTIONS = ["--no-upgrade-test"]
if SUITE == "trixie":
    # debconf leaves its temporary folder behind on trixie, whatever the
    # package: Debian's own hello trips on it too.
    OPTIONS += ["--ignore=/var/cache/debconf/tmp.ci/"]


class Piuparts(unittest.TestCase):
    def test_install_remove_purge(self):
        require_root("piuparts")
        piuparts = require("piuparts", "piuparts")
        WORK.mkdir(parents=True, exist_ok=True)
        log = WORK / f"piuparts-{SUITE}.log"
        result = command([piuparts, "--arch=i386", f"--distribution={SUITE}", f"--mirror={archive()}",
                                 f"--keyring={KEYRING}", f"--log-file={log}", *OPTIONS, str(PACKAGE)],
                                capture_output=True, text=True, timeout=1500)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr)[-4000:])


if __name__ == "__main__":
    unittest.main()
