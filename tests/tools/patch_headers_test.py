"""Every patch of ours (tools/*.patch) opens with its header: what it
changes, then where its approach comes from, before its first file."""
import glob
import os
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")


def header(patch):
    lines = []
    with open(patch) as text:
        for line in text:
            if line.startswith(("diff ", "--- ", "Index: ")):
                break
            lines.append(line)
    return "".join(lines)


class PatchHeadersTest(unittest.TestCase):
    def test_every_patch_opens_with_its_header(self):
        patches = sorted(glob.glob(os.path.join(TOOLS, "*.patch")))
        self.assertTrue(patches, "no patches in tools/")
        for patch in patches:
            with self.subTest(patch=os.path.basename(patch)):
                text = header(patch)
                self.assertTrue(text.strip(), "no header before the first file")
                self.assertIn("Where the approach comes from", text)


if __name__ == "__main__":
    unittest.main()
