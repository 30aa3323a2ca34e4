// What a game's scripts, files and limits may do to the engine that runs
// them: end it through os.exit at any point, put a FIFO where a file belongs,
// write past the file-size limit, make a call the engine refuses, recurse
// without end, in Lua or through C functions, set debug hooks around
// compiled code, start it under a stack limit too small for Lua, or fail in
// an FFI callback on a thread of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// What a process that ended cleanly never shows.
void ExpectNoSanitizerReport(const Outcome& run) {
  EXPECT_THAT(run.err, Not(HasSubstr("Sanitizer")));
  EXPECT_THAT(run.err, Not(HasSubstr("runtime error")));
}

TEST_F(Dovrik, OsExitEndsTheGameWithItsStatusAtAnyPoint) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* where;
    const char* lines;  // after kGame, which ends by TriggerExit in frame 3
    int status;
    const char* logged;  // a regular expression
  };
  const Case cases[] = {
      {"the main chunk", "os.exit(3)\n", 3, "exiting with status 3 at the script's request\n"},
      {"wrap_init", "function wrap_init() os.exit(4) end\n", 4,
       "exiting with status 4 at the script's request\n"},
      {"UI_Loop", "function UI_Loop() frames = frames + 1 if frames == 3 then os.exit(5) end end\n",
       5, "exiting with status 5 at the script's request\n"},
      {"render", "function render() if frames == 2 then os.exit(false) end end\n", 1,
       "exiting with status 1 at the script's request\n"},
      {"UI_Loop, without a status", "function UI_Loop() os.exit() end\n", 0,
       "exiting with status 0 at the script's request\n"},
      {"a __gc at the last close",
       "keep = newproxy(true)\n"
       "getmetatable(keep).__gc = function() print('last close') os.exit(6) end\n",
       6, "snapshot asked\n.*lua closing\n.*last close\n.*exiting with status 6"},
      {"gcstep, closing the state first",
       "keep = newproxy(true)\n"
       "getmetatable(keep).__gc = function() print('collected') end\n"
       "function gcstep() if frames == 2 then os.exit(7, true) end end\n",
       7, "lua closing\n.*collected\n.*lua closed\n.*exiting with status 7"},
      {"a __gc at the last close, asking to close",
       "keep = newproxy(true)\n"
       "getmetatable(keep).__gc = function() os.exit(8, true) end\n",
       8, "lua closing\n.*exiting with status 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    game_.File("data/wrap.lua", std::string(kGame) + c.lines);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, ContainsRegex(c.logged));
    EXPECT_THAT(run.err, Not(HasSubstr("Error at")));
    ExpectNoSanitizerReport(run);
  }
}

TEST_F(Dovrik, OsExitRefusesAStatusOutOfRange) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kGame) + "function UI_Loop() print(pcall(os.exit, 0 / 0)) "
                                  "print(pcall(os.exit, 2 ^ 40)) TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("false\tbad argument #1 to '[^']*' \\(status out of range\\)\n"
                                     "(.|\n)*false\tbad argument #1"));
}

// The engine's os.execute keeps LuaJIT's results: the wait status, and with
// no command whether there is a shell.
TEST_F(Dovrik, OsExecuteGivesTheWaitStatus) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "print('execute', os.execute('exit 3'), os.execute('true'), os.execute('kill -9 $$'),\n"
                 "      os.execute('-c'), os.execute() ~= 0)\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  // 32512: "-c" is the command, not an option of the shell: not found.
  EXPECT_THAT(run.err, HasSubstr("execute\t768\t0\t9\t32512\ttrue\n")) << run.err;
}

TEST_F(Dovrik, WrapLuaThatIsNoRegularFileFallsBackToTheSettingsFolder) {
  REQUIRE_DISPLAY();
  ASSERT_EQ(mkfifo(game_.Path("data/wrap.lua").c_str(), 0600), 0);
  game_.File("Orvane/wrap.lua", kGame);
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("cannot open data/wrap.lua: not a regular file\n"));
  EXPECT_THAT(run.err, HasSubstr("gcstep of the last frame\n"));
}

