# label: text
# The committed lower-case table must be what tools/gen-lowercase makes from ICU.
import os
import subprocess
import sys
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class LowerCaseTable(unittest.TestCase):
    def test_committed_table_is_regenerated_exactly(self):
        tool = os.path.join(BUILD, "tools", "gen-lowercase", "gen-lowercase")
        self.assertTrue(os.path.exists(tool), "gen-lowercase was not built (ICU missing?)")
        made = subprocess.run([tool], check=True, capture_output=True).stdout
        with open(os.path.join(SOURCE, "text", "LowerCaseTable.inc"), "rb") as f:
            committed = f.read()
        self.assertEqual(made, committed)


if __name__ == "__main__":
    unittest.main()
