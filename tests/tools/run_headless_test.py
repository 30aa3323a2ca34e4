"""The headless run of the sample (tools/run_headless.sh, which ./dev.sh run
starts without a display): its screenshot shows a frame the sample drew
however long the sample takes to show one, and the sample then ends as a
game ends; a game that does not end fails the run, named, instead of
holding it.

Arguments: dovrik, then the sample's folder of data (demo/data)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "run_headless.sh")
DOVRIK, SAMPLE = (os.path.abspath(arg) for arg in sys.argv[1:3])
del sys.argv[1:]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# ImageMagick's own tools, not wrappers that may stand before them on PATH.
CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert")
IMPORT = shutil.which("import-im6.q16") or shutil.which("import")

# A start slower than a busy machine's: the sample's first frame comes
# seconds after dovrik started.
SLOW_START = """
local start = wrap_init
function wrap_init(...)
  os.execute("sleep 6")
  return start(...)
end
"""

# The sample draws nothing, a black screen, until the file named here is
# there: a screen still black when the game says it shows a frame, as a
# busy X server shows it.
BLACK_UNTIL = """
local draw, shown = render, false
function render(...)
  if not shown then
    local mark = io.open([[%s]])
    shown = mark ~= nil
    if mark then mark:close() end
  end
  if shown then return draw(...) end
end
"""

# An import that keeps its first shot and then makes the file above: the
# first shot of the run is always one of a black screen.
FIRST_SHOT_MARKS = """#!/bin/sh
"%(import)s" "$@" || exit
if [ ! -e "%(mark)s" ]; then
  for shot; do :; done
  cp "$shot" "%(first)s" && : >"%(mark)s"
fi
"""

# dovrik started with SIGTERM ignored, which it keeps ignoring: a game that
# does not end on the run's SIGTERM. Its process id goes to a file.
IGNORES_SIGTERM = """#!/bin/sh
echo $$ >"%(pid)s"
trap '' TERM
exec "%(dovrik)s" "$@"
"""

# Far more processor time than the game spends while the run gives up on it
# (a second after its SIGTERM here), on any machine: a game that spends it
# all is one the run still waits for.
WAITED_FOR_PROCESSOR_SECONDS = 30


def brightest(picture):
    return float(subprocess.run([CONVERT, picture, "-format", "%[fx:maxima]", "info:"],
                                capture_output=True, text=True, check=True).stdout)


def processor_seconds(pid):
    """The processor time a process has spent, 0 once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return 0
    # utime and stime, fields 14 and 15 of the line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class RunHeadlessTest(unittest.TestCase):
    def setUp(self):
        self.game = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.game)
        shutil.copytree(SAMPLE, os.path.join(self.game, "data"))
        shutil.copy(FONT, os.path.join(self.game, "data", "Zuror.ttf"))
        self.shot = os.path.join(self.game, "screenshot.png")

    def path(self, name):
        return os.path.join(self.game, name)

    def add_to_sample(self, lua):
        with open(self.path("data/wrap.lua"), "a") as wrap:
            wrap.write(lua)

    def test_the_screenshot_shows_the_sample_and_the_sample_ends(self):
        mark, first = self.path("shot-taken"), self.path("first-shot.png")
        self.add_to_sample(SLOW_START + BLACK_UNTIL % mark)
        tools = self.path("tools")
        os.mkdir(tools)
        executable(os.path.join(tools, "import"),
                   FIRST_SHOT_MARKS % {"import": IMPORT, "mark": mark, "first": first})
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
        run = subprocess.run([TOOL, self.shot, DOVRIK], cwd=self.game, env=env,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(brightest(first), 0, "the first shot already showed the game")
        self.assertGreater(brightest(self.shot), 0, "the screenshot is all black")
        with open(self.shot + ".log") as log:
            said = log.read()
        for line in ["the window shows the game", "lua closing", "lua closed", "exiting"]:
            self.assertIn(line, said)
        self.assertNotIn("Error at", said)

    def test_a_game_that_does_not_end_fails_the_run_and_is_named(self):
        stubborn, pid_file = self.path("stubborn-dovrik"), self.path("game.pid")
        executable(stubborn, IGNORES_SIGTERM % {"pid": pid_file, "dovrik": DOVRIK})
        env = dict(os.environ, RUN_HEADLESS_END_SECONDS="1")
        with open(self.path("run.out"), "w+") as out:
            run = subprocess.Popen([TOOL, self.shot, stubborn], cwd=self.game, env=env,
                                   stdout=out, stderr=subprocess.STDOUT, text=True)
            # From the screenshot on, the run sends its SIGTERM and gives up
            # a second later; one that waits on is stopped here by what the
            # game keeps spending meanwhile.
            game = shot_at = None
            while run.poll() is None:
                if game is None and os.path.exists(pid_file):
                    with open(pid_file) as f:
                        game = int(f.read() or 0) or None
                if game and shot_at is None and os.path.exists(self.shot):
                    shot_at = processor_seconds(game)
                if shot_at is not None and (processor_seconds(game) - shot_at >
                                            WAITED_FOR_PROCESSOR_SECONDS):
                    os.kill(game, 9)
                    run.wait()
                    self.fail("the run still waits for the game that ignores its SIGTERM")
                time.sleep(0.1)
            out.seek(0)
            said = out.read()
        self.assertEqual(run.returncode, 1, said)
        self.assertIn("The game %s (in %s) did not end within 1s of its SIGTERM" %
                      (stubborn, self.game), said)
        self.assertFalse(os.path.exists("/proc/%d" % game), "the game was left running")


if __name__ == "__main__":
    unittest.main()
