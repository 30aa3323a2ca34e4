// What the tests of the dovrik executable share: a game folder with the GUI
// font, a run of dovrik in it as a player would start it, and helpers for
// games that type on their own window.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GuideStatuses.h"
#include "SourceTree.h"
#include "TempTree.h"

struct Outcome {
  int status = -1;  // exit status; -1 when killed or not exited
  std::string out, err;
};

// The status a sanitizer report ends a process of the sanitizer build with
// (tests/sanitizers/sanitize.cmake): never 0 nor the engine's failure status.
#ifdef ORVANE_SANITIZER_EXIT_CODE
inline constexpr int kSanitizerStatus = ORVANE_SANITIZER_EXIT_CODE;
inline constexpr bool kIsSanitizerBuild = true;
#else
inline constexpr int kSanitizerStatus = 23;  // the same, for the tests of this logic
inline constexpr bool kIsSanitizerBuild = false;
#endif

// LeakSanitizer's stop-the-world tracer crashes now and then as a process
// of the sanitizer build exits, before any leak is looked for: the run then
// ends with the sanitizer's status whatever the game did, and tells nothing
// of its leaks.
// The lines that open a sanitizer's report in the log.
inline constexpr const char* kSanitizerReports[] = {
    "ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected memory leaks", "runtime error:"};

inline bool HasSanitizerReport(const std::string& log) {
  for (const char* report : kSanitizerReports) {
    if (log.find(report) != std::string::npos) return true;
  }
  return false;
}

inline bool TracerCrashedAtExit(const Outcome& run) {
  const size_t crash = run.err.find("Tracer caught signal");
  return run.status == kSanitizerStatus && crash != std::string::npos &&
         run.err.find("LeakSanitizer has encountered a fatal error", crash) != std::string::npos &&
         !HasSanitizerReport(run.err);
}

// Raised by Dovrik::Start for such a run; its text is how
// tools/tracer_crash_reruns.py knows the test may run once more.
inline constexpr char kTracerCrashedInDovrik[] = "LeakSanitizer's tracer crashed as dovrik exited";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file of the source tree, such as the sample game; empty when there is
// none.
inline std::string SourceFile(const std::string& path) { return ReadFile(SourcePath(path)); }

// The sample game as shipped; with `each_update`, lines it then runs after
// every frame's update, as the game (`self`).
inline std::string SampleGame(const std::string& each_update = "") {
  const std::string wrap = SourceFile("demo/data/wrap.lua");
  if (wrap.empty() || each_update.empty()) return wrap;
  return wrap +
         "local update = game.update\n"
         "function game:update(ms)\n"
         "  update(self, ms)\n" +
         each_update + "end\n";
}

