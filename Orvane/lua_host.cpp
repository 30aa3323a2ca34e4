#include <GL/glew.h>

#include <lua.hpp>
#include <luabind/detail/garbage_collector.hpp>
#include <luabind/luabind.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "Orvane/b2/box2d.h"
#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/base/util.h"
#include "Orvane/core.h"
#include "Orvane/core_glutil.h"
#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_lists.h"
#include "Orvane/lua_host.h"
#include "Orvane/perfbar.h"
#include "Orvane/script/lua_random.h"
#include "Orvane/script/script_args.h"
#include "Orvane/script/script_classes_lua.h"
#include "Wexel/Base.h"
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

// The error value as text; values without one get a description.
std::string ErrorMessage(lua_State* state) {
  if (const char* text = lua_tostring(state, -1)) return text;
  return Format("(error object is a %s value)", luaL_typename(state, -1));
}

// Room on L's stack for what the engine pushes.
void EnsureStack(int slots) { CHECK(lua_checkstack(L, slots)); }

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

// luaL_loadfile, but only for a regular file: a FIFO or a device at the path
// would block the start, or feed it without end.
bool LoadScriptFile(const std::string& path) {
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(Os::OpenRegularFile(path, false), fclose);
  if (!file) {
    lua_pushstring(L, CannotOpen(path, errno).c_str());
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
// stack where the error was raised is gone. Level 0 is this handler.
int KeepTraceback(lua_State* state) {
  auto* traceback = static_cast<std::vector<std::string>*>(lua_touserdata(state, lua_upvalueindex(1)));
  try {
    *traceback = ScriptTraceback(state, 1);
  } catch (const std::bad_alloc&) {
    traceback->clear();  // the error itself matters more
  }
  return 1;
}

// lua_close finalises in rounds, each one every userdata with a __gc made in
// the round before, newest first; LuaJIT runs at most ten. A script's
// finaliser may call the engine in any of them, so luabind's own objects are
// only queued when finalised (luabind::defer_own_destruction), and destroyed
// by a mark that is the last finaliser of the last round. A round's last is
// the oldest userdata made in the round before: the first close mark is the
// state's oldest userdata, and each later one is made by the round's first
// finaliser, a start mark, which the end mark before made last.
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
    luabind::destroy_deferred(state);
  } else {
    PushCloseMark(state, StartCloseRound);
  }
  return 0;
}

int StartCloseRound(lua_State* state) {
  PushCloseMark(state, EndCloseRound);
  return 0;
}

}  // namespace