// Files the engine reads whole have a bound no real game reaches; one beyond
// it is refused by its size alone (sparse files here: nothing is read), with
// a line naming the file and the bound. The font and wrap.lua then come from
// their second folder; the settings file ends the start, as a bad line does.
TEST_F(Dovrik, FilesTheEngineReadsWholeHaveABound) {
  REQUIRE_DISPLAY();
  constexpr off_t kMiB = 1 << 20;
  const struct {
    const char* file;
    off_t size;
    int status;
    const char* message;
  } cases[] = {
      {"Zuror.ttf", 64 * kMiB + 1, 0, "Zuror.ttf is larger than the 64 MiB a font may be\n"},
      {"Zuror.ttf", 3 * 1024 * kMiB, 0, "Zuror.ttf is larger than the 64 MiB a font may be\n"},
      {"data/wrap.lua", 64 * kMiB + 1, 0, "data/wrap.lua is larger than the 64 MiB a script may be\n"},
      {"Orvane/settings", kMiB + 1, 1, "Orvane/settings is larger than the 1 MiB a settings file may be\n"},
  };
  for (const auto& c : cases) {
    game_.File("data/wrap.lua", kGame);
    game_.File("Orvane/wrap.lua", kGame);
    game_.File(c.file, "");
    ASSERT_EQ(truncate(game_.Path(c.file).c_str(), c.size), 0) << c.file;
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, c.status) << c.file << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.file;
    if (c.status == 0) {
      EXPECT_THAT(run.err, HasSubstr("gcstep of the last frame\n")) << c.file;
    }
    ExpectNoSanitizerReport(run);
    remove(game_.Path(c.file).c_str());
  }
}

TEST_F(Dovrik, DesktopFolderIgnoresAUserDirsFileThatIsNoRegularFile) {
  REQUIRE_DISPLAY();
  const std::string home = game_.Path("home");
  game_.Dir("home");
  game_.Dir("home/.config");
  const std::string user_dirs = home + "/.config/user-dirs.dirs";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
#ifndef __SANITIZE_ADDRESS__
  // Should /dev/zero be read after all, the game fails without taking the
  // machine's memory with it.
  limits_.push_back({RLIMIT_AS, rlim_t(4) << 30});
#endif
  game_.File("data/wrap.lua", std::string(kGame) +
                                  "function wrap_init() print('desktop: ' .. "
                                  "GetDesktopDirectory()) end\n");
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"a link to /dev/zero",
       [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(user_dirs.c_str());
    ASSERT_TRUE(c.make(user_dirs));
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("desktop: " + home + "/Desktop\n"));
  }
}

// A game whose picture is noise (which PNG cannot compress) on 512 by 384
// pixels, under a file-size limit far below its screenshot.
class DovrikUnderFileSizeLimit : public Dovrik {
 protected:
  void SetUp() override {
    Dovrik::SetUp();
    limits_.push_back({RLIMIT_FSIZE, 200 * 1024});
  }

  static inline const std::string kNoisyGame = std::string(kQuietGame) +
      "local noise = {}\n"
      "for i = 1, 512 * 384 * 4 do noise[i] = math.random(0, 255) end\n"
      "function render()\n"
      "  gl.Disable('TEXTURE_2D')\n"
      "  gl.RasterPos2(0, 700)\n"
      "  gl.DrawPixels(512, 384, 'RGBA', 'UNSIGNED_BYTE', noise)\n"
      "end\n"
      "frames = 0\n";
};

TEST_F(DovrikUnderFileSizeLimit, ScreenshotPastTheLimitFailsAndLeavesNoFile) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kNoisyGame) +
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  if frames == 3 then print('shot', ScreenshotTo('shot.png')) TriggerExit() end\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("shot\tfalse\n"));
  EXPECT_NE(access(game_.Path("shot.png").c_str(), F_OK), 0);
}

