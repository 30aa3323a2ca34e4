#include <GL/glew.h>

#include <lua.hpp>
#include <luajit.h>
#include <luabind/detail/garbage_collector.hpp>
#include <luabind/luabind.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Orvane/b2/box2d.h"
#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/base/util.h"
#include "Orvane/core.h"
#include "Orvane/core_glutil.h"
#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_framebuffers.h"
#include "Orvane/lgl/lgl_lists.h"
#include "Orvane/lgl/lgl_objects.h"
#include "Orvane/lua_host.h"
#include "Orvane/perfbar.h"
#include "Orvane/script/collector_hold.h"
#include "Orvane/script/lua_random.h"
#include "Orvane/script/script_args.h"
#include "Orvane/script/script_classes_lua.h"
#include "Orvane/script/script_mistakes.h"
#include "Wexel/Base.h"
#include "Wexel/GlObjects.h"
#include "Wexel/OpenGl.h"
#include "Wexel/platform/Os.h"

#define ORVANE_UNIT "Orvane/core"

lua_State* L = nullptr;
std::string gLuaSnapshot;

namespace {

Layer* gLayer = nullptr;
// From the start of CloseLua until the state is gone: the script's __gc may
// still run and call os.exit.
bool gIsClosing = false;
// The thread that made the state: Lua runs on no other but for an FFI
// callback that the script's C code calls on a thread of its own.
std::thread::id gLuaThread;

// ---- Stopping the script on a signal ----
// The signal handler may set a hook on this state: from its making until
// the close has run its last finaliser, not while the state is freed.
std::atomic<lua_State*> gStoppable{nullptr};
// How deep the engine is in calls that run Lua code: script calls, its own
// work on the state (a collector step there runs finalisers), the close.
// While none runs, the signal waits for the frame loop.
std::atomic<int> gLuaDepth{0};
// The script's own hook, which the stop's hook replaces; the handler
// writes it before gStopArmed.
struct SavedHook {
  lua_Hook function = nullptr;
  int mask = 0;
  int count = 0;
};
SavedHook gScriptHook;
std::atomic<bool> gStopArmed{false};
// The stop raised its error in the call under way; the caller takes it.
bool gStopRaised = false;
// The error the stop raised, logged there already.
std::string gStopMessage;

void PutBackScriptHook() {
  if (!gStopArmed.exchange(false)) return;
  if (lua_State* state = gStoppable.load())
    lua_sethook(state, gScriptHook.function, gScriptHook.mask, gScriptHook.count);
}

class LuaRunning {
 public:
  LuaRunning() { ++gLuaDepth; }
  // Back in the frame loop: a stop that never came to raise goes; the
  // signal ends the game there.
  ~LuaRunning() {
    if (--gLuaDepth == 0) PutBackScriptHook();
  }
  LuaRunning(const LuaRunning&) = delete;
  LuaRunning& operator=(const LuaRunning&) = delete;
};

// Runs at the script's next instruction once a signal came. Until the
// engine's call returns, it raises its error at every instruction, so that
// no pcall of the script keeps the call going. In the close only once: the
// error ends the finaliser that runs, and nothing tells when that one has
// ended; a later one may be the one that saves.
void StopHook(lua_State* state, lua_Debug*) {
  {
    // No finaliser may run in here, where the stop would raise in it.
    const CollectorHold hold(state);
    luaL_where(state, 0);
    lua_pushfstring(state, "interrupted by %s", SignalName(EndSignal()));
    lua_concat(state, 2);
    if (!gStopRaised) {
      gStopRaised = true;
      gStopMessage = lua_tostring(state, -1);
      // Where the script was: the message, then its traceback.
      WX_LOG(ORVANE_UNIT, "%s", lua_tostring(state, -1));
      for (const std::string& line : ScriptTracebackLines(ScriptTraceback(state, 0)))
        WX_LOG(ORVANE_UNIT, "  %s", line.c_str());
    }
  }
  if (gIsClosing) {
    PutBackScriptHook();
  } else {
    // Again at the next instruction, also inside a finaliser whose own
    // pcall caught the error.
    luaJIT_sethook_async(state, StopHook, LUA_MASKCOUNT, 1);
  }
  lua_error(state);
}

// In the crash handler, on the main thread: the script's call under way,
// read while the state may be touched there, as a signal's stop does.
bool ReadScriptCallAtFaultNow(ScriptCallAtFault* call) {
  lua_State* state = gStoppable.load();
  return state && gLuaDepth.load() > 0 && ReadScriptCallAtFault(state, call);
}

// ---- "not enough memory" ----
// Lua gives that error no position, and calls no handler for it: LuaJIT's
// hook notes where the script was as it raised it, and the protected call
// that returns it says so. The hook may not allocate: a fixed buffer.
char gMemoryErrorLine[LUA_IDSIZE + 16];
// Set by CallProtected and RunProtected as they return: their error, on
// top of the stack, is a memory error. The message takes it.
bool gMemoryErrorOnTop = false;
// The script function dovrik is calling, for the same message.
const char* gScriptCall = nullptr;

void NoteMemoryError(lua_State* state) noexcept {
  gMemoryErrorLine[0] = '\0';
  lua_Debug ar;
  for (int level = 0; lua_getstack(state, level, &ar); ++level) {
    if (lua_getinfo(state, "Sl", &ar) && ar.currentline > 0) {
      snprintf(gMemoryErrorLine, sizeof gMemoryErrorLine, "%s:%d", ar.short_src, ar.currentline);
      return;
    }
  }
}

// Where a protected call that now returns status ran out of memory.
void NoteCallStatus(int status) {
  gMemoryErrorOnTop = status == LUA_ERRMEM;
  if (!gMemoryErrorOnTop) gMemoryErrorLine[0] = '\0';
}

class ScriptCall {
 public:
  explicit ScriptCall(const char* function) : outer_(gScriptCall) { gScriptCall = function; }
  ~ScriptCall() { gScriptCall = outer_; }
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;

