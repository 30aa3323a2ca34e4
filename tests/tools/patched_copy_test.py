"""What the build's patch step (tools/patched_copy.cmake) does with a fetched
LuaJIT source: the version our patches were made for, another version they
apply to, and another version one of them does not apply to.

Arguments: the cmake program, then the LuaJIT source as fetched, then our
patches in the order the build applies them."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
CMAKE, SOURCE, *PATCHES = sys.argv[1:]
PATCHES = [os.path.abspath(patch) for patch in PATCHES]
del sys.argv[1:]


def pinned_version():
    with open(os.path.join(TOOLS, "debian-sources.txt")) as pins:
        for line in pins:
            fields = line.split()
            if fields and fields[0] == "luajit":
                return fields[1]
    raise AssertionError("tools/debian-sources.txt pins no luajit")


def first_line_removed(patch):
    """A line the patch removes or keeps around a change, and the file that holds it."""
    target = None
    with open(patch) as text:
        for line in text:
            if line.startswith("+++ "):
                target = line[4:].split("\t")[0].strip().split("/", 1)[1]
            elif target and line.startswith("-") and not line.startswith("---") and line[1:].strip():
                return target, line[1:].rstrip("\n")
    raise AssertionError(patch + " removes no line")


PINNED = pinned_version()
# The next update, as Debian numbers them.
OTHER = re.sub(r"\d+$", lambda number: str(int(number.group()) + 1), PINNED)


class PatchedCopyTest(unittest.TestCase):
    def patch_step(self, version, break_first_patch):
        """Runs the patch step on a copy of the source claiming `version`;
        returns its status and what it printed."""
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        fake = os.path.join(work, "luajit")
        shutil.copytree(os.path.join(SOURCE, "src"), os.path.join(fake, "src"))
        os.makedirs(os.path.join(fake, "debian"))
        with open(os.path.join(SOURCE, "debian", "changelog")) as log:
            head, rest = log.readline(), log.read()
        head = re.sub(r"\([^)]*\)", "(" + version + ")", head, count=1)
        with open(os.path.join(fake, "debian", "changelog"), "w") as log:
            log.write(head + rest)
        if break_first_patch:
            name, line = first_line_removed(PATCHES[0])
            path = os.path.join(fake, name)
            with open(path) as text:
                code = text.read()
            self.assertIn(line, code, "the line %s of %s changes" % (name, PATCHES[0]))
            with open(path, "w") as text:
                text.write(code.replace(line, line + " /* another version */", 1))
        script = os.path.join(work, "step.cmake")
        with open(script, "w") as text:
            text.write('include("%s/patched_copy.cmake")\n' % TOOLS)
            text.write('patched_copy("%s" "%s/copy" key "%s" src)\n'
                       % (fake, work, ";".join(PATCHES)))
        run = subprocess.run([CMAKE, "-P", script], capture_output=True, text=True)
        # CMake wraps a message's lines: read them as one.
        said = " ".join((run.stdout + run.stderr).split())
        return run.returncode, said, os.path.exists(os.path.join(work, "copy", "key"))

    def test_versions(self):
        patch = os.path.basename(PATCHES[0])
        cases = [
            # version, a line a patch needs altered, succeeds, words said, words not said
            (PINNED, False, True, [], ["Our patches were made for"]),
            (OTHER, False, True, ["Our patches were made for luajit " + PINNED,
                                  "applied to " + OTHER], []),
            (OTHER, True, False, [patch + " does not apply to",
                                  "Our patches were made for luajit " + PINNED,
                                  "this source is luajit " + OTHER, "./dev.sh",
                                  "debian-sources.txt"], []),
            (PINNED, True, False, [patch + " does not apply to",
                                   "(luajit " + PINNED + ", the version our patches were made for)"],
             ["this source is"]),
        ]
        for version, broken, succeeds, said, unsaid in cases:
            with self.subTest(version=version, broken=broken):
                status, output, done = self.patch_step(version, broken)
                self.assertEqual(status == 0, succeeds, output)
                self.assertEqual(done, succeeds, output)
                for words in said:
                    self.assertIn(words, output)
                for words in unsaid:
                    self.assertNotIn(words, output)


if __name__ == "__main__":
    unittest.main()
