"""Flags that break the roots' IEEE arithmetic are refused at compile time,
each by name; without them the same code compiles."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from harness import command, setting  # noqa: E402

ROOTS = Path(setting("SOURCE_DIR")) / "quadratic/roots"
REFUSED = ["-ffast-math", "-ffinite-math-only", "-fno-signed-zeros", "-fassociative-math",
           "-freciprocal-math"]


def compile_roots(*flags):
    """The compiler's verdict on the roots' two sources with flags added."""
    compiler = setting("CXX")
    results = [command([compiler, "-m32", "-march=i686", "-std=c++20", "-fsyntax-only", *flags,
                        str(ROOTS / source)], capture_output=True, text=True, timeout=120)
               for source in ("roots.cpp", "exact_root.cpp")]
    return [(result.returncode, result.stderr) for result in results]


class Flags(unittest.TestCase):
    def test_each_breaking_flag_is_refused_by_name(self):
        for flag in REFUSED:
            # -fassociative-math takes effect only with these two.
            flags = [flag, "-fno-signed-zeros", "-fno-trapping-math"] if flag == "-fassociative-math" else [flag]
            with self.subTest(flag=flag):
                for status, stderr in compile_roots(*flags):
                    self.assertNotEqual(status, 0, f"{flag} was accepted")
                    self.assertIn(f"{flag} ", stderr)

    def test_the_same_code_compiles_without_them(self):
        for status, stderr in compile_roots("-fno-math-errno"):
            self.assertEqual(status, 0, stderr)


if __name__ == "__main__":
    unittest.main()