TEST_F(DovrikUnderFileSizeLimit, CrashDumpPastTheLimitSaysItCouldNotBeWritten) {
  REQUIRE_DISPLAY();
  // More log lines than the limit lets the dump hold, then a failed check.
  game_.File("data/wrap.lua",
             std::string(kNoisyGame) +
                 "function UI_Loop()\n"
                 "  for i = 1, 3000 do print(i .. ' ' .. string.rep('x', 100)) end\n"
                 "  toaddress()\n"
                 "end\n");
  Outcome run = Start({});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("Error at Orvane/core:[0-9]+ - [^\n]*\n(.|\n)*"
                                     "Failed to write file, aborting with a vengeance\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("Wrote debug dump")));
}

TEST_F(Dovrik, ARefusedCallNamesTheScriptLineThatMadeIt) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* refused;  // on the fourth line after the quiet game
    const char* caller;   // on the eighth
    const char* called_from;
  };
  const Case cases[] = {
      {"world:DestroyBody(nil)", "refuse()", "in main chunk"},
      {"world:DestroyBody(body) print(body.position)",
       "function UI_Loop() frames = frames + 1 if frames == 2 then refuse() end end",
       "in function"},
      {"PlaySound_Core('no such sound', 1)", "function render() refuse() end", "in function"},
  };
  const int quiet = LinesOf(kQuietGame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    game_.File("data/wrap.lua", std::string(kQuietGame) +
                                    "world = b2.World(b2.Vec2(0, -10), true)\n"
                                    "body = world:CreateBody(b2.BodyDef())\n"
                                    "function refuse()\n  " +
                                    c.refused +
                                    "\n"
                                    "end\n"
                                    "frames = 0\n"
                                    "function UI_Loop() frames = frames + 1 end\n" +
                                    c.caller + "\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("Error at Orvane/[a-z0-9_]+:[0-9]+ - [^\n]*\n"
                                       "(.|\n)*Stack entry:\n+[^\n]*script traceback:\n"
                                       "(.|\n)*data/wrap.lua:" + std::to_string(quiet + 4) +
                                       ": in function 'refuse'\n[^\n]*data/wrap.lua:" +
                                       std::to_string(quiet + 8) + ": " + c.called_from))
        << run.err;
  }
}

// Recursion without end along each road by which a C function calls back
// into Lua. Every such call nests on the C stack, and past 200 of them the
// innermost raises "C stack overflow". Unbounded, the first four overflowed
// the C stack (a fault: "Error at Orvane/os", and pcall never returned); the
// others stopped only at Lua's own stack limit ("stack overflow"), the
// class operator in the sanitizer build with 6.4 of the 8 MiB stack used.
// Two roads take more C stack a level than the count allows for, and raise
// the error once the room left runs short: a load reader under 190 levels of
// the parser (a fault within 200 readers), and an FFI callback, which is not
// counted (a fault before Lua's stack limit).
constexpr char kRecursionRoads[] = R"(
local function gsub_function() return (string.gsub('a', 'a', gsub_function)) end
local index = {}
setmetatable(index, {__index = function() return (string.gsub('a', 'a', index)) end})
local function resume()
  local ok, message = coroutine.resume(coroutine.create(resume))
  if not ok then error(message, 0) end
end
local function wrap() coroutine.wrap(wrap)() end
local function sort() table.sort({1, 2}, function() sort() end) end
local less = {}
function less.__lt() table.sort({setmetatable({}, less), setmetatable({}, less)}) end
local printed = setmetatable({}, {__tostring = function(self) print(self) end})
local formatted = setmetatable({}, {__tostring = function(self) return string.format('%s', self) .. '' end})
-- tostring calls __tostring as Lua calls Lua: this is recursion in Lua.
local converted = setmetatable({}, {__tostring = function(self) return tostring(self) .. '' end})
local function read()
  local chunk, message = load(function() read() end)
  if not chunk then error(message, 0) end
end
-- Each reader also takes the parser 190 levels deep, which the count of
-- calls does not see.
local function read_deep()
  local sent
  local chunk, message = load(function()
    if sent then read_deep() return nil end
    sent = true
    return 'return ' .. string.rep('(', 190) .. '1'
  end)
  if not chunk then error(message, 0) end
end
-- qsort keeps 100 ints on the C stack, which then fills before the Lua
-- stack does.
local ffi = require('ffi')
ffi.cdef('void qsort(void *, size_t, size_t, int (*)(const void *, const void *));')
local compare
local function qsort()
  ffi.C.qsort(ffi.new('int[100]'), 100, ffi.sizeof('int'), compare)
