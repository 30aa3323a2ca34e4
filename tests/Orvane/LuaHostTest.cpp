// The Lua host: start and close of a state, wrap.lua's two folders, the
// snapshot carried across states, the profiler report and the three ways a
// failed call into the script ends the process.
#include <GL/glew.h>
#include <alloca.h>
#include <pthread.h>
#include <lua.hpp>
#include <luajit.h>
#include <sys/stat.h>
#include <ucontext.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>

#include "Orvane/LuaFixture.h"
#include "Orvane/lua_host.h"
#include "FifoGuard.h"
#include "GuideStatuses.h"
#include "Orvane/WindowPixel.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

#include <luabind/luabind.hpp>

#include <gmock/gmock.h>

namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

using LuaHost = LuaFixture;
using LuaHostDeathTest = LuaFixture;

ScriptArgs PushNumber(double number) {
  return [number](lua_State* state) {
    lua_pushnumber(state, number);
    return 1;
  };
}

TEST_F(LuaHost, StartsWithWrapInitArgumentsAndALayerThatGoesWithTheState) {
  Start(kPlainWrap, {"dovrik", "plain"});
  EXPECT_EQ(Run("return table.concat(init_args, ',')"), "cygwin,dovrik,plain");
  EXPECT_EQ(gRootTableau->GetNumChildren(), 1);
  EXPECT_EQ(Run("return restored"), "nil");  // no snapshot yet: no restore

  CloseLua();
  EXPECT_EQ(L, nullptr);
  EXPECT_EQ(gRootTableau->GetNumChildren(), 0);
  EXPECT_TRUE(Logged("lua closing"));
  EXPECT_TRUE(Logged("lua closed"));
}

TEST_F(LuaHost, WrapFallsBackToTheSettingsFolderLoggingWhyTheFirstFailed) {
  struct Case {
    const char* name;
    const char* data_wrap;  // null: no file; "/": a folder; "|": a FIFO
    const char* logged;     // null: nothing
  };
  const Case cases[] = {
      {"missing", nullptr, nullptr},
      {"syntax error", "local ok = 1\nthis is not lua", "data/wrap.lua:2: '=' expected near 'is'\n"},
      {"run-time error", "error('first folder fails')", "data/wrap.lua:1: first folder fails\n"},
      {"folder", "/", "cannot open data/wrap.lua: Is a directory\n"},
      {"FIFO", "|", "cannot open data/wrap.lua: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("data/wrap.lua");
    std::optional<FifoGuard> fifo;
    if (c.data_wrap && std::string(c.data_wrap) == "/") {
      std::filesystem::create_directory("data/wrap.lua");
    } else if (c.data_wrap && std::string(c.data_wrap) == "|") {
      fifo.emplace("data/wrap.lua");
      ASSERT_TRUE(fifo->made());
    } else if (c.data_wrap) {
      tree_.File("data/wrap.lua", c.data_wrap);
    }
    tree_.File("Orvane/wrap.lua", std::string(kPlainWrap) + "from = 'Orvane'\n");
    messages_.clear();
    L = nullptr;
    char name[] = "dovrik";
    char* argv[] = {name, nullptr};
    if (fifo) {
      // It must not hold the start (nor an F12 reload, which starts alike).
      EXPECT_TRUE(fifo->ReturnsAlone(FifoGuard::kReads, [&] { InitLua(1, argv); }));
    } else {
      InitLua(1, argv);
    }
    EXPECT_EQ(Run("return from"), "Orvane");
    if (c.logged) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_.front(), c.logged);
    } else {
      EXPECT_TRUE(messages_.empty()) << messages_.front();
    }
    CloseLua();
  }
  std::filesystem::remove_all("data/wrap.lua");
}

TEST_F(LuaHost, SnapshotKeepsTextAndIgnoresOtherResults) {
  Start();
  struct Case {
    const char* script_value;
    const char* kept;
  };
  const Case cases[] = {
      {"'first'", "first"},
      {"nil", "first"},  // not text: the earlier snapshot stays
      {"true", "first"},
      {"{}", "first"},
      {"12", "12"},
      {"'a\\0b'", "a"},  // text ends at a zero byte
      {"''", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script_value);
    Run(std::string("snapshot = ") + c.script_value);
    SnapshotLuaState();
    EXPECT_EQ(gLuaSnapshot, c.kept);
    EXPECT_EQ(lua_gettop(L), 0);
  }
}