void FailLuaCall(lua_State* state, LuaFailure failure, const std::vector<std::string>& traceback) {
  std::string message = ErrorMessage(state);
  // The process ends here: no collector step may run a failing finaliser
  // outside a protected call and cut the report short.
  lua_gc(state, LUA_GCSTOP, 0);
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

void CallScript(const char* function, int nargs, int nresults, LuaFailure failure) {
  EnsureStack(2 + nresults);
  lua_getglobal(L, "generic_wrap");
  lua_insert(L, -(nargs + 1));
  lua_getglobal(L, function);
  lua_insert(L, -(nargs + 1));
  std::vector<std::string> traceback;
  if (CallProtected(L, nargs + 1, nresults, &traceback) != 0) FailLuaCall(L, failure, traceback);
}

int CallProtected(lua_State* state, int nargs, int nresults, std::vector<std::string>* traceback) {
  ScriptTracebackEntry entry(state);
  if (!traceback) return lua_pcall(state, nargs, nresults, 0);
  CHECK(lua_checkstack(state, 2));
  const int handler = lua_gettop(state) - nargs;  // below the function
  lua_pushlightuserdata(state, traceback);
  lua_pushcclosure(state, KeepTraceback, 1);
  lua_insert(state, handler);
  const int status = lua_pcall(state, nargs, nresults, handler);
  lua_remove(state, handler);
  return status;
}

void ExitFromScript(int status, bool close_state) {
  // Nothing else is taken apart: the frame tree, the window and the sound
  // are in use by the very call that asked to exit.
  if (close_state && !gIsClosing) CloseLua();
  WX_LOG(ORVANE_UNIT, "exiting with status %d at the script's request", status);
  ExitAtOnce(status);
}

void RunLuaFile(const std::string& name) {
  int top = lua_gettop(L);
  const std::string first = "data/" + name;
  std::vector<std::string> first_traceback;
  if (!LoadAndRun(first, &first_traceback)) {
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
    if (!LoadAndRun(fallback, &traceback)) FailLuaCall(L, LuaFailure::kStartUp, traceback);
  }
  lua_settop(L, top);
}

void InitLua(int argc, char** argv) {
  L = luaL_newstate();
  CHECK(L);
  PushCloseMark(L, EndCloseRound);  // the oldest userdata with a __gc
  luaL_openlibs(L);
  RegisterGl(L);
  lua_pop(L, 1);  // the table it leaves: the host keeps its stack empty between calls
  // gl knows where the script's calls left OpenGL: uploads ask it.
  SetGlUploadGate(lgl::OpenGlTakesUploads);

  RegisterCoreOverrides(L);
  RegisterLuaRandom(L);
  luabind::open(L);
  RegisterCoreModule(L);
  RegisterGlObjects(L);
  RegisterBox2d(L);
  GuardScriptConstructors(L);
  NamePropertySetters(L);

  RunLuaFile("wrap.lua");

  CHECK(argc >= 0);
  EnsureStack(argc + 1);
  lua_pushstring(L, "cygwin");
  for (int i = 0; i < argc; ++i) lua_pushstring(L, argv[i]);
  CallScript("wrap_init", argc + 1, 0, LuaFailure::kStartUp);

  if (!gLuaSnapshot.empty()) {
    lua_pushlstring(L, gLuaSnapshot.data(), gLuaSnapshot.size());
    CallScript("de_fuckshit", 1, 0, LuaFailure::kStartUp);
  }

  // Last, so render never runs before the script is set up.
  gLayer = new Layer();
}

void SnapshotLuaState() {
  CallScript("fuckshit", 0, 1, LuaFailure::kStartUp);
  if (lua_isstring(L, -1)) gLuaSnapshot = lua_tostring(L, -1);  // up to a zero byte
  lua_pop(L, 1);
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
  std::string chunk = StringPrintf(kProfilerReport, static_cast<int>(time(nullptr)));
  CHECK(luaL_loadstring(L, chunk.c_str()) == 0 && CallProtected(L, 0, LUA_MULTRET) == 0);

  WX_LOG(ORVANE_UNIT, "lua closing");
  gCloseRound = 0;
  luabind::defer_own_destruction(L);
  PushCloseMark(L, StartCloseRound);  // the newest
  {
    // The script's __gc functions run here.
    ScriptTracebackEntry entry(L);
    lua_close(L);
  }
  WX_LOG(ORVANE_UNIT, "lua closed");
  L = nullptr;
  gIsClosing = false;

  delete gLayer;
  gLayer = nullptr;
}

void Layer::Render() const {
  PerfScope timing(0.5f, 0, 0);
  CallScript("render", 0, 1, LuaFailure::kPerFrame);
  if (lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1)) {
    // A 10 x 4 board around the centre, to show that render runs at all.
    const int c = gScreenWidth / 20;
    const int cx = gScreenWidth / 2, cy = gScreenHeight / 2;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int a = -5; a < 5; ++a) {
      for (int b = -2; b < 2; ++b) {
        if ((a + b) % 2 == 0) {
          glColor3d(1, 1, 1);
        } else {
          glColor3d(1, 0, 0);
        }
        const int x0 = cx + a * c, y0 = cy + b * c;
        glVertex2d(x0, y0);
        glVertex2d(x0 + c, y0);
        glVertex2d(x0 + c, y0 + c);
        glVertex2d(x0, y0 + c);
      }
    }
    glEnd();
  }
  lua_pop(L, 1);
}
