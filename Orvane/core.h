// The engine's spine: program start-up, the frame loop, the one Lua state
// and what the script sees of the host; the host itself is in lua_host.h.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Wexel/List.h"
#include "Wexel/frames/WexelFrameBase.h"

struct lua_State;

// The window size EngineMain was given; the script sees these even after the
// user resized the window.
extern int gScreenWidth;
extern int gScreenHeight;
// Set by the script's TriggerExit; the frame loop ends after the iteration.
extern bool gExitRequested;
// Holds the frame-time bars and the current Lua state's Layer.
extern TableauFrame* gRootTableau;
// The current Lua state; null while none exists.
extern lua_State* L;
// What the script handed over at its last snapshot; outlives every state.
extern std::string gLuaSnapshot;

// ---- Entry ----
void EngineMain(const std::string& title, const std::string& font_file, int width, int height,
                int argc, char** argv);
void RecordLogLine(const std::string& line);
[[noreturn]] void OnFatalError(const std::string& message);
// The display went away: the script is asked for its snapshot, as before a
// failure, when its state can be asked.
void OnDisplayLost();
// An error outside every protected call leaves the state unusable: the
// process ends with kLuaPanicStatus, asking the script nothing. On another
// thread than the state's (an FFI callback's), it ends as a failure.
constexpr int kLuaPanicStatus = 4;
// The status of a failure (HardExit's).
constexpr int kFailureStatus = 1;
int OnLuaPanic(lua_State* state);

// A frame that lives in gRootTableau for as long as it exists.
template <class T>
class Destroyable : public T {
 public:
  Destroyable() { id_ = gRootTableau->AddChild(this, 0.5f, 0.5f, 0.5f, 0.5f, 0); }
  ~Destroyable() override { gRootTableau->RemoveChildNoDelete(id_); }

  void Render() const override = 0;

 private:
  ListId id_;
};

// ---- Script functions of the host (not visible to the script) ----
// Logs each value on L's stack.
void DumpLuaStack(lua_State* L);
// Calls the script's core__loadfile(path) directly.
void CallLuaLoadfile(lua_State* L, const char* path);

// print, toaddress and os.exit, straight through the Lua API.
void RegisterCoreOverrides(lua_State* L);
// The engine's global functions and classes, through luabind.
void RegisterCoreModule(lua_State* L);
// Lua 5.1's traceback line for one level: "file:12: in function 'f'".
std::string get_stack_entry(lua_State* L, int level);
std::string debugstack_annotated(lua_State* L);
// The traceback lines of state's stack from first_level on, innermost
// first; the middle of a deep stack is left out ("...") as in Lua's own
// traceback.
std::vector<std::string> ScriptTraceback(lua_State* state, int first_level = 0);
// The traceback a message carries, as debug.traceback and
// debugstack_annotated write it after a line "stack traceback:", innermost
// first; empty when it carries none.
std::vector<std::string> TracebackInMessage(const std::string& message);
// The lines a failure prints for a script traceback.
std::vector<std::string> ScriptTracebackLines(const std::vector<std::string>& traceback);

// The call the script running on state (or a coroutine it resumed) is in,
// and the script line that made it, for the line of a fault in the OpenGL
// driver. Made in the crash handler: it only reads the stacks (the value or
// two it pushes fit in the room a thread stopped in a call has). False
// without a script line.
bool ReadScriptCallAtFault(lua_State* state, ScriptCallAtFault* call);

// While it exists, a failure also logs the traceback of the script running
// on state, so that it names the script line that made the failing call.
class ScriptTracebackEntry : public StackPrinter {
 public:
  explicit ScriptTracebackEntry(lua_State* state) : state_(state) {}
  void Print() const override;

 private:
  lua_State* state_;
  // Another thread that fails must not walk a stack this one is changing.
  std::thread::id thread_ = std::this_thread::get_id();
};