TEST_F(LuaHost, ReloadHandsTheSnapshotToTheNewState) {
  Start();
  Run("snapshot = 12");
  SnapshotLuaState();
  CloseLua();
  Start();
  EXPECT_EQ(Run("return type(restored) .. ' ' .. restored"), "string 12");

  Run("snapshot = ''");
  SnapshotLuaState();
  CloseLua();
  Start();
  EXPECT_EQ(Run("return restored"), "nil");  // empty snapshot: nothing to restore
}

// Closes the state; the profiler report the close wrote, if any.
std::string CloseAndReadTheReport() {
  time_t before = time(nullptr);
  CloseLua();
  time_t after = time(nullptr);
  std::string text;
  for (time_t t = before; t <= after && text.empty(); ++t) {
    std::ifstream in("profile_" + std::to_string(t) + ".txt");
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  return text;
}

TEST_F(LuaHost, CloseWritesTheProfilerReportOnlyWhenTheScriptRunsAProfiler) {
  Start();
  CloseLua();
  Start(std::string(kPlainWrap) +
        "pepperfish_profiler = { stop = function(self) stopped = true end,\n"
        "  report = function(self, f) f:write('report of ', tostring(stopped)) end }\n");
  EXPECT_EQ(CloseAndReadTheReport(), "report of true");
}

// Garbage whose finaliser fails, and a report that allocates enough for
// the collector to step many times: the finaliser waits for the close,
// where its error ends only itself, and the report is written.
TEST_F(LuaHost, NoFinaliserRunsWhileTheCloseWritesTheProfilerReport) {
  Start(std::string(kPlainWrap) +
        "pepperfish_profiler = { stop = function() end,\n"
        "  report = function(self, f)\n"
        "    local garbage = newproxy(true)\n"
        "    getmetatable(garbage).__gc = function()\n"
        "      io.open('finalised', 'w'):close()\n"
        "      error('finaliser fails')\n"
        "    end\n"
        "    garbage = nil\n"
        "    local heap = {}\n"
        "    for i = 1, 200000 do heap[i] = { i } end\n"
        "    f:write('report written')\n"
        "  end }\n");
  EXPECT_EQ(CloseAndReadTheReport(), "report written");
  EXPECT_TRUE(std::filesystem::exists("finalised"));
}

TEST_F(LuaHost, CloseWithoutAProfilerWritesNoFile) {
  Start();
  CloseLua();
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_NE(entry.path().filename().string().rfind("profile_", 0), 0u) << entry.path();
}

TEST_F(LuaHostDeathTest, ProfilerThatCannotWriteEndsTheProcess) {
  EXPECT_EXIT(
      {
        Start(std::string(kPlainWrap) +
              "pepperfish_profiler = { stop = function() end,\n"
              "  report = function() error('no report') end }\n");
        CloseLua();
      },
      testing::ExitedWithCode(1), "Error at Orvane/core:[0-9]+ - luaL_loadstring");
}

// What each road logs, in order, on standard error.
TEST_F(LuaHostDeathTest, ErrorsInStartUpCallsReportTheCheckFirstAndTakeNoSnapshot) {
  const std::string wrap = std::string(kPlainWrap) +
                           "function fuckshit() print('snapshot taken') end\n"
                           "function wrap_init() error('bad init') end\n";
  EXPECT_EXIT(Start(wrap), testing::ExitedWithCode(1),
              AllOf(ContainsRegex("Error at Orvane/core:[0-9]+ - 0\n.*wrap.lua:[0-9]+: bad init\n"),
                    Not(HasSubstr("snapshot taken"))));
}

TEST_F(LuaHostDeathTest, WrapMissingInBothFoldersReportsTheSecondAttempt) {
  auto start_without_wrap = [] {
    char name[] = "dovrik";
    char* argv[] = {name, nullptr};
    InitLua(1, argv);
  };
  EXPECT_EXIT(start_without_wrap(), testing::ExitedWithCode(1),
              "Error at Orvane/core:[0-9]+ - 0\n.*cannot open Orvane/wrap.lua");
}

TEST_F(LuaHostDeathTest, FrameLoopErrorLogsCrashThenTakesASnapshotThenFails) {
  const std::string wrap = std::string(kPlainWrap) +
                           "function fuckshit() print('snapshot taken') return 'saved' end\n"
                           "function UI_Loop(ms) error('loop broke') end\n";
  Start(wrap);
  EXPECT_EXIT(CallScript("UI_Loop", LuaFailure::kFrameLoop, PushNumber(16)), testing::ExitedWithCode(1),
              " Crash\n.*loop broke\n.*snapshot taken\n.*Error at Orvane/core:[0-9]+ - 0\n");
}

TEST_F(LuaHostDeathTest, RenderErrorLogsTheMessageThenTakesASnapshot) {
  const std::string wrap = std::string(kPlainWrap) +
                           "function fuckshit() print('snapshot taken') end\n"
                           "function render() error('draw broke') end\n";
  Start(wrap);
  const WexelFrame* layer = gRootTableau->GetChild(gRootTableau->ChildrenBegin().id());
  EXPECT_EXIT(layer->Render(), testing::ExitedWithCode(1),
              AllOf(ContainsRegex("draw broke\n.*snapshot taken\n.*Error at Orvane/core:[0-9]+ - 0\n"),
                    Not(HasSubstr("Crash"))));
}

TEST_F(LuaHostDeathTest, ErrorValuesWithoutTextAreDescribed) {
  Start(std::string(kPlainWrap) + "function gcstep() error({}) end\n");
  EXPECT_EXIT(CallScript("gcstep", LuaFailure::kFrameLoop), testing::ExitedWithCode(1),
              "\\(error object is a table value\\)");
}

TEST_F(LuaHostDeathTest, FailedSnapshotDuringAFailureIsTheOneReported) {
  Start(std::string(kPlainWrap) + "function fuckshit() error('cannot save') end\n" +
        "function UI_Key() error('key broke') end\n");
  EXPECT_EXIT(CallScript("UI_Key", LuaFailure::kPerFrame), testing::ExitedWithCode(1),
              "key broke\n.*Error at Orvane/core:[0-9]+ - 0\n.*cannot save\n");
}

TEST_F(LuaHostDeathTest, MissingScriptFunctionFailsTheCallLikeAnError) {
  Start();
  EXPECT_EXIT(CallScript("no_such_function", LuaFailure::kPerFrame),
              testing::ExitedWithCode(1), "attempt to call");
}

// The display gone under the game: the script may save, as before a
// failure, wherever its state can be asked, from inside a call too.
TEST_F(LuaHost, DisplayLossAsksForTheSnapshotOnlyWhileTheStateIsReady) {
  OnDisplayLost();  // no state yet
  EXPECT_EQ(gLuaSnapshot, "");
  Start(std::string(kPlainWrap) +
        "snapshot = 'in a frame'\n"
        "function UI_Loop() display_lost() end\n"
        "keeper = newproxy(true)\n"
        "getmetatable(keeper).__gc = function() snapshot = 'at the close' display_lost() end\n");
  lua_register(L, "display_lost", [](lua_State*) {
    OnDisplayLost();
    return 0;
  });
  CallScript("UI_Loop", LuaFailure::kFrameLoop);
  EXPECT_EQ(gLuaSnapshot, "in a frame");
  CloseLua();
  EXPECT_EQ(gLuaSnapshot, "in a frame");
}

// An error where nothing protects it: LuaJIT's own end would run the exit
// handlers under a live window. On a stack of its own, so that no C++ frame
// of the test catches LuaJIT's unwinding first: on the state's thread, a
// fault of the engine's; on another, where only an FFI callback that the
// script's C code calls there runs Lua, the script's own doing.
TEST_F(LuaHostDeathTest, AnUnprotectedErrorEndsAtOnceWithItsOwnStatus) {
  Start(std::string(kPlainWrap) + "function fuckshit() print('snapshot asked') end\n");
  static const auto raise = [] {
    lua_pushstring(L, "nowhere to go");
    lua_error(L);
  };
  auto on_the_states_thread = [] {
    static ucontext_t back, raising;
    static char stack[256 << 10];
    getcontext(&raising);
    raising.uc_stack.ss_sp = stack;
    raising.uc_stack.ss_size = sizeof stack;
    raising.uc_link = &back;
    makecontext(&raising, +raise, 0);
    swapcontext(&back, &raising);
  };
  auto on_another_thread = [] {
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void*) -> void* {
          raise();
          return nullptr;
        },
        nullptr);
    pthread_join(thread, nullptr);
  };
  EXPECT_EXIT(on_the_states_thread(), testing::ExitedWithCode(StatusesOfTheGuide().lua_panic),
              "Lua panic: nowhere to go\n+$");
  EXPECT_EXIT(on_another_thread(), testing::ExitedWithCode(StatusesOfTheGuide().failure),
              "Lua error in an FFI callback on a thread of the script's, where nothing can catch "
              "it: nowhere to go\n$");
}