 private:
  const char* outer_;
};

// " (at data/wrap.lua:12, in dovrik's call of UI_Loop)", as far as known.
std::string MemoryErrorPlace() {
  std::string place;
  if (gMemoryErrorLine[0]) place = std::string("at ") + gMemoryErrorLine;
  if (gScriptCall) {
    place += (place.empty() ? "" : ", ") + std::string("in dovrik's call of ") + gScriptCall;
  }
  return place.empty() ? place : " (" + place + ")";
}

// The error value as text; values without one get a description.
std::string ErrorMessage(lua_State* state) {
  const bool memory = std::exchange(gMemoryErrorOnTop, false);
  if (const char* text = lua_tostring(state, -1)) return memory ? text + MemoryErrorPlace() : text;
  return Format("(error object is a %s value)", luaL_typename(state, -1));
}

// The finaliser at `index` as the log names it, from where it was defined:
// "; the finaliser was defined at data/wrap.lua:7".
std::string FinaliserPlace(lua_State* state, int index) {
  if (lua_isnil(state, index)) return "";  // none known
  if (lua_type(state, index) != LUA_TFUNCTION)
    return Format("; the finaliser is a %s value", luaL_typename(state, index));
  lua_Debug ar;
  lua_pushvalue(state, index);  // lua_getinfo takes it
  if (!lua_getinfo(state, ">S", &ar)) return "";
  if (strcmp(ar.what, "C") == 0) return "; the finaliser is a C function";
  if (strcmp(ar.what, "main") == 0)
    return Format("; the finaliser is the main chunk of %s", ar.short_src);
  return Format("; the finaliser was defined at %s:%d", ar.short_src, ar.linedefined);
}

// The close's report of a finaliser's error, the finaliser below it. No Lua
// value may be made here, outside any protected call: a number is written
// out by hand. A value with no text of its own names its finaliser.
void LogFinaliserError(lua_State* state) {
  std::string message;
  if (lua_type(state, -1) == LUA_TSTRING) {
    message = lua_tostring(state, -1);
  } else if (lua_type(state, -1) == LUA_TNUMBER) {
    message = Format(LUA_NUMBER_FMT, lua_tonumber(state, -1)) + FinaliserPlace(state, -2);
  } else {
    message = Format("(error object is a %s value)", luaL_typename(state, -1)) +
              FinaliserPlace(state, -2);
  }
  if (gStopRaised && message == gStopMessage) return;
  WX_LOG(ORVANE_UNIT, "lua close: a finaliser failed: %s", message.c_str());
}

struct ChunkReader {
  FILE* file;
  char buffer[16384];
};

const char* ReadChunk(lua_State*, void* data, size_t* size) {
  ChunkReader* reader = static_cast<ChunkReader*>(data);
  *size = fread(reader->buffer, 1, sizeof reader->buffer, reader->file);
  return *size > 0 ? reader->buffer : nullptr;
}

// Why path could not be opened as a script.
std::string CannotOpen(const std::string& path, int open_error) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  const char* why = strerror(open_error);
  if (!error && std::filesystem::is_directory(status)) {
    why = strerror(EISDIR);
  } else if (!error && !std::filesystem::is_regular_file(status)) {
    why = "not a regular file";
  }
  return Format("cannot open %s: %s", path.c_str(), why);
}

