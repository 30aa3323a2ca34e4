// SIGINT, SIGTERM and SIGHUP end the game as TriggerExit() does, with the
// shell's status for the signal: a script stuck where the signal finds it
// is stopped at its line, and a second signal ends the process at once.
// Each signal is sent when the game says where it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Line 2 is the endless loop every stuck case runs, compiled by LuaJIT
// before it says so; the game saves at the close and says when its
// snapshot is asked. The saver's coroutine fails: LuaJIT's unwinding of
// that error turns hooks back on inside the finaliser, where a stop's hook
// still set would cut the save short.
constexpr char kStuckGame[] =
    "function spin(n)\n"
    "  while true do n = n + 1 if n == 100000 then print('spinning') end end\n"
    "end\n"
    "function gc(f) local p = newproxy(true) getmetatable(p).__gc = f return p end\n"
    "saver = gc(function()\n"
    "  pcall(coroutine.wrap(error))\n"
    "  print('saved at the close')\n"
    "end)\n"
    "function fuckshit() print('snapshot asked') return 'state' end\n"
    "function wrap_init() print('init') end\n"
    "frames = 0\n";

// The guide's generic_wrap that adds a traceback to every error.
constexpr char kTracebackWrap[] =
    "function generic_wrap(f, ...)\n"
    "  local results = { xpcall(f, debug.traceback, ...) }\n"
    "  if not results[1] then error(results[2], 0) end\n"
    "  return unpack(results, 2, table.maxn(results))\n"
    "end\n";