// Recursion through a C function that calls back into Lua with a protected
// call or a resume of its own, as the host's calls do: past 200 nested calls
// from C the innermost fails with "C stack overflow", as if the function it
// called had raised it, rather than raise out of the call or overflow the C
// stack (which each did, unbounded). The count comes back once they return.
TEST_F(LuaHost, ProtectedCallsAndResumesFromCNestAtMost200Deep) {
  Start();
  struct Case {
    const char* call;
    lua_CFunction recurse;  // calls the global recurse through the call
  };
  const Case cases[] = {
      {"lua_pcall",
       [](lua_State* state) {
         lua_getglobal(state, "recurse");
         return lua_pcall(state, 0, 0, 0) == 0 ? 0 : lua_error(state);
       }},
      {"lua_cpcall",
       [](lua_State* state) {
         const int status = lua_cpcall(
             state,
             [](lua_State* inner) {
               lua_getglobal(inner, "recurse");
               lua_call(inner, 0, 0);
               return 0;
             },
             nullptr);
         return status == 0 ? 0 : lua_error(state);
       }},
      {"lua_resume",
       [](lua_State* state) {
         lua_State* thread = lua_newthread(state);
         lua_getglobal(thread, "recurse");
         if (lua_resume(thread, 0) == 0) return 0;
         lua_xmove(thread, state, 1);
         return lua_error(state);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    lua_register(L, "through_c", c.recurse);
    const int top = lua_gettop(L);
    EXPECT_EQ(Run("function recurse() through_c() end\n"
                  "return select(2, pcall(recurse))"),
              "C stack overflow");
    // 90 deep: the lua_cpcall case makes two calls from C at each.
    EXPECT_EQ(Run("local depth = 0\n"
                  "function recurse() depth = depth + 1 if depth < 90 then through_c() end end\n"
                  "recurse()\n"
                  "return depth"),
              "90");
    EXPECT_EQ(lua_gettop(L), top);
  }
}

// A binding with a large frame (64 KiB here) that calls back into Lua: 200
// of them overflowed the C stack, which the count alone allowed. The room
// left on the stack of the thread that runs them stops them first, on the
// main thread and on one with a smaller stack.
// Runs a chunk in L as LuaFixture::Run does, on a thread of its own with a
// stack of that size.
std::string RunOnThread(const std::string& chunk, size_t stack_size) {
  struct Run {
    const std::string& chunk;
    std::string out;
  } run{chunk, ""};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (pthread_create(
          &thread, &attr,
          [](void* data) -> void* {
            auto* run = static_cast<Run*>(data);
            run->out = LuaFixture::Run(run->chunk);
            return nullptr;
          },
          &run) != 0) {
    run.out = "no thread";
  } else {
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attr);
  return run.out;
}

TEST_F(LuaHost, CallsFromCStopWhereTheirThreadsCStackRunsShort) {
  Start();
  lua_register(L, "through_big_frame", [](lua_State* state) {
    constexpr size_t kFrame = 64 * 1024;
    // alloca, which stays on the thread's stack in the sanitizer build too;
    // touched from the top, as the stack grows.
    volatile char* frame = static_cast<volatile char*>(alloca(kFrame));
    for (size_t at = kFrame; at > 0; at -= 4096) frame[at - 1] = 1;
    lua_getglobal(state, "recurse");
    return lua_pcall(state, 0, 0, 0) == 0 ? 0 : lua_error(state);
  });
  static constexpr char kRecursion[] =
      "depth = 0\n"
      "function recurse() depth = depth + 1 through_big_frame() end\n"
      "return select(2, pcall(recurse)) .. ' at ' .. depth";
  struct Case {
    const char* thread;
    size_t stack_size;  // 0: the test's own thread
  };
  for (const Case& c : {Case{"the main thread", 0}, Case{"a thread of 2 MiB", 2u << 20}}) {
    SCOPED_TRACE(c.thread);
    const std::string out = c.stack_size == 0 ? Run(kRecursion) : RunOnThread(kRecursion, c.stack_size);
    ASSERT_THAT(out, testing::MatchesRegex("C stack overflow at [0-9]+"));
    EXPECT_LT(std::stoi(out.substr(out.rfind(' ') + 1)), 200) << "stopped by the count, not the room";
  }
}

// What LuaJIT does while a hook is set: watch_jit compiles `loop` afresh and
// from then on counts the traces started and the exits taken from compiled
// code, which jit_seen gives; count_call counts the hook's calls.
constexpr char kJitWatch[] =
    "function loop(n) local s = 0 for i = 1, n do s = s + i % 7 end return s end\n"
    "function count_call() hook_calls = hook_calls + 1 end\n"
    "function on_trace(what) if what == 'start' then started = started + 1 end end\n"
    "function on_exit() exits = exits + 1 end\n"
    "function watch_jit()\n"
    "  jit.on() jit.flush() loop(1000)\n"
    "  assert(require('jit.util').traceinfo(1), 'the loop did not compile')\n"
    "  started, exits, hook_calls = 0, 0, 0\n"
    "  jit.attach(on_trace, 'trace') jit.attach(on_exit, 'texit')\n"
    "end\n"
    "function jit_seen()\n"
    "  jit.attach(on_trace) jit.attach(on_exit)\n"
    "  return started .. ' traces started, ' .. exits .. ' exits'\n"
    "end\n";

// A hook of the engine's, set from C: the script's count_call at each call.
void CountCallFromC(lua_State* state, lua_Debug*) {
  lua_getglobal(state, "count_call");
  lua_call(state, 0, 0);
}

// Under a line or count hook a loop compiled before left its machine code
// for the hook at every turn, and LuaJIT recorded side trace after side
// trace off those exits: slower than the interpreter. Now nothing compiled
// runs and nothing compiles while one is set, whoever sets it, and the hook
// is called exactly as often as with the JIT off. Only inside a finaliser,
// where LuaJIT frees no machine code, does the compiled code stay until the
// finaliser ends; it records nothing more.
TEST_F(LuaHost, LineAndCountHooksRunNoCompiledCode) {
  Start();
  Run(kJitWatch);
  const auto script = [](std::string chunk) { return [chunk] { Run(chunk); }; };
  struct Case {
    const char* who;
    std::function<void()> hooked;  // sets a hook, runs loop, clears the hook
    const char* seen = "0 traces started, 0 exits";  // a regular expression
  };
  const Case cases[] = {
      {"the script, a count hook",
       script("debug.sethook(count_call, '', 1000) loop(10000) debug.sethook()")},
      {"the script, a line hook", script("debug.sethook(count_call, 'l') loop(10000) debug.sethook()")},
      {"the script, for a coroutine that runs the loop",
       script("local co = coroutine.create(loop)\n"
              "debug.sethook(co, count_call, '', 1000) coroutine.resume(co, 10000) debug.sethook(co)")},
      {"a coroutine, for the script",
       script("coroutine.wrap(function() debug.sethook(count_call, '', 1000) end)()\n"
              "loop(10000) debug.sethook()")},
      // Where the hook's setting cannot drop the compiled code: at its first call.
      {"a finaliser",
       script("local p = newproxy(true)\n"
              "getmetatable(p).__gc = function() debug.sethook(count_call, '', 1) end\n"
              "p = nil collectgarbage() loop(10000) debug.sethook()")},
      {"a finaliser that runs the loop itself",
       script("local p = newproxy(true)\n"
              "getmetatable(p).__gc = function() debug.sethook(count_call, '', 1000) loop(10000) end\n"
              "p = nil collectgarbage() loop(10000) debug.sethook()"),
       "0 traces started, [1-9][0-9]* exits"},
      {"the engine, from C",
       [] {
         lua_sethook(L, CountCallFromC, LUA_MASKCOUNT, 1000);
         Run("loop(10000)");
         lua_sethook(L, nullptr, 0, 0);
       }},
      {"the engine's stop, from C",
       [] {
         luaJIT_sethook_async(L, CountCallFromC, LUA_MASKCOUNT, 1);
         Run("loop(10000)");
         lua_sethook(L, nullptr, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Run("jit.off() jit.flush() hook_calls = 0");
    c.hooked();
    const std::string interpreted_calls = Run("jit.on() return hook_calls");
    Run("watch_jit()");
    c.hooked();
    EXPECT_THAT(Run("return jit_seen()"), testing::MatchesRegex(c.seen));
    EXPECT_EQ(Run("return hook_calls"), interpreted_calls);
    EXPECT_NE(interpreted_calls, "0");
  }
}

// What a script asks of the JIT while a hook is set, or before, holds once
// the hook is cleared; under the hook nothing compiles, whatever it asked.
TEST_F(LuaHost, TheJitIsAsTheScriptAskedOnceItsHookIsCleared) {
  Start();
  Run(kJitWatch);
  Run("function hook() debug.sethook(count_call, '', 1000) end\n"
      "function clear() debug.sethook() end\n"
      "function jit_after(steps)\n"
      "  watch_jit()\n"
      "  assert(loadstring(steps))()\n"
      "  local under = jit_seen()\n"
      "  started, exits = 0, 0\n"
      "  jit.attach(on_trace, 'trace') loop(10000) jit.attach(on_trace)\n"
      "  return under .. ' under the hook; then ' .. (jit.status() and 'on' or 'off') ..\n"
      "         (started > 0 and ', compiles' or ', compiles nothing')\n"
      "end\n");
  struct Case {
    const char* steps;
    const char* after;
  };
  const Case cases[] = {
      {"hook() loop(10000) clear()", "on, compiles"},
      {"hook() jit.off() loop(10000) clear()", "off, compiles nothing"},
      {"jit.off() hook() loop(10000) clear()", "off, compiles nothing"},
      {"jit.off() hook() jit.on() loop(10000) clear()", "on, compiles"},
      {"hook() jit.flush() loop(10000) clear()", "on, compiles"},
      {"hook() jit.off() jit.on() loop(10000) clear()", "on, compiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    lua_getglobal(L, "jit_after");
    lua_pushstring(L, c.steps);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(std::string(lua_tostring(L, -1)),
              std::string("0 traces started, 0 exits under the hook; then ") + c.after);
    lua_pop(L, 1);
  }
}

// Lua: qsort() recurses through an FFI callback, which is not counted, until
// the room left on the C stack runs short and the callback is refused.
constexpr char kQsortRecursion[] = R"(
local ffi = require('ffi')
pcall(ffi.cdef, 'void qsort(void *, size_t, size_t, int (*)(const void *, const void *));')
local compare
function qsort() ffi.C.qsort(ffi.new('int[100]'), 100, ffi.sizeof('int'), compare) end
compare = ffi.cast('int (*)(const void *, const void *)', function() qsort() return 0 end)
)";

// The handler of an error that a refusal for want of room raised runs in
// the room past it (half of what a call needs): refused there too, the
// error became "error in error handling".
TEST_F(LuaHost, AnErrorHandlerRunsWhereCallsFromCRanOutOfRoom) {
  Start();
  Run(kQsortRecursion);
  EXPECT_THAT(Run("return select(2, xpcall(qsort, function(m) return 'handled: ' .. m end))"),
              testing::MatchesRegex("handled: \\[string [^\n]*\\]:[0-9]+: C stack overflow"));
}

// A class of the test's that counts its live objects, bound as the engine's
// classes are.
struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// Lua: drop() makes objects of bound classes and lets them go; collected()
// says whether their finalisers have run (a marker made before them is
// finalised after them: the newest go first); collect() allocates until they
// have.
constexpr char kDropAndCollect[] = R"(
local finalised
function drop()
  collectgarbage()
  finalised = false
  getmetatable(newproxy(true)).__gc = function() finalised = true end
  for i = 1, 100 do Counted() b2.Vec2(i, i) b2.World(b2.Vec2(0, -10), true) end
end
function collected() return finalised and 'collected' or 'never finalised' end
function collect()
  local kept = {}
  for i = 1, 1e7 do
    if finalised then break end
    kept[i % 1000 + 1] = {i}
  end
  return collected()
end
)";

// Lua: collect_under(kib) runs a whole collection below a C frame of that
// many KiB. alloca, which stays on the thread's stack in the sanitizer build
// too; touched from the top, as the stack grows.
int CollectUnderAFrame(lua_State* state) {
  const size_t frame_size = size_t(luaL_checkinteger(state, 1)) << 10;
  volatile char* frame = static_cast<volatile char*>(alloca(frame_size));
  for (size_t at = frame_size; at > 0; at -= 4096) frame[at - 1] = 1;
  lua_gc(state, LUA_GCCOLLECT, 0);
  return 0;
}

// Objects collected where LuaJIT refuses calls from C into Lua: luabind's
// finaliser looks __finalize up through the object's __index, a call from C.
// Refused, its error left the object undeleted (LeakSanitizer's report at
// the end of the sanitizer build) and was raised in the code that only
// allocated. Past the count of 200, and where less than the room a call
// needs is left: below a C function with a large frame, on a thread of 1 MiB.
TEST_F(LuaHost, ObjectsCollectedWhereCallsFromCAreRefusedAreDeleted) {
  Start();
  luabind::module(L)[luabind::class_<Counted>("Counted").def(luabind::constructor<>())];
  lua_register(L, "collect_under", CollectUnderAFrame);
  Run(kDropAndCollect);
  struct Case {
    const char* where;
    const char* script;
    size_t stack_size;  // 0: the test's own thread
  };
  const Case cases[] = {
      {"at the deepest level of gsub, past the count",
       "drop()\n"
       "local result\n"
       "local function level()\n"
       "  if not pcall(string.gsub, 'a', 'a', level) and not result then result = {pcall(collect)} end\n"
       "end\n"
       "level()\n"
       "return tostring(result[1]) .. ' ' .. tostring(result[2])",
       0},
      {"in a C function with less than the room left",
       "drop()\n"
       "local ok, message = pcall(collect_under, 800)\n"
       "return tostring(ok) .. ' ' .. (ok and collected() or tostring(message))",
       1u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(c.stack_size == 0 ? Run(c.script) : RunOnThread(c.script, c.stack_size),
              "true collected");
    EXPECT_EQ(Counted::alive, 0);
  }
}

// The parser recurses on the C stack, some 120 KiB for a chunk of nested
// functions, and a finaliser, which runs wherever the collector does and
// which nothing counts or checks, may load one: here below a C function that
// leaves less than that on its thread's stack. The parser checks the room at
// each level and fails the load with "C stack overflow"; without that check
// the C stack overflowed.
TEST_F(LuaHostDeathTest, ALoadDeepInTheCStackFailsRatherThanOverflowIt) {
  Start();
  lua_register(L, "collect_under", CollectUnderAFrame);
  auto load_deep = [] {
    const std::string loaded = RunOnThread(
        "local nested = string.rep('return function() ', 99) .. string.rep(' end', 99)\n"
        "local loaded = 'never finalised'\n"
        "collectgarbage()\n"
        "getmetatable(newproxy(true)).__gc = function()\n"
        "  loaded = select(2, load(nested)) or 'loaded'\n"
        "end\n"
        "collect_under(900)\n"
        "return loaded",
        1u << 20);
    fprintf(stderr, "load: %s\n", loaded.c_str());
    fflush(stderr);
    _exit(0);
  };
  EXPECT_EXIT(load_deep(), testing::ExitedWithCode(0),
              "load: \\[string \"return function[^\n]*\\]:1: C stack overflow\n");
}

// The Layer in a real window: the board is drawn only for the boolean true.
class LayerInWindow : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    InitSystem();
    delete gRootTableau;
    gRootTableau = new TableauFrame();
    window()->AddFrame(gRootTableau, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  }
  void TearDown() override {
    if (L) CloseLua();
    ShutDownSystem();
    gRootTableau = nullptr;
    LuaFixture::TearDown();
  }
};

TEST_F(LayerInWindow, RenderDrawsTheBoardWhenTheScriptReturnsTrue) {
  ASSERT_TRUE(window()->Create(1024, 768, false, WindowSettings()));
  Start();
  struct Case {
    const char* board;
    bool drawn;
  };
  for (const Case& c : {Case{"true", true}, Case{"1", false}, Case{"'yes'", false}}) {
    SCOPED_TRACE(c.board);
    Run(std::string("board = ") + c.board);
    system()->Think();
    // Cells of 51 pixels from (257, 282); the first is red, then they alternate.
    EXPECT_EQ(WindowPixel(258, 283), c.drawn ? "255,0,0" : "0,0,0");
    EXPECT_EQ(WindowPixel(310, 283), c.drawn ? "255,255,255" : "0,0,0");
    EXPECT_EQ(WindowPixel(310, 334), c.drawn ? "255,0,0" : "0,0,0");
    EXPECT_EQ(WindowPixel(766, 485), c.drawn ? "255,0,0" : "0,0,0");
    EXPECT_EQ(WindowPixel(255, 283), "0,0,0");
    EXPECT_EQ(WindowPixel(769, 485), "0,0,0");
    EXPECT_EQ(WindowPixel(766, 488), "0,0,0");
  }
}

// A Lua error gives the script's stack where it was raised, as a failed
// check inside a script call does, on each of the three roads.
TEST_F(LuaHostDeathTest, ALuaErrorLogsTheScriptTracebackWhereItWasRaised) {
  const std::string wrap = std::string(kPlainWrap) +
                           "local function deeper() error('broke') end\n"  // line 6
                           "function UI_Loop(ms) deeper() end\n"
                           "function render() deeper() end\n";
  const std::string traceback =
      "broke\n.*Stack entry:\n+[^\n]*  script traceback:\n+[^\n]*    \\[C\\]: in function 'error'\n+"
      "[^\n]*    data/wrap.lua:6: in function 'deeper'\n+[^\n]*    data/wrap.lua:[789]: in function"
      ".*End of stack\n";
  EXPECT_EXIT(Start(wrap + "function wrap_init() deeper() end\n"), testing::ExitedWithCode(1),
              "Error at Orvane/core:[0-9]+ - 0\n+[^\n]*data/wrap.lua:6: " + traceback);
  Start(wrap);
  EXPECT_EXIT(CallScript("UI_Loop", LuaFailure::kFrameLoop, PushNumber(16)), testing::ExitedWithCode(1),
              " Crash\n.*data/wrap.lua:6: " + traceback);
  EXPECT_EXIT(CallScript("render", LuaFailure::kPerFrame, nullptr, [](lua_State*) {}), testing::ExitedWithCode(1),
              "data/wrap.lua:6: " + traceback);
}

// When data/wrap.lua fails and there is no fallback, the fallback's missing
// file is the reported error; the author's own error is shown beside it.
TEST_F(LuaHostDeathTest, AFailedWrapWithoutFallbackShowsTheAuthorsError) {
  struct Case {
    const char* name;
    const char* data_wrap;  // null: no file
    const char* shown;      // the entry's lines after its first
  };
  const Case cases[] = {
      {"syntax error", "local ok = 1\nthis is not lua", "    data/wrap.lua:2: '=' expected near 'is'\n"},
      {"error at the top", "local function f() error('top') end\nf()\n",
       "    data/wrap.lua:1: top\n+[^\n]*    script traceback:\n+[^\n]*      \\[C\\]: in function "
       "'error'\n+[^\n]*      data/wrap.lua:1: in function 'f'\n+[^\n]*      data/wrap.lua:2: in main "
       "chunk\n"},
      {"missing", nullptr, "    cannot open data/wrap.lua: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("data/wrap.lua");
    if (c.data_wrap) tree_.File("data/wrap.lua", c.data_wrap);
    auto start = [] {
      char name[] = "dovrik";
      char* argv[] = {name, nullptr};
      InitLua(1, argv);
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(1),
                std::string("Error at Orvane/core:[0-9]+ - 0\n+[^\n]*cannot open Orvane/wrap.lua: "
                            "No such file or directory\n+[^\n]*Stack entry:\n+[^\n]*  Orvane/wrap.lua "
                            "was tried because data/wrap.lua failed with:\n+[^\n]*") +
                    c.shown + ".*End of stack\n");
  }
}

}  // namespace