// Scripts are held whole while they compile; real ones are a few MiB at most.
constexpr off_t kMaxScriptBytes = off_t(64) << 20;

// luaL_loadfile, but only for a regular file: a FIFO or a device at the path
// would block the start, or feed it without end.
bool LoadScriptFile(const std::string& path) {
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(Os::OpenRegularFile(path, false), fclose);
  if (!file) {
    lua_pushstring(L, CannotOpen(path, errno).c_str());
    return false;
  }
  if (fseeko(file.get(), 0, SEEK_END) != 0 || ftello(file.get()) > kMaxScriptBytes ||
      fseeko(file.get(), 0, SEEK_SET) != 0) {
    lua_pushstring(L, TooLargeMessage(path, kMaxScriptBytes, "script").c_str());
    return false;
  }
  ChunkReader reader{file.get(), {}};
  const std::string chunk_name = "@" + path;
  if (lua_load(L, ReadChunk, &reader, chunk_name.c_str()) != 0) return false;
  if (ferror(file.get())) {
    lua_pop(L, 1);
    lua_pushstring(L, Format("cannot read %s", path.c_str()).c_str());
    return false;
  }
  return true;
}

bool LoadAndRun(const std::string& path, std::vector<std::string>* traceback) {
  return LoadScriptFile(path) && CallProtected(L, 0, LUA_MULTRET, traceback) == 0;
}

// The error handler of CallProtected: by the time lua_pcall returns, the
// stack where the error was raised is gone. Level 0 is this handler. A
// message that carries a traceback got it where the error was raised: a
// generic_wrap that adds one raises the error anew from its own line, all
// the stack here still shows.
int KeepTraceback(lua_State* state) {
  auto* traceback = static_cast<std::vector<std::string>*>(lua_touserdata(state, lua_upvalueindex(1)));
  // What follows allocates; a collector step here could run a failing
  // finaliser, and an error inside the handler would replace the script's.
  CollectorHold hold(state);
  try {
    std::vector<std::string> carried;
    if (lua_type(state, 1) == LUA_TSTRING) carried = TracebackInMessage(lua_tostring(state, 1));
    *traceback = carried.empty() ? ScriptTraceback(state, 1) : std::move(carried);
  } catch (const std::bad_alloc&) {
    traceback->clear();  // the error itself matters more
  }
  return 1;
}

// The marks rest on how LuaJIT's lua_close works inside, which its API does
// not promise: it finalises in rounds, each one every userdata with a __gc
// made in the round before, newest first; it runs at most ten. No collection
// may run in between (CollectGarbageUnlessClosing), or a round would run
// nested and early. A script's finaliser may call the engine in any of them,
// so luabind's own objects are only queued when finalised
// (luabind::defer_own_destruction), and destroyed by a mark that is the last
// finaliser of the last round. A round's last is the oldest userdata made in
// the round before: the first close mark is the state's oldest userdata, and
// each later one is made by the round's first finaliser, a start mark, which
// the end mark before made last. FFI cdata finalisers run only in the first
// round, before its userdata (one set during the close never runs): what they
// make runs after the marks of every later round, and what luabind destroyed
// at the last mark it then leaves alone: in the tenth round such a finaliser
// runs after that mark, and luabind refuses its calls (luabind::torn_down),
// until luabind::state_closed.
constexpr int kCloseRounds = 10;
int gCloseRound = 0;

