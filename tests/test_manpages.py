"""The manual pages render without a warning from groff or mandoc, and the
statements that README.md and the pages in both languages make alike say
the same: the texts quoted, the exit statuses, the white space skipped."""

import os
import re
import subprocess
import unittest
from pathlib import Path

from harness import require

PAGES = sorted(Path(os.environ["MAN_DIR"]).rglob("*.1"))
README = Path(os.environ["MAN_DIR"]).parent / "README.md"
# The six white-space characters, as each language lists them.
WHITE_SPACE = {"en": "blanks, tabs, carriage returns, form feeds, vertical tabs and line ends",
               "es": "espacios, tabuladores, retornos de carro, saltos de p\\['a]gina, "
                     "tabuladores verticales y saltos de l\\['i]nea"}


def page(name, language):
    return (Path(os.environ["MAN_DIR"]) / ("es" if language == "es" else "") / name).read_text()


def flat(text):
    return " ".join(text.replace("\\-", "-").split()).lower()


def quoted(source):
    """What a page shows as program output (its .EX blocks, but commands)."""
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE", source, re.M | re.S)
    return {line.replace("\\-", "-") for block in blocks for line in block.splitlines()
            if not line.startswith(("$", "{"))}


def statuses(source):
    return re.findall(r"^\.TP\n\.B (\d+)$", source, re.M)


class ManualPages(unittest.TestCase):
    def test_pages_exist_in_both_languages(self):
        names = {str(page.relative_to(os.environ["MAN_DIR"])) for page in PAGES}
        self.assertEqual(names, {"hello.1", "quadratic.1", "es/hello.1", "es/quadratic.1"})

    def test_the_equation_reads_in_an_ascii_locale(self):
        # What man(1) shows under LANG=C, the default of a minimal system.
        require("groff", "groff-base")
        for page in PAGES:
            if page.name != "quadratic.1":
                continue
            with self.subTest(page=str(page)):
                rendered = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", str(page)],
                                          check=True, capture_output=True, text=True, timeout=60).stdout
                text = " ".join(rendered.split())
                for formula in ["a*x*x + b*x + c = 0", "(-b + sqrt(D))/(2*a)",
                                "(-b - sqrt(D))/(2*a)", "D = b*b - 4*a*c"]:
                    self.assertIn(formula, text)

    def test_both_languages_and_the_readme_agree(self):
        readme = flat(README.read_text().replace("`", ""))
        for name in ("hello.1", "quadratic.1"):
            with self.subTest(page=name):
                english, spanish = page(name, "en"), page(name, "es")
                self.assertEqual(quoted(english), quoted(spanish))
                for text in quoted(english):
                    self.assertIn(flat(text), readme)
                self.assertEqual(statuses(english), ["0", "1"])
                self.assertEqual(statuses(spanish), ["0", "1"])
        english, spanish = page("quadratic.1", "en"), page("quadratic.1", "es")
        self.assertIn(WHITE_SPACE["en"], flat(english))
        self.assertIn(WHITE_SPACE["en"], readme)
        self.assertIn(WHITE_SPACE["es"], " ".join(spanish.split()))
        self.assertIn("the number must end at white space or at the end of input", flat(english))
        self.assertIn("el n\\['u]mero debe terminar en uno de esos caracteres o al final de la entrada",
                      flat(spanish))

    def test_no_warnings(self):
        linters = [["groff", "-ww", "-z", "-man"], ["mandoc", "-T", "lint", "-W", "style"]]
        for linter in linters:
            require(linter[0], {"mandoc": "mandoc", "groff": "groff-base"}.get(linter[0], linter[0]))
            for page in PAGES:
                with self.subTest(linter=linter[0], page=str(page)):
                    result = subprocess.run(linter + [str(page)], capture_output=True, text=True, timeout=60)
                    self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
