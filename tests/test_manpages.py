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

    def test_the_equation_reads_in_an_ascii_locale(self):
        # What man(1) shows under LANG=C, the default of a minimal system.
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        for page in PAGES:
            if page.name != "quadratic.1":
                continue
            with self.subTest(page=str(page)):
                rendered = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", str(page)],
                                          check=True, capture_output=True, text=True).stdout
                text = " ".join(rendered.split())
                for formula in ["a*x*x + b*x + c = 0", "(-b + sqrt(D))/(2*a)",
                                "(-b - sqrt(D))/(2*a)", "D = b*b - 4*a*c"]:
                    self.assertIn(formula, text)

    def test_no_warnings(self):
        linters = [["groff", "-ww", "-z", "-man"], ["mandoc", "-T", "lint", "-W", "style"]]
        for linter in linters:
            if not shutil.which(linter[0]):
                self.skipTest(f"{linter[0]} is not installed")
            for page in PAGES:
                with self.subTest(linter=linter[0], page=str(page)):
                    result = subprocess.run(linter + [str(page)], capture_output=True, text=True)
                    self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