std::string Signalled(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// The status the guide gives for a signal.
int StatusOf(int sig) { return StatusesOfTheGuide().signal_base + sig; }

// What every end by a signal logs: the signal, then the close (its
// finalisers run) and "exiting".
void ExpectTheEndOfTheGame(const Outcome& run, int sig) {
  EXPECT_EQ(run.status, StatusOf(sig)) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("\\] " + Signalled(sig) + ": the game ends, with status " +
                                     std::to_string(StatusOf(sig)) + "\n"));
  EXPECT_THAT(run.err, ContainsRegex("lua closing\n(.|\n)*saved at the close\n(.|\n)*lua closed\n"
                                     "(.|\n)*exiting\n$"))
      << run.err;
  for (const char* never :
       {"Error at", "Orvane/wrap.lua", "perfstack", "AddressSanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// How many times something is in the log.
int Count(const std::string& log, const std::string& text) {
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Lua: the number of earlier starts of the game in this folder.
constexpr char kStarts[] =
    "local file = io.open('starts')\n"
    "local starts = file and file:read('*n') or 0\n"
    "if file then file:close() end\n"
    "file = io.open('starts', 'w') file:write(starts + 1) file:close()\n";

char MainThreadState(pid_t pid);

struct StuckCase {
  const char* where;
  int sig;
  std::string game;  // after kStuckGame
  int snapshots;  // asked
  int states;  // made and closed
};

TEST_F(Dovrik, GameEndSignalStopsTheScriptAtItsLine) {
  REQUIRE_DISPLAY();
  const std::string exit_in_frame_3 =
      "function UI_Loop() frames = frames + 1 if frames == 3 then TriggerExit() end end\n";
  const std::string reload_in_frame_2 =
      "function UI_Loop()\n"
      "  frames = frames + 1\n"
      "  if frames == 2 then\n" +
      TypeOnItsWindow({"F12"}) +
      "  end\n"
      "end\n";
  const StuckCase cases[] = {
      {"UI_Loop, in a compiled loop", SIGINT,
       "function UI_Loop() frames = frames + 1 if frames == 3 then spin(0) end end\n", 1, 1},
      {"render, caught by pcall again and again under the guide's generic_wrap", SIGTERM,
       std::string(kTracebackWrap) +
           "function UI_Loop() frames = frames + 1 end\n"
           "function render() if frames == 3 then while true do pcall(spin, 0) end end end\n",
       1, 1},
      // The bar the stopped call left open is not the script's mistake.
      {"render, inside a frame-time bar of the script's, with the bars shown", SIGHUP,
       "Perfbar_Set(true)\n"
       "function UI_Loop() frames = frames + 1 end\n"
       "function render()\n"
       "  local timing = Perfbar_Init(0.9, 0.8, 0.1)\n"
       "  if frames == 3 then spin(0) end\n"
       "  timing:Destroy()\n"
       "end\n",
       1, 1},
      {"a finaliser that a collection in UI_Loop runs", SIGHUP,
       "stuck = gc(function() spin(0) end)\n"
       "function UI_Loop()\n"
       "  frames = frames + 1\n"
       "  if frames == 3 then stuck = nil while true do pcall(collectgarbage) end end\n"
       "end\n",
       1, 1},
      // Newer than the saver: finalised first. The saver still runs.
      {"a finaliser of the close", SIGINT,
       "stuck = gc(function() spin(0) end)\n" + exit_in_frame_3, 1, 1},
      {"the profiler's report at the close", SIGTERM,
       "pepperfish_profiler = { stop = function() end, report = function() spin(0) end }\n" +
           exit_in_frame_3,
       1, 1},
      {"the snapshot at the end", SIGHUP,
       "function fuckshit() print('snapshot asked') spin(0) end\n" + exit_in_frame_3,
       1, 1},
      // The script is not set up: it is not asked, and no other wrap.lua is
      // tried (the first one's error is not repeated for it).
      {"wrap.lua's top level", SIGTERM, "spin(0)\n", 0, 1},
      {"wrap_init", SIGHUP, "function wrap_init() print('init') spin(0) end\n", 0, 1},
      // The old state closes; no new one starts.
      {"the snapshot of F12's reload", SIGINT,
       "function fuckshit() print('snapshot asked') spin(0) end\n" + reload_in_frame_2,
       1, 1},
      // The new state is not set up: no frame runs with it.
      {"wrap.lua of F12's reload", SIGTERM,
       std::string(kStarts) + "if starts == 1 then spin(0) end\n" + reload_in_frame_2, 1, 2},
  };
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.where);
    game_.File("data/wrap.lua", kStuckGame + c.game + kQuietGame);
    unlink(game_.Path("starts").c_str());
    // The signal waits for some of the loop's own processor time, so that it
    // finds the loop back in machine code, not in print or on its way back.
    // A stop that never comes fails the case at once, not by the test's
    // timeout.
    cues_ = {{"spinning",
              [&c](pid_t pid) {
                const double seen = ProcessorSeconds(pid);
                while (ProcessorSeconds(pid) < seen + 0.05 && MainThreadState(pid) == 'R') {
                  usleep(1000);
                }
                kill(pid, c.sig);
              },
              "interrupted by " + Signalled(c.sig)}};
    Outcome run = Start({"--noreport"});
    ExpectTheEndOfTheGame(run, c.sig);
    EXPECT_THAT(run.err, ContainsRegex("spinning\n(.|\n)*\\] data/wrap.lua:2: interrupted by " +
                                       Signalled(c.sig) +
                                       "\n[^\n]*\\]   script traceback:\n"
                                       "[^\n]*\\]     data/wrap.lua:2: in function "
                                       "(.|\n)*saved at the close\n"))
        << run.err;
    EXPECT_EQ(Count(run.err, "interrupted by"), 1) << run.err;
    EXPECT_EQ(Count(run.err, "snapshot asked"), c.snapshots) << run.err;
    EXPECT_EQ(Count(run.err, "lua closing"), c.states) << run.err;
    // A game that did not end by itself was stopped by the run: a signal
    // that leaves this script spinning leaves the next ones too, and each
    // would cost the same wait for the same failure.
    if (run.status == -1) {
      ADD_FAILURE() << "the cases after \"" << c.where << "\" were not run";
      break;
    }
  }
}

// The state letter of a process's main thread: 'R' running, 'S' asleep, ...
char MainThreadState(pid_t pid) {
  const std::string stat =
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// The signal comes while dovrik waits for its X server, which the game
// stopped: no script runs, so none is stopped; the frame ends and the game
// with it once the server goes on.
TEST_F(Dovrik, GameEndSignalWhileNoScriptRunsEndsAfterTheFrame) {
  OwnXServer server;
  ASSERT_FALSE(server.display().empty()) << "no Xvfb";
  game_.File("data/wrap.lua",
             std::string(kStuckGame) +
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  if frames == 3 then\n"
                 "    os.execute('kill -STOP ' .. os.getenv('GAME_X_SERVER'))\n"
                 "    print('server stopped')\n"
                 "  end\n"
                 "end\n" +
                 kQuietGame);
  const pid_t server_pid = server.pid();
  cues_ = {{"server stopped", [server_pid](pid_t pid) {
              // The game's scripts make no call that sleeps from here on:
              // asleep, dovrik waits for the server.
              while (MainThreadState(pid) != 'S' && MainThreadState(pid) != 'D') usleep(1000);
              kill(pid, SIGTERM);
              kill(server_pid, SIGCONT);
            }}};
  Outcome run;
  {
    OnOwnDisplay display(server);
    run = Start({"--noreport"});
  }
  ExpectTheEndOfTheGame(run, SIGTERM);
  EXPECT_THAT(run.err, ContainsRegex("server stopped\n(.|\n)*SIGTERM: the game ends(.|\n)*"
                                     "snapshot asked\n(.|\n)*lua closing\n"))
      << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("interrupted by")));
}

// A game whose loop spins in its third frame and whose snapshot at the end
// spins too.
std::string StuckSaverGame() {
  return std::string(kStuckGame) +
         "function fuckshit() print('saving forever') while true do end end\n"
         "function UI_Loop() frames = frames + 1 if frames == 3 then spin(0) end end\n" +
         kQuietGame;
}

// The first signal stops the loop; the snapshot at the end is stuck too, and
// the second signal ends the process there, with its own status.
TEST_F(Dovrik, GameEndSecondSignalEndsTheProcessAtOnce) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", StuckSaverGame());
  cues_ = {{"spinning", [](pid_t pid) { kill(pid, SIGINT); }, "interrupted by SIGINT"},
           {"saving forever", [](pid_t pid) { kill(pid, SIGTERM); }, "SIGTERM after SIGINT"}};
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, StatusOf(SIGTERM)) << run.err;
  EXPECT_THAT(run.err,
              ContainsRegex("data/wrap.lua:2: interrupted by SIGINT\n(.|\n)*"
                            "SIGINT: the game ends, with status 130\n(.|\n)*saving forever\n"
                            "SIGTERM after SIGINT: dovrik ends at once, with status 143, "
                            "saving nothing more\n$"))
      << run.err;
  for (const char* never : {"lua closing", "exiting", "Error at"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// Whether sig waits to be taken by the process, or by its main thread.
bool SignalPending(pid_t pid, int sig) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  const unsigned long long bit = 1ull << (sig - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

// Sends sig and returns once the process has taken it (its handler runs or
// has run) or is gone.
void SendAndWaitTaken(pid_t pid, int sig) {
  kill(pid, sig);
  while (SignalPending(pid, sig)) usleep(1000);
}

double MonotonicSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The guide: the same signal again within a second of the first is that one
// delivered twice.
constexpr double kSameSignalSeconds = 1;

// system() ignores SIGINT in dovrik while the command runs, and the kernel
// drops one sent then; the command here sends the signal to dovrik itself.
// The kernel hands it to the main thread, asleep in the wait with nothing
// else pending: taken before os.execute returns, it stops the script there.
TEST_F(Dovrik, GameEndSignalWhileACommandRunsEndsTheGameAsItReturns) {
  REQUIRE_DISPLAY();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signalled(sig));
    game_.File("data/wrap.lua", std::string(kStuckGame) +
                                    "function UI_Loop()\n"
                                    "  frames = frames + 1\n"
                                    "  if frames == 3 then\n"
                                    "    os.execute('kill -" + Signalled(sig).substr(3) +
                                    " $PPID')\n"
                                    "    print('the command returned')\n"
                                    "    TriggerExit()\n"
                                    "  end\n"
                                    "end\n" +
                                    kQuietGame);
    Outcome run = Start({"--noreport"});
    ExpectTheEndOfTheGame(run, sig);
    EXPECT_THAT(run.err, HasSubstr("interrupted by " + Signalled(sig) + "\n")) << run.err;
  }
}

// The same signal twice at once, as timeout sends it (to dovrik, then to its
// process group) and as a second copy does once the first is being taken:
// one signal, and the game ends as on one.
TEST_F(Dovrik, GameEndSameSignalTwiceAtOnceIsOne) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kStuckGame) +
                 "function UI_Loop() frames = frames + 1 if frames == 3 then spin(0) end end\n" +
                 kQuietGame);
  const struct {
    const char* how;
    std::vector<std::string> launcher;
    std::function<void(pid_t)> send;
  } cases[] = {
      {"timeout, sent SIGTERM", {"/usr/bin/timeout", "100000"},
       [](pid_t timeout) { kill(timeout, SIGTERM); }},
      {"a second copy once the first is taken", {},
       [](pid_t pid) {
         SendAndWaitTaken(pid, SIGTERM);
         kill(pid, SIGTERM);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    launcher_ = c.launcher;
    cues_ = {{"spinning", c.send, "interrupted by SIGTERM"}};
    Outcome run = Start({"--noreport"});
    ExpectTheEndOfTheGame(run, SIGTERM);
    EXPECT_THAT(run.err, Not(HasSubstr("after SIGTERM"))) << run.err;
  }
}

// A second SIGINT later than the first's second, as a player's second Ctrl-C,
// still ends the process at once; a SIGTERM after it would show the SIGINT
// taken for the first.
TEST_F(Dovrik, GameEndSameSignalLaterEndsTheProcessAtOnce) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", StuckSaverGame());
  cues_ = {{"spinning", [](pid_t pid) { kill(pid, SIGINT); }, "interrupted by SIGINT"},
           // Logged after the first was taken.
           {"saving forever",
            [](pid_t pid) {
              const double seen = MonotonicSeconds();
              while (MonotonicSeconds() < seen + kSameSignalSeconds + 0.1) usleep(10000);
              SendAndWaitTaken(pid, SIGINT);
              kill(pid, SIGTERM);
            },
            " after SIGINT: dovrik ends at once"}};
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, StatusOf(SIGINT)) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("saving forever\n"
                                     "SIGINT after SIGINT: dovrik ends at once, with status 130, "
                                     "saving nothing more\n$"))
      << run.err;
  for (const char* never : {"lua closing", "exiting", "Error at", "SIGTERM"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// Started with SIGHUP ignored (nohup), the game keeps ignoring it: the
// SIGTERM that follows is the first signal, not a second.
TEST_F(Dovrik, GameEndSignalIgnoredAtTheStartStaysIgnored) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kStuckGame) +
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  if frames == 3 then print('ready') end\n"
                 "end\n" +
                 kQuietGame);
  ignored_signals_ = {SIGHUP};
  cues_ = {{"ready", [](pid_t pid) { kill(pid, SIGHUP); }},
           {"ready", [](pid_t pid) { kill(pid, SIGTERM); }}};
  Outcome run = Start({"--noreport"});
  ExpectTheEndOfTheGame(run, SIGTERM);
  EXPECT_THAT(run.err, Not(HasSubstr("SIGHUP"))) << run.err;
}

}  // namespace
