"""The manual pages, English and Spanish, from the source tree or as
installed (MAN_DIR, where the greeting program's page and quadratic.1 are
found, compressed or not, the first named as HELLO is): they render without a warning from groff or mandoc and within 80
columns, the Spanish ones without English hyphenation, both languages
quote the same texts and exit statuses, and every message the programs'
sources can write, and every status they can end with, stands in both."""

import gzip
import re
import unittest
from pathlib import Path

from harness import command, greeting_name, require, setting

MAN_DIR = Path(setting("MAN_DIR"))
GREETING = greeting_name()
# The programs' sources, beside the tests in the source tree.
SOURCES = Path(__file__).resolve().parents[2]
# What main returns, 0 or 1, and 134, with which the stack guard's handler
# exits where SIGABRT cannot end the process (128 + SIGABRT, as a shell
# shows a process that SIGABRT ended).
EXIT_STATUSES = ["0", "1", "134"]
SECTIONS = {"en": {"diagnostics": "DIAGNOSTICS", "exit status": "EXIT STATUS"},
            "es": {"diagnostics": "DIAGN\\['O]STICOS", "exit status": "ESTADO DE SALIDA"}}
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


def section(text, lang, name):
    """The section of a page, from its heading to the next one."""
    heading = f".SH {SECTIONS[lang][name]}\n"
    start = text.index(heading) + len(heading)
    end = text.find("\n.SH ", start)
    return text[start:end if end >= 0 else len(text)]


def shown(text):
    """Roff source as the words it shows: no font changes, minus signs as
    hyphens, white space as single blanks."""
    return " ".join(re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").split())


def literals(code):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', code)


def source_messages():
    """{program: [pattern]}: each line the programs' sources can write to
    standard error, or the part of one that varies, as a pattern of the
    words the page shows: the text as spelled there, and a word standing
    for a part that the program fills in (an ordinal, a reason)."""
    def read(path):
        return (SOURCES / path).read_text()
    # hello's one message, under the name it is built with.
    (hello_text,) = re.findall(r'message\[\] = GREETING_NAME "(.*?)\\n"', read("hello/hello.cpp"))
    messages = {GREETING: [re.escape(GREETING + hello_text)], "quadratic": []}
    # Every line quadratic reports, in parts: a literal, or what the program
    # fills in.
    for path in sorted((SOURCES / "quadratic").rglob("*.cpp")):
        for call in re.findall(r"\breport\(\{(.*?)\}\)", path.read_text(), re.S):
            parts = re.findall(r'"(?:[^"\\]|\\.)*"|[^,]+', call)
            pattern = "".join(re.escape(part.strip()[1:-1]) if part.strip().startswith('"') else r"\S+"
                              for part in parts)
            messages["quadratic"].append(re.escape("quadratic: ") + pattern)
    # The reasons, which the ordinal's line is filled in with.
    describe = re.search(r"\bdescribe\(.*?\n\}", read("quadratic/reading/coefficient_reader.cpp"), re.S).group(0)
    messages["quadratic"] += [re.escape(reason) for reason in literals(describe)]
    # The stack guard's, in both programs.
    for path in sorted((SOURCES / "platform").rglob("*.cpp")):
        for text in re.findall(r'message\[\] = "(.*?)\\n"', path.read_text()):
            for name in messages:
                messages[name].append(re.escape(text))
    return messages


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
        # Both pages of quadratic name each of the six, however they word it.
        for lang in ("en", "es"):
            text = " ".join(page("quadratic", lang).split()).lower()
            with self.subTest(language=lang):
                self.assertEqual([name for name in WHITE_SPACE[lang] if name not in text], [])

    def test_every_message_of_the_sources_in_both_diagnostics(self):
        messages = source_messages()
        for name, patterns in messages.items():
            # Found in the sources: at least the write error and the overrun.
            self.assertIn(re.escape(f"{name}: no se ha podido escribir en la salida estandar"), patterns)
            self.assertIn(re.escape("*** stack smashing detected ***: terminated"), patterns)
            for lang in ("en", "es"):
                diagnostics = shown(section(page(name, lang), lang, "diagnostics"))
                with self.subTest(page=name, language=lang):
                    self.assertEqual([p for p in patterns if not re.search(p, diagnostics)], [])

    def test_every_exit_status_in_both_pages(self):
        for name in (GREETING, "quadratic"):
            for lang in ("en", "es"):
                exit_status = section(page(name, lang), lang, "exit status")
                with self.subTest(page=name, language=lang):
                    self.assertEqual(statuses(exit_status), EXIT_STATUSES)
                    # Where 134 comes from.
                    self.assertIn("SIGABRT", exit_status.split(".B 134\n")[1])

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