end
compare = ffi.cast('int (*)(const void *, const void *)', function() qsort() return 0 end)
class 'Made'
function Made:__init() Made() end
class 'Added'
function Added:__init() end
function Added:__add(other) return self + other end
class 'Read'
function Read:__init() end
Read.value = property(function(self) return self.value end)
roads = {
  {'gsub with a function', gsub_function},
  {'gsub with an __index', function() return string.gsub('a', 'a', index) end},
  {'coroutine.resume', resume},
  {'coroutine.wrap', wrap},
  {'a sort comparator', sort},
  {'__lt called by sort', less.__lt},
  {'print of a __tostring', function() print(printed) end},
  {'string.format of a __tostring', function() return string.format('%s', formatted) end},
  {'tostring of a __tostring', function() return tostring(converted) end},
  {'a load reader', read},
  {'a load reader deep in the parser', read_deep},
  {'an FFI callback', qsort},
  {'a class constructor', Made},
  {'a class operator', function() return Added() + Added() end},
  {'a class property', function() return Read().value end},
}
)";

TEST_F(Dovrik, RecursionThroughCFunctionsRaisesCStackOverflow) {
  REQUIRE_DISPLAY();
  // Caught by pcall, in a frame and in a finaliser of the close, after which
  // the game goes on. The error is raised in the C function that was to make
  // the call, without a file and line (the functions coroutine.wrap made
  // each put the line that called them before it); load's, by the parser, at
  // the chunk's line; an FFI callback's, in the Lua function called.
  game_.File("data/wrap.lua", std::string(kGame) + kRecursionRoads +
                                  "local function run_roads(where)\n"
                                  "  for _, road in ipairs(roads) do\n"
                                  "    print(where .. ': ' .. road[1], pcall(road[2]))\n"
                                  "  end\n"
                                  "end\n"
                                  "keep = newproxy(true)\n"
                                  "getmetatable(keep).__gc = function() run_roads('close') end\n"
                                  "local loop = UI_Loop\n"
                                  "function UI_Loop(ms)\n"
                                  "  if frames == 1 then run_roads('frame') end\n"
                                  "  loop(ms)\n"
                                  "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  const struct {
    const char* name;
    const char* gives;  // what pcall gives, as a regular expression
  } kRoads[] = {
      {"gsub with a function", "C stack overflow"},
      {"gsub with an __index", "C stack overflow"},
      {"coroutine.resume", "C stack overflow"},
      {"coroutine.wrap", "(data/wrap.lua:[0-9]+: )+C stack overflow"},
      {"a sort comparator", "C stack overflow"},
      {"__lt called by sort", "C stack overflow"},
      {"print of a __tostring", "C stack overflow"},
      {"string.format of a __tostring", "C stack overflow"},
      {"tostring of a __tostring", "data/wrap.lua:[0-9]+: stack overflow"},
      {"a load reader", "C stack overflow"},
      {"a load reader deep in the parser", "\\(load\\):1: C stack overflow"},
      {"an FFI callback", "data/wrap.lua:[0-9]+: C stack overflow"},
      {"a class constructor", "C stack overflow"},
      {"a class operator", "C stack overflow"},
      {"a class property", "C stack overflow"},
  };
  // The roads' own lines, which a failure shows rather than the whole log.
  std::string roads_logged;
  std::istringstream log(run.err);
  for (std::string line; std::getline(log, line);) {
    if (line.find("] frame: ") != std::string::npos || line.find("] close: ") != std::string::npos)
      roads_logged += line.substr(line.find("] ") + 2) + "\n";
  }
  std::vector<std::string> missing;
  for (const auto& road : kRoads) {
    for (const char* where : {"frame", "close"}) {
      const std::string expected = std::string(where) + ": " + road.name + "\tfalse\t" + road.gives;
      if (!std::regex_search(roads_logged, std::regex("(^|\n)" + expected + "\n")))
        missing.push_back(expected);
    }
  }
  EXPECT_THAT(missing, testing::IsEmpty()) << roads_logged;
  EXPECT_THAT(run.err, ContainsRegex("gcstep of the last frame\n(.|\n)*lua closed\n(.|\n)*exiting"))
      << roads_logged;
  EXPECT_THAT(run.err, Not(HasSubstr("Error at"))) << roads_logged;
  ExpectNoSanitizerReport(run);

  // Not caught, it ends the game as any error of UI_Loop does: the snapshot
  // is asked, and the traceback shows where the recursion went.
  game_.File("data/wrap.lua", std::string(kGame) + kRecursionRoads +
                                  "function UI_Loop() roads[1][2]() end\n");
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("Crash\n(.|\n)*\\] C stack overflow\n[^\n]*\\] snapshot asked\n"
                                     "[^\n]*Error at Orvane/core:[0-9]+ - 0\n(.|\n)*"
                                     "script traceback:\n[^\n]*\\[C\\]: in function 'gsub'\n"))
      << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("Error at Orvane/os")));
}

