"""packaging/cut-release.sh on a scratch copy of the tree: it refuses a
malformed version or date, and a date after today, leaving the tree as it
was; it dates CMakeLists.txt, NEWS and debian/changelog with the day given
(00:00 UTC in the changelog), and drops the first upload's lintian override
once; and the release that follows is refused until NEWS's new entry says
what changed.

Run as   SOURCE_DIR=. test_cut_release.py"""

import datetime
import tempfile
import unittest
from pathlib import Path

from harness import command, require, setting

SOURCE = Path(setting("SOURCE_DIR"))
TODAY = datetime.datetime.now(datetime.timezone.utc).date()
# A day before today, so that the given date is told from today's.
GIVEN = TODAY - datetime.timedelta(days=9)
OVERRIDES = "debian/hola-cuadratica.lintian-overrides"
FIRST_UPLOAD_TAG = "initial-upload-closes-no-bugs"


def files(tree):
    return {str(p.relative_to(tree)): p.read_bytes() for p in sorted(tree.rglob("*")) if p.is_file()}


def changelog(tree, field):
    return command(["dpkg-parsechangelog", "-l", str(tree / "debian/changelog"), "-S", field], check=True,
                   capture_output=True, text=True, timeout=60).stdout.strip()


class CutRelease(unittest.TestCase):
    def setUp(self):
        require("dpkg-parsechangelog", "dpkg-dev")
        self.scratch = tempfile.TemporaryDirectory(prefix="cut-release-")
        self.tree = Path(self.scratch.name) / "tree"
        command([str(SOURCE / "packaging/copy-tree.sh"), str(SOURCE), str(self.tree)], check=True, timeout=120)
        # After the first release the tree has dropped it; the copy gets it
        # back as the first upload carried it, for the script to drop.
        overrides = self.tree / OVERRIDES
        if FIRST_UPLOAD_TAG not in overrides.read_text():
            overrides.write_text(overrides.read_text() + "# The first upload only: no ITP bug to close\n"
                                 f"hola-cuadratica: {FIRST_UPLOAD_TAG}\n")

    def tearDown(self):
        self.scratch.cleanup()

    def cut(self, version, date):
        return command([str(self.tree / "packaging/cut-release.sh"), version, str(date)], capture_output=True,
                       text=True, timeout=120)

    def test_refuses_a_malformed_version_or_date_and_a_day_to_come(self):
        before = files(self.tree)
        tomorrow = TODAY + datetime.timedelta(days=1)
        for version, date, says in [("1.2", GIVEN, "not MAJOR.MINOR.PATCH"), ("v1.2.3", GIVEN, "not MAJOR"),
                                    ("1.2.3-rc1", GIVEN, "not MAJOR"), ("1.2.3", tomorrow, "after today"),
                                    ("1.2.3", "2027-02-30", "not a date"), ("1.2.3", "03/01/2027", "not a date")]:
            with self.subTest(version=version, date=date):
                result = self.cut(version, date)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(files(self.tree), before)

    def test_dates_every_place_with_the_given_day(self):
        news_before = (self.tree / "NEWS").read_text()
        maintainer = changelog(self.tree, "Maintainer")
        (self.tree / "build-release/release").mkdir(parents=True)
        result = self.cut("9.8.7", GIVEN)
        self.assertEqual(result.returncode, 0, result.stderr)
        cmake = (self.tree / "CMakeLists.txt").read_text()
        self.assertIn("project(consola VERSION 9.8.7 ", cmake)
        self.assertIn(f"set(CONSOLE_RELEASE_DATE {GIVEN.isoformat()})", cmake)
        news = (self.tree / "NEWS").read_text()
        self.assertEqual(news.splitlines()[0], f"consola 9.8.7 ({GIVEN.isoformat()})")
        self.assertTrue(news.endswith("\n\n" + news_before), "the earlier entries follow the new one")
        midnight = datetime.datetime.combine(GIVEN, datetime.time(), datetime.timezone.utc)
        self.assertEqual([changelog(self.tree, f) for f in ("Version", "Distribution", "Timestamp", "Maintainer")],
                         ["9.8.7-1", "unstable", str(int(midnight.timestamp())), maintainer])
        self.assertFalse((self.tree / "build-release/release").exists())

    def test_drops_the_first_uploads_override_once(self):
        before = (self.tree / OVERRIDES).read_text().splitlines()
        self.assertEqual(self.cut("9.8.7", GIVEN).returncode, 0)
        after_first = (self.tree / OVERRIDES).read_text()
        # The tag and the comment above it go; every other line stays.
        dropped = [line for line in before if line not in after_first.splitlines()]
        self.assertEqual(len(dropped), 2, dropped)
        self.assertTrue(any(FIRST_UPLOAD_TAG in line for line in dropped))
        self.assertTrue(all(line.startswith("#") or FIRST_UPLOAD_TAG in line for line in dropped))
        self.assertEqual(self.cut("9.8.8", GIVEN).returncode, 0)
        self.assertEqual((self.tree / OVERRIDES).read_text(), after_first)
        self.assertEqual(changelog(self.tree, "Version"), "9.8.8-1")

    def test_the_release_is_refused_until_news_says_what_changed(self):
        self.assertEqual(self.cut("9.8.7", GIVEN).returncode, 0)
        news = self.tree / "NEWS"
        heading, cut_entry, earlier = news.read_text().split("\n\n", 2)
        self.assertEqual(cut_entry, "  * ")
        entry = "  * A change for users, in a sentence."
        for written, made in [(cut_entry, False), (f"{entry}\n  * ", False), (entry, True)]:
            with self.subTest(written=written):
                news.write_text(f"{heading}\n\n{written}\n\n{earlier}")
                result = command([str(self.tree / "packaging/make-release.sh"), str(self.tree),
                                  str(Path(self.scratch.name) / "out"), "9.8.7", str(GIVEN)],
                                 capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode == 0, made, result.stderr)
                if not made:
                    self.assertIn("NEWS", result.stderr)


if __name__ == "__main__":
    unittest.main()
