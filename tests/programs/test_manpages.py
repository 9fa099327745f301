"""The manual pages, English and Spanish, from the source tree or as
installed (MAN_DIR, where the greeting program's page and quadratic.1 are
found, compressed or not, the first named as HELLO is): they render without a warning from groff or mandoc and within 80
columns, the Spanish ones without English hyphenation, and both languages
quote the same texts and exit statuses."""

import gzip
import os
import re
import unittest
from pathlib import Path

from harness import command, greeting_name, require

MAN_DIR = Path(os.environ["MAN_DIR"])
GREETING = greeting_name()
PAGES = sorted(path for name in (GREETING, "quadratic") for pattern in (f"{name}.1", f"{name}.1.gz")
               for path in MAN_DIR.rglob(pattern))
# The six characters "%d" skips, by each language's name for them.
WHITE_SPACE = {"en": ["blank", "tab", "carriage return", "form feed", "vertical tab", "line end"],
               "es": ["espacio", "tabulador", "retornos de carro", "saltos de p\\['a]gina",
                      "tabuladores verticales", "saltos de l\\['i]nea"]}


def language(path):
    return "es" if "es" in path.relative_to(MAN_DIR).parts else "en"


def source(path):
    data = path.read_bytes()
    return (gzip.decompress(data) if path.suffix == ".gz" else data).decode()


def page(name, lang):
    (path,) = [p for p in PAGES if p.name.startswith(name + ".") and language(p) == lang]
    return source(path)


def render(path, device="utf8"):
    """The page as man(1) shows it in 80 columns."""
    return command(["groff", "-man", f"-T{device}", "-rLL=78n", "-rLT=78n", "-P-cbou"],
                          input=source(path), check=True, capture_output=True, text=True,
                          timeout=60).stdout


def flat(text):
    return " ".join(text.replace("\\-", "-").split()).lower()


def quoted(text):
    """What a page shows as program output: its .EX blocks, but commands and
    lines with a placeholder, and the tags of its lists in quotes."""
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE", text, re.M | re.S)
    lines = {line for block in blocks for line in block.splitlines()
             if not line.startswith(("$", "{")) and "\\fI" not in line}
    return {line.replace("\\-", "-") for line in lines | set(re.findall(r'^\.TP\n\.B "(.*)"$', text, re.M))}


def statuses(text):
    return re.findall(r"^\.TP\n\.B (\d+)$", text, re.M)


class ManualPages(unittest.TestCase):
    def test_pages_exist_in_both_languages(self):
        found = sorted((language(path), path.name.split(".")[0]) for path in PAGES)
        self.assertEqual(found, sorted([("en", GREETING), ("en", "quadratic"), ("es", GREETING), ("es", "quadratic")]))

    def test_the_equation_reads_in_an_ascii_locale(self):
        # What man(1) shows under LANG=C, the default of a minimal system.
        require("groff", "groff-base")
        for path in PAGES:
            if not path.name.startswith("quadratic."):
                continue
            with self.subTest(page=str(path)):
                text = " ".join(render(path, "ascii").split())
                for formula in ["a*x*x + b*x + c = 0", "(-b + sqrt(D))/(2*a)",
                                "(-b - sqrt(D))/(2*a)", "D = b*b - 4*a*c"]:
                    self.assertIn(formula, text)

    def test_both_languages_quote_the_same(self):
        for name in (GREETING, "quadratic"):
            with self.subTest(page=name):
                english, spanish = page(name, "en"), page(name, "es")
                self.assertEqual(quoted(english), quoted(spanish))
                self.assertEqual(statuses(english), ["0", "1"])
                self.assertEqual(statuses(spanish), ["0", "1"])
        # Both pages of quadratic name each of the six, however they word it.
        for lang in ("en", "es"):
            text = " ".join(page("quadratic", lang).split()).lower()
            with self.subTest(language=lang):
                self.assertEqual([name for name in WHITE_SPACE[lang] if name not in text], [])

    def test_within_80_columns_and_spanish_unhyphenated(self):
        require("groff", "groff-base")
        for path in PAGES:
            with self.subTest(page=str(path)):
                lines = render(path).splitlines()
                self.assertEqual([line for line in lines if len(line) > 80], [])
                if language(path) == "es":
                    # A word broken at a line's end ends it with a hyphen.
                    self.assertEqual([line for line in lines if re.search(r"\w[\u2010-]$", line)], [])

    def test_no_warnings(self):
        linters = [["groff", "-ww", "-z", "-man"], ["mandoc", "-T", "lint", "-W", "style"]]
        for linter in linters:
            require(linter[0], {"mandoc": "mandoc", "groff": "groff-base"}.get(linter[0], linter[0]))
            for path in PAGES:
                with self.subTest(linter=linter[0], page=str(path)):
                    result = command(linter, input=source(path), capture_output=True, text=True,
                                            timeout=60)
                    self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