// Roads' names to their functions, for games that use one of them.
constexpr char kRoadNamed[] = R"(
function road(name)
  for _, road in ipairs(roads) do if road[1] == name then return road[2] end end
end
)";

// The C stack that the game's own thread may grow to (ulimit -s): calls from
// C into Lua need 256 KiB of it left, and below that LuaJIT refused the
// first of them, the state's own making: the game ended in a Lua panic,
// status 4 ("a fault of dovrik's"). Below twice that the game does not
// start, and says why; at that it runs, and recursion through C functions
// stops where the room runs short.
TEST_F(Dovrik, AStackLimitBelowWhatLuaNeedsStopsTheStart) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", std::string(kGame) + kRecursionRoads + kRoadNamed +
                                  "local loop = UI_Loop\n"
                                  "function UI_Loop(ms)\n"
                                  "  if frames == 1 then print(pcall(road('gsub with a function'))) end\n"
                                  "  loop(ms)\n"
                                  "end\n");
  for (const rlim_t kib : {200, 256, 511}) {
    SCOPED_TRACE(kib);
    limits_ = {{RLIMIT_STACK, kib << 10}};
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, StatusesOfTheGuide().failure) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("^\\[[^\n]*\\] The C stack is limited to " + std::to_string(kib) +
                                       " KiB: dovrik needs 512 KiB \\(ulimit -s 512\\)\n$"))
        << run.err;
  }
  limits_ = {{RLIMIT_STACK, rlim_t(512) << 10}};
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("\\] false\tC stack overflow\n(.|\n)*gcstep of the last frame\n"))
      << run.err;
  ExpectNoSanitizerReport(run);
}

// Lua: on_thread(kib, f) runs f in an FFI callback on a thread of kib KiB of
// stack that it starts, and waits for it, all inside a pcall.
constexpr char kOnThread[] = R"(
local ffi = require('ffi')
ffi.cdef[[
typedef union { char bytes[64]; long align; } thread_attributes;
int pthread_attr_init(thread_attributes *);
int pthread_attr_setstacksize(thread_attributes *, size_t);
int pthread_create(unsigned long *, const thread_attributes *, void *(*)(void *), void *);
int pthread_join(unsigned long, void **);
]]
function on_thread(kib, f)
  print(pcall(function()
    local attributes, thread = ffi.new('thread_attributes'), ffi.new('unsigned long[1]')
    ffi.C.pthread_attr_init(attributes)
    ffi.C.pthread_attr_setstacksize(attributes, kib * 1024)
    local callback = ffi.cast('void *(*)(void *)', function() f() end)
    assert(ffi.C.pthread_create(thread, attributes, callback, nil) == 0)
    ffi.C.pthread_join(thread[0], nil)
  end))
end
)";