void PushCloseMark(lua_State* state, lua_CFunction gc) {
  lua_newuserdata(state, 0);
  lua_newtable(state);
  lua_pushcfunction(state, gc);
  lua_setfield(state, -2, "__gc");
  lua_setmetatable(state, -2);
  // Held, so that no collection a finaliser asks for runs it early.
  luaL_ref(state, LUA_REGISTRYINDEX);
}

int StartCloseRound(lua_State* state);

int EndCloseRound(lua_State* state) {
  if (!gIsClosing) return 0;
  if (++gCloseRound == kCloseRounds) {
    // The state is freed soon: no signal may reach it from now on. (Only
    // what an FFI finaliser made may still run after this mark.)
    gStoppable = nullptr;
    // What the last round's finalisers made gets no round of its own: its
    // C++ side goes now, so that nothing leaks per reload.
    const size_t unfinalised = luabind::destroy_deferred(state);
    if (unfinalised > 0) {
      WX_LOG(ORVANE_UNIT, "lua close: finalisers still made objects in round %d; %zu destroyed unfinalised",
             kCloseRounds, unfinalised);
    }
  } else {
    PushCloseMark(state, StartCloseRound);
  }
  return 0;
}

int StartCloseRound(lua_State* state) {
  PushCloseMark(state, EndCloseRound);
  return 0;
}

// collectgarbage, held back while the state closes: lua_close finalises in
// rounds of its own, and a collection inside one would run the rest of the
// round nested, the close marks among them. Upvalue: the library's own.
int CollectGarbageUnlessClosing(lua_State* state) {
  if (gIsClosing && strcmp(luaL_optstring(state, 1, "collect"), "count") != 0) {
    lua_pushinteger(state, 0);
    return 1;
  }
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

int RunBody(lua_State* state) {
  auto* body = static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(state, 1));
  lua_pop(state, 1);
  (*body)(state);
  return 0;
}

}  // namespace

void FailLuaCall(lua_State* state, LuaFailure failure, const std::vector<std::string>& traceback) {
  // The process ends here: no collector step, not even one the message's
  // own text makes, may run a failing finaliser and cut the report short.
  lua_gc(state, LUA_GCSTOP, 0);
  std::string message = ErrorMessage(state);
  // The failed call's own entry went when it returned; this stands for it.
  std::optional<StackLines> where;
  if (!traceback.empty()) where.emplace(ScriptTracebackLines(traceback));
  switch (failure) {
    case LuaFailure::kStartUp: {
      // The state may be half made: report without asking it for anything.
      const int line = __LINE__;
      LogF(LogLocation{ORVANE_UNIT, line}, "Error at %s:%d - %s\n", ORVANE_UNIT, line, "0");
      WX_LOG(ORVANE_UNIT, "%s", message.c_str());
      HandleFailure(ORVANE_UNIT, line);
    }
    case LuaFailure::kFrameLoop:
      WX_LOG(ORVANE_UNIT, "Crash\n");
      break;
    case LuaFailure::kPerFrame:
      break;
  }
  WX_LOG(ORVANE_UNIT, "%s", message.c_str());
  // The script's last chance to save what it can.
  SnapshotLuaState();
  CHECK(0);
}

void CallScript(const char* function, LuaFailure failure, const ScriptArgs& args,
                const ScriptResult& result) {
  const ScriptCall call(function);
  const size_t open_intervals = OpenPerfIntervalCount();
  const int status = RunProtected(L, [&](lua_State* state) {
    CHECK(lua_checkstack(state, 3));
    lua_getglobal(state, "generic_wrap");
    lua_getglobal(state, function);
    const int nargs = args ? args(state) : 0;
    std::vector<std::string> traceback;
    if (CallProtected(state, nargs + 1, result ? 1 : 0, &traceback) != 0) {
      if (IsStopRaised()) return;
      // As in FailLuaCall, before anything may allocate: the process ends.
      lua_gc(state, LUA_GCSTOP, 0);
      LogMissingScriptFunction(state, function);
      FailLuaCall(state, failure, traceback);
    }
    if (result) result(state);
  });
  if (TakeStop(L, status)) {
    // The frame-time bars the script opened are not its mistake.
    DropPerfIntervalsAbove(open_intervals);
    return;
  }
  // A finaliser that failed while the arguments or the result were made.
  if (status != 0) FailLuaCall(L, failure);
}

