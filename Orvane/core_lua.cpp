// The script interface of the core: print, toaddress and os.exit through
// the Lua API, the global module through luabind, and tracebacks.
#include <GL/glu.h>

#include <lua.hpp>
#include <luabind/adopt_policy.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/core.h"
#include "Orvane/core_keys.h"
#include "Orvane/lgl/lgl.h"
#include "Orvane/lua_host.h"
#include "Orvane/perfbar.h"
#include "Orvane/screenshot.h"
#include "Orvane/script/script_args.h"
#include "Orvane/script/script_frames.h"
#include "Orvane/script/script_textures.h"
#include "Orvane/sound_effects.h"
#include "Wexel/Base.h"
#include "Wexel/OpenGl.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/input/Input.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

int LuaPrint(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* text = lua_tostring(L, -1);
    if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line += text;
    lua_pop(L, 1);
  }
  WX_LOG(ORVANE_UNIT, "%s", line.c_str());
  return 0;
}

// os.exit as LuaJIT has it (a status that is a number or a boolean, and an
// optional request to close the state first), but without running the exit
// handlers under a call that is still in progress.
int LuaExit(lua_State* L) {
  int status = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    const lua_Number value = luaL_optnumber(L, 1, EXIT_SUCCESS);
    luaL_argcheck(L, value >= INT_MIN && value <= INT_MAX, 1, "status out of range");
    status = static_cast<int>(value);
  }
  ExitFromScript(status, lua_toboolean(L, 2));
}

// os.execute as LuaJIT has it (the wait status, or with no command whether
// a shell is there), but a signal to dovrik while the command runs is not
// lost: the game ends once the command has.
int LuaExecute(lua_State* L) {
  lua_pushinteger(L, RunShellCommand(luaL_optstring(L, 1, nullptr)));
  return 1;
}

int LuaToAddress(lua_State* L) {
  CHECK(lua_gettop(L) == 1);
  lua_pushfstring(L, "%p", lua_topointer(L, 1));
  return 1;
}

// Lua 5.1's traceback keeps this many levels at the top and at the bottom.
constexpr int kTracebackHead = 12;
constexpr int kTracebackTail = 10;

// A base class's member as a member of the registered class, which is all
// the binding knows about.
template <class C, class B, class R, class... A>
R (C::*As(R (B::*member)(A...) const))(A...) const {
  return member;
}
template <class C, class B, class R, class... A>
R (C::*As(R (B::*member)(A...)))(A...) {
  return member;
}

void DoGluPerspective(double fovy, double aspect, double z_near, double z_far) {
  if (!HasCurrentContext()) return;
  // A list the script records multiplies the matrix each time it runs.
  GlRunAndRecord([=] { gluPerspective(fovy, aspect, z_near, z_far); });
}
bool WindowInFocus() { return window()->IsInFocus(); }
int GetScreenY() { return gScreenHeight; }
int GetScreenX() { return gScreenWidth; }
std::string GetMidName() { return "Dovrik"; }
void ShowMouseCursor(bool visible) { input()->SetMouseCursorVisible(visible); }
int GetMouseY() { return input()->GetMouseY(); }
int GetMouseX() { return input()->GetMouseX(); }
void TriggerExit() { gExitRequested = true; }

std::string DescribeStackLevel(lua_State* L, lua_Debug* ar) {
  lua_getinfo(L, "Snl", ar);
  std::string text = std::string(ar->short_src) + ":";
  if (ar->currentline > 0) text += std::to_string(ar->currentline) + ":";
  if (*ar->namewhat != '\0') {
    text += std::string(" in function '") + (ar->name ? ar->name : "?") + "'";
  } else if (*ar->what == 'm') {
    text += " in main chunk";
  } else if (*ar->what == 'C' || *ar->what == 't') {
    text += " ?";
  } else {
    text += std::string(" in function <") + ar->short_src + ":" +
            std::to_string(ar->linedefined) + ">";
  }
  return text;
}

// Calls each(level) for the levels of L's stack from first up; of a deep
// stack only the first and the last levels, with gap() between them, as in
// Lua 5.1's traceback.
template <class Each, class Gap>
void WalkTraceback(lua_State* L, int first, Each each, Gap gap) {
  lua_Debug ar;
  int level = first;
  bool is_head = true;
  while (lua_getstack(L, level++, &ar)) {
    if (level > kTracebackHead && is_head) {
      if (!lua_getstack(L, level + kTracebackTail, &ar)) {
        level--;
      } else {
        gap();
        while (lua_getstack(L, level + kTracebackTail, &ar)) level++;
      }
      is_head = false;
      continue;
    }
    each(&ar);
  }
}