// An error in an FFI callback that C code of the script's calls on a thread
// of its own: no pcall of the script's, all on the game's thread, can catch
// it. It ended in a Lua panic, status 4 ("a fault of dovrik's"), the C stack
// overflow of a callback on a thread whose stack is smaller than calls into
// Lua need among them. It ends as a failure, at once, with a line that says
// so; the game's thread is in the middle of its call, and the script is
// asked nothing.
TEST_F(Dovrik, AnErrorInAnFfiCallbackOnAThreadOfTheScriptsEndsTheGame) {
  REQUIRE_DISPLAY();
  const struct {
    const char* call;
    const char* message;
  } kCases[] = {
      {"on_thread(16, function() end)", "C stack overflow"},
      {"on_thread(1024, function() error('from the callback') end)", "from the callback"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    game_.File("data/wrap.lua", std::string(kGame) + kOnThread + "local loop = UI_Loop\n"
                                "function UI_Loop(ms)\n"
                                "  if frames == 1 then " + c.call + " end\n"
                                "  loop(ms)\n"
                                "end\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, StatusesOfTheGuide().failure) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("\\] Lua error in an FFI callback on a thread of the script's, "
                                       "where nothing can catch it: data/wrap.lua:[0-9]+: " +
                                       std::string(c.message) + "\n"))
        << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("Lua panic")));
    EXPECT_THAT(run.err, Not(HasSubstr("snapshot asked")));
  }
}

// Recursion without end in Lua itself: a function, one that makes a table
// in each call, a method, an __index that indexes again; and from(depth, f),
// which begins one below depth more slots of the stack (no tail calls,
// which would give the slots back).
constexpr char kLuaRecursion[] = R"(
local function recurse(n) return recurse(n + 1) + 1 end
local function recurse_with_table(n) local t = {n} return recurse_with_table(n + 1) + #t end
local object = {}
function object:recurse(n) return self:recurse(n + 1) + n end
local indexed = setmetatable({}, {__index = function(t, k) return t[k .. 'x'] end})
recursions = {
  {'a function', recurse},
  {'a table each call', recurse_with_table},
  {'a method', function() return object:recurse(1) end},
  {'an __index', function() return indexed.a end},
}
padding = {}
for i = 1, 16 do padding[i] = i end
function from(depth, f) return ((function(...) return (f(1)) end)(unpack(padding, 1, depth))) end
)";
// The line of the first recursive call in a game of kGame and kLuaRecursion.
constexpr int kFirstRecursionLine = LinesOf(kGame) + 2;

// kGame and kLuaRecursion, with lines that run at the start of the first
// frame; the game then ends in its third.
std::string RecursionGame(const std::string& first_frame) {
  return std::string(kGame) + kLuaRecursion +
         "local loop = UI_Loop\n"
         "function UI_Loop(ms)\n"
         "  if frames == 0 then\n" +
         first_frame +
         "  end\n"
         "  loop(ms)\n"
         "end\n";
}

TEST_F(Dovrik, RecursionInLuaRaisesStackOverflowAtItsLineToTheHandler) {
  REQUIRE_DISPLAY();
  // Each recursion, compiled by LuaJIT and then interpreted, begun below 17
  // depths of the stack so that its limit falls at every place of a frame,
  // inside xpcall with a handler that walks the stack. Each overflow calls
  // the handler, with "stack overflow" at the recursive call's line. Before
  // tools/luajit-stack-overflow.patch, an overflow where a compiled trace
  // exits faulted in that walk ("Error at Orvane/os", then "Error in crash
  // handling somewhere"), or gave line 0, or never called the handler;
  // interpreted, the message had no line, and the __index overflow at some
  // depths never called the handler.
  game_.File("data/wrap.lua", RecursionGame(R"(
    local function overflow_each(how)
      for _, recursion in ipairs(recursions) do
        local seen, outcomes = {}, {}
        for depth = 0, #padding do
          local got = 'no handler'
          local ok, message = xpcall(from, function(m)
            for level = 1, 100 do debug.getinfo(level, 'Snl') end
            got = m
            return m
          end, depth, recursion[2])
          if got == 'no handler' then got = got .. ': ' .. tostring(message) end
          if not seen[got] then seen[got] = true outcomes[#outcomes + 1] = got end
        end
        print(recursion[1] .. ' ' .. how .. ': ' .. table.concat(outcomes, ' | '))
      end
    end
    overflow_each('compiled')
    jit.off()
    jit.flush()
    overflow_each('interpreted')
    jit.on()
)"));
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  const char* names[] = {"a function", "a table each call", "a method", "an __index"};
  const int first = kFirstRecursionLine;
  const int lines[] = {first, first + 1, first + 3, first + 4};
  for (int i = 0; i < 4; ++i) {
    for (const char* how : {"compiled", "interpreted"}) {
      EXPECT_THAT(run.err, ContainsRegex(std::string("\\] ") + names[i] + " " + how +
                                         ": data/wrap.lua:" + std::to_string(lines[i]) +
                                         ": stack overflow\n"))
          << run.err;
    }
  }
  EXPECT_THAT(run.err, HasSubstr("gcstep of the last frame"));
  ExpectNoSanitizerReport(run);

  // Not caught where a compiled trace exits, it ends the game as any error
  // of UI_Loop does, and the engine's own traceback names the line.
  game_.File("data/wrap.lua", std::string(kGame) + kLuaRecursion +
                                  "function UI_Loop()\n"
                                  "  for i = 1, 3 do pcall(from, 0, recursions[1][2]) end\n"
                                  "  from(0, recursions[1][2])\n"
                                  "end\n");
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("Crash\n(.|\n)*\\] data/wrap.lua:" + std::to_string(first) +
                                     ": stack overflow\n[^\n]*\\] snapshot asked\n"
                                     "[^\n]*Error at Orvane/core:[0-9]+ - 0\n(.|\n)*"
                                     "script traceback:\n[^\n]*data/wrap.lua:" +
                                     std::to_string(first) + ": in function 'recurse'\n"))
      << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("Error at Orvane/os")));
}