// The smallest game: every function the engine calls, counting frames.
inline constexpr char kGame[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init(...) print('init ' .. table.concat({...}, ' ')) end\n"
    "function fuckshit() print('snapshot asked') return 'state' end\n"
    "frames = 0\n"
    "function UI_Loop(ms) frames = frames + 1 if frames == 3 then TriggerExit() end end\n"
    "function gcstep() if frames == 3 then print('gcstep of the last frame') end end\n"
    "function render() end\n";

// Every function the engine calls, doing nothing; each only where the
// script has none, so that the game may stand before the script's own lines
// (which then replace what they define) or after them.
inline constexpr char kQuietGame[] =
    "generic_wrap = generic_wrap or function(f, ...) return f(...) end\n"
    "wrap_init = wrap_init or function() end\n"
    "fuckshit = fuckshit or function() return '' end\n"
    "UI_Loop = UI_Loop or function(ms) end\n"
    "UI_Key = UI_Key or function(key, char, event) end\n"
    "gcstep = gcstep or function() end\n"
    "render = render or function() end\n";

// The lines of a text, for a test that names a line of its script.
constexpr int LinesOf(const char* text) {
  int lines = 0;
  for (; *text; ++text) lines += *text == '\n';
  return lines;
}

// A 16-bit WAV file of silence, a hundredth of a second long.
inline std::string SilentWav(int channels = 1) {
  const uint32_t samples = 441, data = samples * 2 * channels;
  std::string wav = "RIFF";
  auto put = [&wav](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += char((value >> (8 * i)) & 0xff);
  };
  put(36 + data, 4);
  wav += "WAVEfmt ";
  put(16, 4), put(1, 2), put(channels, 2), put(44100, 4), put(88200 * channels, 4);
  put(2 * channels, 2), put(16, 2);
  wav += "data";
  put(data, 4);
  wav += std::string(data, '\0');
  return wav;
}

// Any TrueType font serves as the game's GUI font.
inline constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Far more processor time than any test's game spends between two log lines,
// sanitizer build included.
inline constexpr double kStuckProcessorSeconds = 300;

// Far more processor time than a game spends answering a cue's action (a
// signal's stop logging its line), sanitizer build included.
inline constexpr double kAnswerProcessorSeconds = 5;

class Dovrik : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(game_.path().empty());
    game_.Dir("data");
    game_.Dir("Orvane");
    game_.Dir("tmp");
    game_.File("data/Zuror.ttf", ReadFile(kFontFile));
  }

  // Runs dovrik with these arguments in the game's folder; the window, if
  // any, goes to the display the test runner provides.
  Outcome Start(const std::vector<std::string>& args, bool with_display = true) {
    std::vector<std::string> all = launcher_;
    all.push_back(DOVRIK_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // The log comes through a pipe, which no file-size limit cuts short.
    std::string out = game_.Path("stdout.txt");
    int log[2];
    if (pipe2(log, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return Outcome();
    }
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(game_.path().c_str()) != 0) _exit(120);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(log[1], 2);
      for (const auto& [resource, limit] : limits_) {
        rlimit both = {limit, limit};
        if (setrlimit(resource, &both) != 0) _exit(122);
      }
      // As a player's shell leaves it, whatever the test runner does.
      for (int sig : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      for (int sig : ignored_signals_) signal(sig, SIG_IGN);
      setenv("TMPDIR", game_.Path("tmp").c_str(), 1);
      setenv("ALSOFT_DRIVERS", "null", 1);
      setenv("GALLIUM_DRIVER", gl_driver_.c_str(), 1);
      if (!with_display) unsetenv("DISPLAY");
      execv(argv[0], argv.data());
      _exit(121);
    }
    close(log[1]);
    Outcome run;
    bool is_log_closed = false;
    // Appends what the log holds, waiting up to wait_ms for the first of it.
    auto drain_log = [&](int wait_ms) {
      char buffer[65536];
      pollfd ready = {log[0], POLLIN, 0};
      while (!is_log_closed && poll(&ready, 1, wait_ms) > 0) {
        ssize_t n = read(log[0], buffer, sizeof buffer);
        if (n > 0) {
          run.err.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
          is_log_closed = true;
        }
        wait_ms = 0;
      }
    };
    int status = 0;
    // A stuck game is a failure, not a hung test run. A busy machine slows
    // a game down but never makes it spin on its own: what counts is the
    // processor time the game itself spends without a new log line.
    // Anything stuck without spinning is left to the test runner's timeout.
    double quiet_since = ProcessorSeconds(pid);
    size_t next_cue = 0;
    // The cue whose answer the log has yet to show, from where, since when.
    const LogCue* unanswered = nullptr;
    size_t answer_from = 0;
    double asked_at = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      const size_t logged = run.err.size();
      if (is_log_closed) {
        usleep(10000);
      } else {
        drain_log(100);
      }
      while (next_cue < cues_.size() && run.err.find(cues_[next_cue].text) != std::string::npos) {
        const LogCue& cue = cues_[next_cue++];
        cue.action(pid);
        if (!cue.answer.empty()) {
          unanswered = &cue;
          answer_from = run.err.size();
          asked_at = ProcessorSeconds(pid);
        }
      }
      const double now = ProcessorSeconds(pid);
      if (unanswered && run.err.find(unanswered->answer, answer_from) != std::string::npos) {
        unanswered = nullptr;
      }
      if (unanswered && now - asked_at > kAnswerProcessorSeconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "dovrik did not log \"" << unanswered->answer << "\" after the cue \""
                      << unanswered->text << "\": " << kAnswerProcessorSeconds
                      << " s of its own processor time without it";
        break;
      }
      if (run.err.size() != logged) quiet_since = now;
      if (now - quiet_since > kStuckProcessorSeconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "dovrik did not end: " << kStuckProcessorSeconds
                      << " s of its own processor time without a log line";
        break;
      }
    }
    drain_log(0);
    close(log[0]);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(out);
    // Ends the test here, with this as its only failure, rather than let its
    // checks fail on a run that says nothing.
    if (TracerCrashedAtExit(run)) {
      throw std::runtime_error(std::string(kTracerCrashedInDovrik) + ":\n" +
                               run.err.substr(run.err.find("Tracer caught signal")));
    }
    // A report never passes for the engine's own failure.
    if (run.status == StatusesOfTheGuide().failure) {
      EXPECT_FALSE(HasSanitizerReport(run.err))
          << "a sanitizer report in a run that ended with the engine's failure status:\n"
          << run.err;
    }
    return run;
  }

  // The processor time (user and system, all threads) the process has
  // spent so far; 0 once it is gone.
  // With what it started: under a launcher the game is the launcher's child.
  static double ProcessorSeconds(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = ReadFile(proc + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;  // state .. cmajflt
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    double seconds = double(user + system) / double(sysconf(_SC_CLK_TCK));
    std::istringstream children(ReadFile(proc + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child = 0; children >> child;) seconds += ProcessorSeconds(child);
    return seconds;
  }

  TempTree game_;
  // Resource limits (setrlimit) of the runs, such as RLIMIT_FSIZE.
  std::vector<std::pair<int, rlim_t>> limits_;
  // What the test does to a running game (given its process id) once the
  // log shows text, each cue after the one before it: a signal sent when
  // the game says where it is. With an answer, the log must show it soon
  // after the action (within kAnswerProcessorSeconds of the game's own
  // processor time), or the run fails there.
  struct LogCue {
    std::string text;
    std::function<void(pid_t)> action;
    std::string answer = {};
  };
  std::vector<LogCue> cues_;
  // Signals the game starts with ignored, as nohup or a shell's background
  // job starts it.
  std::vector<int> ignored_signals_;
  // A program that starts dovrik (an absolute path and its arguments, such
  // as timeout's), which then has the process id the cues are given.
  std::vector<std::string> launcher_;
  // Mesa's software driver that draws the game's frames.
  std::string gl_driver_ = "softpipe";
};

// The Mesa drivers that games run on where there is no graphics card.
inline constexpr const char* kGlDrivers[] = {"llvmpipe", "softpipe"};

#define REQUIRE_DISPLAY() \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

// A shell condition that sets w to the game's own window, found by its
// process id ($pid); and shell lines that ask the X server until it answers
// (one that never does is left to the test runner's timeout).
inline constexpr char kOwnWindowFound[] =
    "w=$(xdotool search --pid $pid --name Dovrik | head -n 1) && [ -n \"$w\" ]";
inline std::string FindOwnWindow() {
  return std::string("until ") + kOwnWindowFound + "; do sleep 0.1; done; ";
}

// Lua lines by which a game focuses its own window (found by its process id)
// and types keys on it in the background, once. Each key stays down until
// the game has seen it (UI_Key's press, or F12's reload asking fuckshit for
// the state, so F12 can only come last), or with until_repeat until UI_Key
// has had a repeat of it; once let up, the next key waits until UI_Key has
// had the release. However slow the machine, no key is shorter than the
// game's look at it; a key that never arrives is left to the test runner's
// timeout. The lines replace UI_Key and fuckshit by ones that record what
// came and then call the game's own.
inline std::string TypeOnItsWindow(const std::vector<std::string>& keys,
                                   const std::vector<std::string>& until_repeat = {}) {
  // gone: the game has ended (its keys then end too); x: xdotool, again
  // while the server turns connections away; seen: waits for the game's
  // record of an event. Every key pressed is let up, and the record goes.
  std::string script = std::string(
                           "gone() { ! kill -0 $pid 2>/dev/null; }; "
                           "x() { until xdotool \"$@\"; do gone && return; sleep 0.02; done; }; "
                           "seen() { until grep -qx $1 \"$p\" || gone; do sleep 0.01; done; }; "
                           "trap 'rm -f \"$p\"' EXIT; "
                           "until gone || { ") +
                       kOwnWindowFound + "; }; do sleep 0.1; done; gone || x windowfocus --sync $w; ";
  int presses = 0, releases = 0;
  for (const std::string& key : keys) {
    if (presses > 0 && keys[size_t(presses) - 1] == "F12") {
      throw std::logic_error("F12 reloads the game: it must be the last key");
    }
    ++presses;
    const bool repeats =
        std::find(until_repeat.begin(), until_repeat.end(), key) != until_repeat.end();
    script += "gone || { x keydown " + key + "; seen " + (repeats ? "repeat" : "press") +
              std::to_string(presses) + "; x keyup " + key + "; ";
    if (key != "F12") script += "seen release" + std::to_string(++releases) + "; ";
    script += "}; ";
  }
  return "    do\n"
         "      local p, pid = os.tmpname(), io.open('/proc/self/stat'):read('*n')\n"
         "      local presses, releases, on_key, keep = 0, 0, UI_Key, fuckshit\n"
         "      -- A line of the typing's record, while it goes on (the file is there).\n"
         "      local function seen(event)\n"
         "        local record = io.open(p, 'r+')\n"
         "        if record then record:seek('end') record:write(event, '\\n') record:close() end\n"
         "      end\n"
         "      function UI_Key(k, c, e)\n"
         "        if e == 'press' or e == 'press_double' then\n"
         "          presses = presses + 1 seen('press' .. presses)\n"
         "        elseif e == 'press_repeat' then seen('repeat' .. presses)\n"
         "        elseif e == 'release' then releases = releases + 1 seen('release' .. releases)\n"
         "        end\n"
         "        if on_key then return on_key(k, c, e) end\n"
         "      end\n"
         "      function fuckshit(...)\n"
         "        presses = presses + 1 seen('press' .. presses)\n"
         "        if keep then return keep(...) end\n"
         "      end\n"
         "      os.execute('(p=' .. p .. ' pid=' .. pid .. [[; " +
         script +
         ") >/dev/null 2>&1 &]])\n"
         "    end\n";
}

// Lua: PressF12() presses F12 on the game's own window, as above.
inline std::string PressF12Function() {
  return "function PressF12()\n" + TypeOnItsWindow({"F12"}) + "end\n";
}