// The coroutine that level 0 of `thread` runs: the first argument of
// coroutine.resume, or the upvalue of a function coroutine.wrap made; null
// where level 0 runs none.
lua_State* ResumedThread(lua_State* thread) {
  lua_Debug ar;
  if (!lua_getstack(thread, 0, &ar) || !lua_checkstack(thread, 2)) return nullptr;
  lua_State* found = nullptr;
  if (lua_getlocal(thread, &ar, 1)) {
    found = lua_tothread(thread, -1);
    lua_pop(thread, 1);
  }
  if (!found && lua_getinfo(thread, "f", &ar)) {
    if (lua_iscfunction(thread, -1) && lua_getupvalue(thread, -1, 1)) {
      found = lua_tothread(thread, -1);
      lua_pop(thread, 1);
    }
    lua_pop(thread, 1);
  }
  // One that runs is neither suspended nor dead, and has a level 0.
  if (!found || found == thread || lua_status(found) != 0 || !lua_getstack(found, 0, &ar)) {
    return nullptr;
  }
  return found;
}

// The script line a traceback gives the level of ar, into call; false for a
// level without one (C, or gl's own Lua).
bool ReadScriptLine(lua_State* thread, lua_Debug* ar, ScriptCallAtFault* call) {
  lua_getinfo(thread, "Sl", ar);
  if (ar->currentline <= 0 || lgl::IsGlChunk(ar->source)) return false;
  size_t i = 0;
  for (; i + 1 < sizeof call->source && ar->short_src[i]; ++i) call->source[i] = ar->short_src[i];
  call->source[i] = 0;
  call->line = ar->currentline;
  return true;
}

// "file: in ..." becomes "file:12: in ..." where the message starts with
// "file:12:": LuaJIT keeps no line for the Lua function a coroutine died in,
// and an error the VM raised there names that function's position.
void AddMissingLine(const std::string& message, std::string* entry) {
  const size_t colon = entry->find(": ");
  if (colon == std::string::npos || colon == 0) return;
  const std::string source = entry->substr(0, colon + 1);
  if (message.compare(0, source.size(), source) != 0) return;
  size_t end = source.size();
  while (end < message.size() && isdigit(static_cast<unsigned char>(message[end]))) ++end;
  if (end == source.size() || end == message.size() || message[end] != ':') return;
  entry->insert(colon + 1, message, source.size(), end + 1 - source.size());
}

}  // namespace

std::string get_stack_entry(lua_State* L, int level) {
  lua_Debug ar;
  CHECK(lua_getstack(L, level, &ar));
  return DescribeStackLevel(L, &ar);
}

std::string debugstack_annotated(lua_State* L) {
  std::string text = "stack traceback:";
  WalkTraceback(
      L, 1,
      [&](lua_Debug* ar) {
        text += "\n\t" + DescribeStackLevel(L, ar);
        // A method's self table may name the object it runs on.
        if (lua_getlocal(L, ar, 1)) {
          if (lua_istable(L, -1)) {
            lua_pushstring(L, "__name");
            lua_rawget(L, -2);
            if (lua_isstring(L, -1)) text += std::string(" in frame (") + lua_tostring(L, -1) + ")";
            lua_pop(L, 1);
          }
          lua_pop(L, 1);
        }
      },
      [&] { text += "\n\t..."; });
  return text;
}

std::vector<std::string> ScriptTraceback(lua_State* state, int first_level) {
  std::vector<std::string> lines;
  WalkTraceback(
      state, first_level, [&](lua_Debug* ar) { lines.push_back(DescribeStackLevel(state, ar)); },
      [&] { lines.push_back("..."); });
  return lines;
}

