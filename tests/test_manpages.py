"""The manual pages render without a warning from groff or mandoc."""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

PAGES = sorted(Path(os.environ["MAN_DIR"]).rglob("*.1"))


class ManualPages(unittest.TestCase):
    def test_pages_exist_in_both_languages(self):
        names = {str(page.relative_to(os.environ["MAN_DIR"])) for page in PAGES}
        self.assertEqual(names, {"hello.1", "quadratic.1", "es/hello.1", "es/quadratic.1"})

    def test_no_warnings(self):
        linters = [["groff", "-ww", "-z", "-man"], ["mandoc", "-T", "lint", "-W", "warning"]]
        for linter in linters:
            if not shutil.which(linter[0]):
                self.skipTest(f"{linter[0]} is not installed")
            for page in PAGES:
                with self.subTest(linter=linter[0], page=str(page)):
                    result = subprocess.run(linter + [str(page)], capture_output=True, text=True)
                    self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
