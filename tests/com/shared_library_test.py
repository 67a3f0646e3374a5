# label: com
"""The shared library exports the four entry points and nothing else."""
import os
import subprocess
import sys
import unittest

BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build")
LIBRARY = os.path.join(BUILD, "bin", "libpelmorarsa.so")


class Exports(unittest.TestCase):
    def test_exactly_the_four_entry_points(self):
        out = subprocess.run(["nm", "-D", "--defined-only", LIBRARY], capture_output=True, text=True, check=True).stdout
        names = sorted(line.split()[-1] for line in out.splitlines() if line.strip())
        self.assertEqual(names, ["DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
