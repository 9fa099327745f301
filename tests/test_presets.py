"""The test presets as gates: each fails when it selects no test, and the
default one selects every test of the tree but the workflows'.

ctest itself reads a scratch copy of CMakePresets.json whose build trees
all stand for this one (BINARY_DIR), so that the presets' own filters are
what is judged.

Run as   SOURCE_DIR=. BINARY_DIR=build test_presets.py"""

import json
import tempfile
import unittest
from pathlib import Path

from harness import command, setting

SOURCE = Path(setting("SOURCE_DIR"))
BINARY = Path(setting("BINARY_DIR")).resolve()
# The workflows' labels, which the default run leaves to their own stages.
WORKFLOW_LABELS = {"systems", "hosts", "machines", "architectures", "release", "bench"}


def labels(test):
    return {label for p in test.get("properties", []) if p["name"] == "LABELS" for label in p["value"]}


class Presets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.presets = json.loads((SOURCE / "CMakePresets.json").read_text())
        cls.scratch = tempfile.TemporaryDirectory(prefix="presets-")
        folder = Path(cls.scratch.name)
        (folder / "CMakePresets.json").write_text((SOURCE / "CMakePresets.json").read_text())
        for preset in cls.presets["configurePresets"]:
            tree = folder / preset["binaryDir"].replace("${sourceDir}/", "")
            if not tree.exists():
                tree.symlink_to(BINARY)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def ctest(self, *arguments, cwd=None):
        return command(["ctest", *arguments], cwd=cwd or self.scratch.name, capture_output=True, text=True,
                       timeout=120)

    def listed(self, *arguments, cwd=None):
        result = self.ctest("-N", "--show-only=json-v1", *arguments, cwd=cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)["tests"]

    def test_every_test_preset_fails_when_it_selects_nothing(self):
        names = [p["name"] for p in self.presets["testPresets"] if not p.get("hidden")]
        self.assertIn("default", names)
        for name in names:
            with self.subTest(preset=name):
                result = self.ctest("--preset", name, "-R", "^no such test$")
                self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("No tests were found", result.stdout + result.stderr)

    def test_default_preset_selects_all_but_the_workflows(self):
        every = self.listed("--test-dir", str(BINARY), cwd=BINARY)
        expected = sorted(t["name"] for t in every if not labels(t) & WORKFLOW_LABELS)
        self.assertGreater(len(expected), 0, "the tree has tests")
        selected = sorted(t["name"] for t in self.listed("--preset", "default"))
        self.assertEqual(selected, expected)


if __name__ == "__main__":
    unittest.main()