int RunProtected(lua_State* state, const std::function<void(lua_State* state)>& body) {
  LuaRunning running;
  const int status =
      lua_cpcall(state, RunBody, const_cast<std::function<void(lua_State*)>*>(&body));
  NoteCallStatus(status);
  return status;
}

int CallProtected(lua_State* state, int nargs, int nresults, std::vector<std::string>* traceback) {
  LuaRunning running;
  ScriptTracebackEntry entry(state);
  if (!traceback) {
    const int status = lua_pcall(state, nargs, nresults, 0);
    NoteCallStatus(status);
    return status;
  }
  CHECK(lua_checkstack(state, 2));
  const int handler = lua_gettop(state) - nargs;  // below the function
  lua_pushlightuserdata(state, traceback);
  lua_pushcclosure(state, KeepTraceback, 1);
  lua_insert(state, handler);
  const int status = lua_pcall(state, nargs, nresults, handler);
  lua_remove(state, handler);
  NoteCallStatus(status);
  return status;
}

void ExitFromScript(int status, bool close_state) {
  // Nothing else is taken apart: the frame tree, the window and the sound
  // are in use by the very call that asked to exit.
  if (close_state && !gIsClosing) CloseLua();
  WX_LOG(ORVANE_UNIT, "exiting with status %d at the script's request", status);
  ExitAtOnce(status);
}

namespace {

void RunLuaFileProtected(const std::string& name) {
  int top = lua_gettop(L);
  const std::string first = "data/" + name;
  std::vector<std::string> first_traceback;
  if (!LoadAndRun(first, &first_traceback)) {
    // Stopped, not failed: no other file is tried.
    if (IsStopRaised()) return;
    const std::string first_error = ErrorMessage(L);
    // Only a missing file is the normal road to the fallback: any other
    // failure is the author's to see, whatever the second folder holds.
    std::error_code error;
    if (std::filesystem::exists(first, error)) {
      WX_LOG(ORVANE_UNIT, "%s\n", first_error.c_str());
    }
    lua_settop(L, top);
    // When the fallback fails too, its error is the one reported; this
    // keeps the author's own error beside it.
    const std::string fallback = "Orvane/" + name;
    std::vector<std::string> tried = {fallback + " was tried because " + first + " failed with:"};
    for (size_t start = 0; start <= first_error.size();) {
      const size_t end = std::min(first_error.find('\n', start), first_error.size());
      tried.push_back("  " + first_error.substr(start, end - start));
      start = end + 1;
    }
    if (!first_traceback.empty()) {
      for (const std::string& line : ScriptTracebackLines(first_traceback))
        tried.push_back("  " + line);
    }
    StackLines fallback_entry(std::move(tried));
    std::vector<std::string> traceback;
    if (!LoadAndRun(fallback, &traceback) && !IsStopRaised()) {
      FailLuaCall(L, LuaFailure::kStartUp, traceback);
    }
  }
  lua_settop(L, top);
}

}  // namespace

void RunLuaFile(const std::string& name) {
  // The first file's garbage may hold a failing finaliser: the fallback's
  // messages are made under protection too.
  const int status = RunProtected(L, [&](lua_State*) { RunLuaFileProtected(name); });
  if (TakeStop(L, status)) return;
  if (status != 0) FailLuaCall(L, LuaFailure::kStartUp);
}

