#include <GL/glew.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Orvane/box2d.h"
#include "Orvane/core.h"
#include "Orvane/core_glutil.h"
#include "Orvane/debug.h"
#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_lists.h"
#include "Orvane/lua_random.h"
#include "Orvane/os.h"
#include "Orvane/perfbar.h"
#include "Orvane/script_args.h"
#include "Orvane/script_classes_lua.h"
#include "Orvane/util.h"
#include "Wexel/Base.h"
#include "Wexel/OpenGl.h"
#include "Wexel/Os.h"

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

bool LoadAndRun(const std::string& path) {
  return LoadScriptFile(path) && CallProtected(L, 0, LUA_MULTRET) == 0;
}

}  // namespace

void FailLuaCall(lua_State* state, LuaFailure failure) {
  std::string message = ErrorMessage(state);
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
  if (CallProtected(L, nargs + 1, nresults) != 0) FailLuaCall(L, failure);
}

int CallProtected(lua_State* state, int nargs, int nresults) {
  ScriptTracebackEntry entry(state);
  return lua_pcall(state, nargs, nresults, 0);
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
  if (!LoadAndRun(first)) {
    // Only a missing file is the normal road to the fallback: any other
    // failure is the author's to see, whatever the second folder holds.
    std::error_code error;
    if (std::filesystem::exists(first, error)) {
      WX_LOG(ORVANE_UNIT, "%s\n", ErrorMessage(L).c_str());
    }
    lua_settop(L, top);
    if (!LoadAndRun("Orvane/" + name)) FailLuaCall(L, LuaFailure::kStartUp);
  }
  lua_settop(L, top);
}

void InitLua(int argc, char** argv) {
  L = luaL_newstate();
  CHECK(L);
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