TEST_F(Dovrik, FinalisersWaitWhileAStackOverflowsHandlerRuns) {
  REQUIRE_DISPLAY();
  // A handler that collects garbage while finalisers that need more stack
  // than the handler's room are due: they run later, every one, and each
  // handler's result stands. Without the wait, each round's first such
  // finaliser failed with "stack overflow" as the handler's own: it never
  // ran, and the handler's result was lost with it.
  game_.File("data/wrap.lua", RecursionGame(R"(
    local hundred = {}
    for i = 1, 100 do hundred[i] = i end
    local made, finalised = 0, 0
    for round = 1, 10 do
      for i = 1, 10 do
        getmetatable(newproxy(true)).__gc = function()
          finalised = finalised + select('#', unpack(hundred)) / 100
        end
        made = made + 1
      end
      print(xpcall(recursions[1][2], function(m) collectgarbage() return 'handled ' .. m end, 1))
    end
    collectgarbage()
    print('finalisers made ' .. made .. ', run ' .. finalised)
)"));
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string handled = "] false\thandled data/wrap.lua:" +
                              std::to_string(kFirstRecursionLine) + ": stack overflow\n";
  int rounds = 0;
  for (size_t at = 0; (at = run.err.find(handled, at)) != std::string::npos; ++at) ++rounds;
  EXPECT_EQ(rounds, 10) << run.err;
  EXPECT_THAT(run.err, HasSubstr("] finalisers made 100, run 100\n"));
  ExpectNoSanitizerReport(run);
}
// The random game of tests/engine/hook_storm.lua: hooks set and cleared
// around compiled loops, by the game, coroutines and finalisers, with the JIT
// turned on and off, through a reload and the exit; the game checks what the
// JIT did under each (more seeds by hand with HOOK_SEED).
class DovrikHookStorm : public Dovrik, public testing::WithParamInterface<int> {};

TEST_P(DovrikHookStorm, ARandomLegalGameFindsTheJitAsItsHooksAsk) {
  REQUIRE_DISPLAY();
  const std::string game = SourceFile("tests/engine/hook_storm.lua");
  ASSERT_FALSE(game.empty());
  game_.File("data/wrap.lua",
             "SEED = " + std::to_string(GetParam()) + "\n" + PressF12Function() + game);
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string seed = std::to_string(GetParam());
  const std::string counts =
      "[1-9][0-9]* hooked loop, [1-9][0-9]* compiled loop, [1-9][0-9]* finaliser, 0 mismatches\n";
  EXPECT_THAT(run.err, ContainsRegex("hooks: state 1, seed " + seed + ": " + counts +
                                     "(.|\n)*lua closed\n(.|\n)*hooks: state 2, seed " + seed +
                                     ": " + counts + "(.|\n)*lua closed\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("mismatch: ")));
  ExpectNoSanitizerReport(run);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DovrikHookStorm, testing::Range(1, 5));

}  // namespace
