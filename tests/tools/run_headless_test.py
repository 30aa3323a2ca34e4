"""The headless run of the sample (tools/run_headless.sh, which ./dev.sh run
starts without a display): its screenshot shows a frame the sample drew
however long the sample takes to show one, and the sample then ends as a
game ends.

Arguments: dovrik, then the sample's folder of data (demo/data)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "run_headless.sh")
DOVRIK, SAMPLE = (os.path.abspath(arg) for arg in sys.argv[1:3])
del sys.argv[1:]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# ImageMagick's own convert, not a wrapper that may stand before it on PATH.
CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert")

# A start slower than a busy machine's: the sample's first frame comes
# seconds after dovrik started.
SLOW_START = """
local start = wrap_init
function wrap_init(...)
  os.execute("sleep 6")
  return start(...)
end
"""


class RunHeadlessTest(unittest.TestCase):
    def test_the_screenshot_shows_the_sample_and_the_sample_ends(self):
        game = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, game)
        shutil.copytree(SAMPLE, os.path.join(game, "data"))
        shutil.copy(FONT, os.path.join(game, "data", "Zuror.ttf"))
        with open(os.path.join(game, "data", "wrap.lua"), "a") as wrap:
            wrap.write(SLOW_START)
        shot = os.path.join(game, "screenshot.png")
        run = subprocess.run([TOOL, shot, DOVRIK], cwd=game, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        brightest = subprocess.run([CONVERT, shot, "-format", "%[fx:maxima]", "info:"],
                                   capture_output=True, text=True, check=True).stdout
        self.assertGreater(float(brightest), 0, "the screenshot is all black")
        with open(shot + ".log") as log:
            said = log.read()
        for line in ["the window shows the game", "lua closing", "lua closed", "exiting"]:
            self.assertIn(line, said)
        self.assertNotIn("Error at", said)


if __name__ == "__main__":
    unittest.main()