std::vector<std::string> TracebackInMessage(const std::string& message) {
  static const std::string kHead = "stack traceback:\n\t";
  size_t at = message.compare(0, kHead.size(), kHead) == 0 ? 0 : message.find("\n" + kHead);
  if (at == std::string::npos) return {};
  at = message.find('\t', at);
  std::vector<std::string> lines;
  while (at < message.size() && message[at] == '\t') {
    const size_t end = std::min(message.find('\n', at), message.size());
    lines.push_back(message.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  AddMissingLine(message, &lines.front());
  return lines;
}

bool ReadScriptCallAtFault(lua_State* state, ScriptCallAtFault* call) {
  lua_State* thread = state;
  while (lua_State* resumed = ResumedThread(thread)) thread = resumed;
  lua_Debug ar;
  if (!lua_getstack(thread, 0, &ar)) return false;
  // A gl wrapper by its entry, whatever the script calls it; a short road
  // and the engine's functions as the script called them.
  lua_getinfo(thread, "Snf", &ar);
  if (lua_iscfunction(thread, -1)) {
    call->function = lgl::WrapperName(lua_tocfunction(thread, -1));
    call->in_gl = call->function != nullptr;
    if (!call->function) call->function = ar.name;
  } else if (lgl::IsGlChunk(ar.source)) {
    call->function = ar.name;
    call->in_gl = ar.name != nullptr;
  }
  lua_pop(thread, 1);
  for (lua_State* walked : {thread, state}) {
    for (int level = 0; lua_getstack(walked, level, &ar); ++level) {
      if (ReadScriptLine(walked, &ar, call)) return true;
    }
  }
  return false;
}

void ScriptTracebackEntry::Print() const {
  if (std::this_thread::get_id() != thread_) {
    WX_LOG(ORVANE_UNIT, "  script call on another thread");
    return;
  }
  // Where the script runs in a coroutine (as the guide's generic_wrap does),
  // its lines are the coroutine's: the state's own stack holds the resume.
  std::vector<lua_State*> threads = {state_};
  while (lua_State* resumed = ResumedThread(threads.back())) threads.push_back(resumed);
  std::vector<std::string> traceback;
  for (auto thread = threads.rbegin(); thread != threads.rend(); ++thread) {
    for (std::string& line : ScriptTraceback(*thread)) traceback.push_back(std::move(line));
  }
  for (const std::string& line : ScriptTracebackLines(traceback))
    WX_LOG(ORVANE_UNIT, "  %s", line.c_str());
}

std::vector<std::string> ScriptTracebackLines(const std::vector<std::string>& traceback) {
  std::vector<std::string> lines = {"script traceback:"};
  for (const std::string& line : traceback) lines.push_back("  " + line);
  return lines;
}

void DumpLuaStack(lua_State* L) {
  WX_LOG(ORVANE_UNIT, "stackdump");
  int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    switch (lua_type(L, i)) {
      case LUA_TBOOLEAN:
        WX_LOG(ORVANE_UNIT, "%s", lua_toboolean(L, i) ? "true" : "false");
        break;
      case LUA_TNUMBER:
        WX_LOG(ORVANE_UNIT, "%g", lua_tonumber(L, i));
        break;
      case LUA_TSTRING:
        WX_LOG(ORVANE_UNIT, "`%s'", lua_tostring(L, i));
        break;
      default:
        WX_LOG(ORVANE_UNIT, "%s", lua_typename(L, lua_type(L, i)));
        break;
    }
    WX_LOG(ORVANE_UNIT, "  ");
  }
  WX_LOG(ORVANE_UNIT, "\n");
}

void CallLuaLoadfile(lua_State* L, const char* path) {
  const int status = RunProtected(L, [path](lua_State* state) {
    lua_getglobal(state, "core__loadfile");
    lua_pushstring(state, path);
    std::vector<std::string> traceback;
    if (CallProtected(state, 1, 0, &traceback) != 0) FailLuaCall(state, LuaFailure::kStartUp, traceback);
  });
  if (status != 0) FailLuaCall(L, LuaFailure::kStartUp);
}

void RegisterCoreOverrides(lua_State* L) {
  lua_register(L, "print", LuaPrint);
  lua_register(L, "toaddress", LuaToAddress);
  lua_getglobal(L, "os");
  lua_pushcfunction(L, LuaExit);
  lua_setfield(L, -2, "exit");
  lua_pushcfunction(L, LuaExecute);
  lua_setfield(L, -2, "execute");
  lua_pop(L, 1);
}

void RegisterCoreModule(lua_State* L) {
  RegisterScriptErrors();
  using luabind::def;
  // The order is the script interface's own.
  luabind::module(L)[
    def("gluPerspective", &DoGluPerspective),
    def("WindowInFocus", &WindowInFocus),
    def("GetScreenY", &GetScreenY),
    def("GetScreenX", &GetScreenX),
    def("debugstack_annotated", &debugstack_annotated),
    def("get_stack_entry", &get_stack_entry),
    PerfbarSetBinding(),
    def("MakeConfigDirectory", &MakeConfigDirectory),
    def("GetConfigDirectory", &GetConfigDirectory),
    def("GetDesktopDirectory", &GetDesktopDirectory),
    def("GetMidName", &GetMidName),
    def("ScreenshotTo", &ScreenshotTo),
    def("ShowMouseCursor", &ShowMouseCursor),
    def("GetMouseY", &GetMouseY),
    def("GetMouseX", &GetMouseX),
    def("TriggerExit", &TriggerExit),
    def("ControlSound_Core", &ControlSound_Core, luabind::adopt(luabind::result)),
    def("PlaySound_Core", &PlaySound_Core),
    def("WasKeyPressed_Frame", &WasKeyPressed_Frame),
    def("IsKeyDownFrame", &IsKeyDownFrame),
    def("SetNoTexture", &SetNoTexture),
    def("Text_SetColor", &Text_SetColor),
    def("Texture", &Texture, luabind::adopt(luabind::result)),
    luabind::class_<SoundSource>("SourceSource_Make")
      .def("Stop", &SoundSource::Stop),
    luabind::class_<ScriptFancyTextFrame, DontKillMeBro<ScriptFancyTextFrame>>("FancyTextFrame_Make")
      .def(luabind::constructor<const std::string&>())
      .def("GetX", As<ScriptFancyTextFrame>(&WexelFrame::GetX))
      .def("GetY", As<ScriptFancyTextFrame>(&WexelFrame::GetY))
      .def("GetClipX1", As<ScriptFancyTextFrame>(&WexelFrame::GetClipX1))
      .def("GetClipY1", As<ScriptFancyTextFrame>(&WexelFrame::GetClipY1))
      .def("GetClipX2", As<ScriptFancyTextFrame>(&WexelFrame::GetClipX2))
      .def("GetClipY2", As<ScriptFancyTextFrame>(&WexelFrame::GetClipY2))
      .def("SetPosition", As<ScriptFancyTextFrame>(&FancyTextFrame::SetPosition))
      .def("UpdateSize", &ScriptFancyTextFrame::UpdateScriptSize)
      .def("Render", &ScriptFancyTextFrame::Render)
      .def("SetText", As<ScriptFancyTextFrame>(&FancyTextFrame::SetText))
      .def("GetText", As<ScriptFancyTextFrame>(&FancyTextFrame::GetText))
      .def("GetHeight", As<ScriptFancyTextFrame>(&WexelFrame::GetHeight)),
    luabind::class_<ScriptTextFrame, DontKillMeBro<ScriptTextFrame>>("TextFrame_Make")
      .def(luabind::constructor<const std::string&>())
      .def("GetX", As<ScriptTextFrame>(&WexelFrame::GetX))
      .def("GetY", As<ScriptTextFrame>(&WexelFrame::GetY))
      .def("GetClipX1", As<ScriptTextFrame>(&WexelFrame::GetClipX1))
      .def("GetClipY1", As<ScriptTextFrame>(&WexelFrame::GetClipY1))
      .def("GetClipX2", As<ScriptTextFrame>(&WexelFrame::GetClipX2))
      .def("GetClipY2", As<ScriptTextFrame>(&WexelFrame::GetClipY2))
      .def("GetWidth", As<ScriptTextFrame>(&WexelFrame::GetWidth))
      .def("GetHeight", As<ScriptTextFrame>(&WexelFrame::GetHeight))
      .def("SetPosition", As<ScriptTextFrame>(&WexelFrame::SetPosition))
      .def("UpdateSize", &ScriptTextFrame::UpdateScriptSize)
      .def("Render", &ScriptTextFrame::Render)
      .def("SetTextSize", As<ScriptTextFrame>(&TextFrame::SetTextSize))
      .def("SetColor", As<ScriptTextFrame>(&TextFrame::SetColor))
      .def("SetText", As<ScriptTextFrame>(&TextFrame::SetText))
      .def("GetText", As<ScriptTextFrame>(&TextFrame::GetText)),
    PerfbarInitBinding(),
    luabind::class_<WrappedTex>("WrappedTex_Internal")
      .def("GetWidth", &WrappedTex::GetWidth)
      .def("GetHeight", &WrappedTex::GetHeight)
      .def("GetInternalWidth", &WrappedTex::GetInternalWidth)
      .def("GetInternalHeight", &WrappedTex::GetInternalHeight)
      .def("SetTexture", &WrappedTex::SetTexture)
      .def("GetPixel", &WrappedTex::GetPixel)
      .def(luabind::tostring(luabind::const_self))
  ];
}
