"""The engine's layers include only what lies under them: the script layer
knows no gl binding (the binding's checks reach it through a hook the host
sets), and the gl binding, a library of its own, knows no script layer."""
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# A folder of units, and the folder none of them may include from.
REFUSED = [
    ("Orvane/script", "Orvane/lgl/"),
    ("Orvane/lgl", "Orvane/script/"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


class LayerIncludesTest(unittest.TestCase):
    def test_layers(self):
        for folder, refused in REFUSED:
            with self.subTest(folder=folder):
                units = [name for name in os.listdir(os.path.join(ROOT, folder))
                         if name.endswith((".h", ".cpp"))]
                self.assertTrue(units, "no units in " + folder)
                for name in sorted(units):
                    with open(os.path.join(ROOT, folder, name)) as unit:
                        included = INCLUDE.findall(unit.read())
                    wrong = [path for path in included if path.startswith(refused)]
                    self.assertEqual(wrong, [], "%s/%s includes %s" % (folder, name, refused))


if __name__ == "__main__":
    unittest.main()