void InitLua(int argc, char** argv) {
  L = luaL_newstate();
  CHECK(L);
  luaJIT_set_memory_error_hook(L, NoteMemoryError);
  gLuaThread = std::this_thread::get_id();
  gStoppable = L;
  SetScriptCallAtFaultReader(ReadScriptCallAtFaultNow);
  lua_atpanic(L, OnLuaPanic);
  PushCloseMark(L, EndCloseRound);  // the oldest userdata with a __gc
  luaL_openlibs(L);
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, CollectGarbageUnlessClosing, 1);
  lua_setglobal(L, "collectgarbage");
  RegisterGl(L);
  lua_pop(L, 1);  // the table it leaves: the host keeps its stack empty between calls
  // gl knows where the script's calls left OpenGL: uploads ask it. It keeps
  // the script's display lists itself: the engine's drawing goes into them.
  SetGlUploadGate(lgl::OpenGlTakesUploads);
  SetGlBeginGate(lgl::OpenGlBeginOpen);
  SetOpenGlLeftOpenCheck(lgl::LeftOpenLine);
  // The engine's text draws as a Begin of the script's does: Mesa 22 tests
  // an incomplete framebuffer bound for reading alone again at every draw,
  // inside the flush of vertices the script left, and waits for ever.
  SetGlDrawHold(lgl::HoldReadFramebuffer, lgl::ReleaseReadFramebuffer);
  // Every gl call of the script's goes through its wrapper, which says so.
  SetGlForeignCallsAnnounced(true);
  SetGlListRecorder(
      [] {
        return lgl::ListRecordsOnly() ? GlListMode::kRecordOnly
               : lgl::ListRecording() ? GlListMode::kRecordAndRun
                                      : GlListMode::kNone;
      },
      [](std::function<void()> command) { lgl::RecordCall(std::move(command)); });
  SetGlContextEndHook([] {
    lgl::ForgetLists();
    lgl::ForgetErrorCount();
  });
  // The script's deletes spare the library's textures: it never got their
  // names, and a stale name of its own may have gone to one of them.
  lgl::SetEngineTextureTest(IsLibraryTextureName);

  RegisterCoreOverrides(L);
  RegisterLuaRandom(L);
  luabind::open(L);
  RegisterCoreModule(L);
  RegisterGlObjects(L);
  RegisterBox2d(L);
  GuardScriptConstructors(L);
  NamePropertySetters(L);

  CHECK(argc >= 0);
  const std::function<void()> stages[] = {
      [] { RunLuaFile("wrap.lua"); },
      [&] {
        CallScript("wrap_init", LuaFailure::kStartUp, [&](lua_State* state) {
          CHECK(lua_checkstack(state, argc + 1));
          lua_pushstring(state, "cygwin");
          for (int i = 0; i < argc; ++i) lua_pushstring(state, argv[i]);
          return argc + 1;
        });
      },
      [] {
        if (gLuaSnapshot.empty()) return;
        CallScript("de_fuckshit", LuaFailure::kStartUp, [](lua_State* state) {
          lua_pushlstring(state, gLuaSnapshot.data(), gLuaSnapshot.size());
          return 1;
        });
      },
      // Last, so render never runs before the script is set up.
      [] { gLayer = new Layer(); },
  };
  for (const std::function<void()>& stage : stages) {
    // A signal during the start leaves the script unready: no frame runs,
    // and it is not asked for its snapshot, as it may not be set up.
    if (EndSignal() != 0) return;
    stage();
  }
}

bool IsLuaStateReady() { return gLayer && !gIsClosing; }

bool IsLuaStateClosing() { return gIsClosing; }

bool IsOnLuaThread() { return std::this_thread::get_id() == gLuaThread; }

void StopRunningScript() {
  lua_State* state = gStoppable.load();
  if (!state || gLuaDepth.load() == 0) return;
  gScriptHook = {lua_gethook(state), lua_gethookmask(state), lua_gethookcount(state)};
  gStopArmed = true;
  luaJIT_sethook_async(state, StopHook, LUA_MASKCOUNT, 1);
}

bool IsStopRaised() { return gStopRaised; }

bool TakeStop(lua_State* state, int status) {
  if (!gStopRaised) return false;
  gStopRaised = false;
  PutBackScriptHook();
  if (status != 0) lua_pop(state, 1);
  return true;
}

void SnapshotLuaState() {
  CallScript("fuckshit", LuaFailure::kStartUp, nullptr, [](lua_State* state) {
    if (lua_isstring(state, -1)) gLuaSnapshot = lua_tostring(state, -1);  // up to a zero byte
  });
}

void SnapshotLuaStateBeforeTheEnd() {
  // The process ends next, whatever happens here: no collector step may run
  // a failing finaliser, and an error of the script's is only logged.
  lua_gc(L, LUA_GCSTOP, 0);
  const int status = RunProtected(L, [](lua_State* state) {
    CHECK(lua_checkstack(state, 2));
    lua_getglobal(state, "generic_wrap");
    lua_getglobal(state, "fuckshit");
    if (CallProtected(state, 1, 1) != 0) {
      WX_LOG(ORVANE_UNIT, "%s", ErrorMessage(state).c_str());
    } else if (lua_isstring(state, -1)) {
      gLuaSnapshot = lua_tostring(state, -1);  // up to a zero byte
    }
  });
  if (status != 0) WX_LOG(ORVANE_UNIT, "%s", ErrorMessage(L).c_str());
}

void CloseLua() {
  static const char kProfilerReport[] =
      "if pepperfish_profiler then\n"
      "  pepperfish_profiler:stop()\n"
      "  local outfile = io.open(\"profile_%d.txt\", \"w+\")\n"
      "  pepperfish_profiler:report(outfile)\n"
      "  outfile:close()\n"
      "end\n";
  gIsClosing = true;
  // No step from here on, allocations' or the engine's: the close finalises
  // everything itself (see CollectGarbageUnlessClosing), and a finaliser
  // that fails there ends only itself, not the profiler's report.
  lua_gc(L, LUA_GCSTOP, 0);
  std::string chunk = StringPrintf(kProfilerReport, static_cast<int>(time(nullptr)));
  // A signal may stop a long report: the close goes on.
  CHECK(RunProtected(L, [&](lua_State*) {
          CHECK(luaL_loadstring(L, chunk.c_str()) == 0 &&
                (CallProtected(L, 0, LUA_MULTRET) == 0 || IsStopRaised()));
        }) == 0);

  WX_LOG(ORVANE_UNIT, "lua closing");
  gCloseRound = 0;
  CHECK(RunProtected(L, [](lua_State* state) {
          luabind::defer_own_destruction(state);
          PushCloseMark(state, StartCloseRound);  // the newest
        }) == 0);
  {
    // The script's __gc functions run here.
    LuaRunning running;
    ScriptTracebackEntry entry(L);
    luaJIT_close_reporting(L, LogFinaliserError);
    gStoppable = nullptr;
  }
  luabind::state_closed(L);  // only compares the pointer
  WX_LOG(ORVANE_UNIT, "lua closed");
  L = nullptr;
  gIsClosing = false;
  // A finaliser it stopped has ended; the signal ends the game.
  gStopRaised = false;

  delete gLayer;
  gLayer = nullptr;
}

void Layer::Render() const {
  PerfScope timing(0.5f, 0, 0);
  bool board = false;
  CallScript("render", LuaFailure::kPerFrame, nullptr, [&](lua_State* state) {
    board = lua_type(state, -1) == LUA_TBOOLEAN && lua_toboolean(state, -1);
  });
  if (HasCurrentContext()) {
    LogBeginLeftOpen("render returned",
                     "OpenGL draws nothing else until one comes, text frames and the frame-time "
                     "bars included");
    const std::string open_list = lgl::ListLeftOpenLine("render returned");
    if (!open_list.empty()) WX_LOG(ORVANE_UNIT, "%s", open_list.c_str());
  }
  if (board) {
    // A 10 x 4 board around the centre, to show that render runs at all.
    const int c = gScreenWidth / 20;
    const int cx = gScreenWidth / 2, cy = gScreenHeight / 2;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int a = -5; a < 5; ++a) {
      for (int b = -2; b < 2; ++b) {
        if ((a + b) % 2 == 0) {
          glColor3d(1.0, 1.0, 1.0);
        } else {
          glColor3d(1.0, 0.0, 0.0);
        }
        const double x0 = cx + a * c, y0 = cy + b * c;
        glVertex2d(x0, y0);
        glVertex2d(x0 + c, y0);
        glVertex2d(x0 + c, y0 + c);
        glVertex2d(x0, y0 + c);
      }
    }
    glEnd();
  }
}
