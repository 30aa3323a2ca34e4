// The engine's spine: program start-up, the frame loop, the one Lua state
// and the calls into the game's script.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Orvane/base/debug.h"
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
// process ends with kLuaPanicStatus, asking the script nothing.
constexpr int kLuaPanicStatus = 4;
int OnLuaPanic(lua_State* state);

// ---- Lua host ----
// A new state with the engine's script interface, wrap.lua run, wrap_init
// called and the last snapshot restored; ends the process on a Lua error.
void InitLua(int argc, char** argv);
// Writes the profiler report if the script runs one, then closes the state.
void CloseLua();
// Asks the script for its snapshot; keeps the old one unless it gives text.
void SnapshotLuaState();
// The state is set up (wrap_init has run) and not closing.
bool IsLuaStateReady();
// Runs name from "data/", else from "Orvane/"; ends the process when both fail.
void RunLuaFile(const std::string& name);

// How a failed call into the script ends the process.
enum class LuaFailure {
  kStartUp,    // no snapshot: the state may not be usable yet
  kFrameLoop,  // "Crash", the message, a last snapshot
  kPerFrame,   // the message, a last snapshot
};

// Pushes a script call's arguments on state's stack; returns their count.
using ScriptArgs = std::function<int(lua_State* state)>;
// Reads a script call's one result, on top of state's stack.
using ScriptResult = std::function<void(lua_State* state)>;
// Calls the script's global `function` through its `generic_wrap`. The
// arguments are pushed and the result read inside the protected call, as any
// allocation may step the collector into a finaliser that fails. A Lua error
// does not return.
void CallScript(const char* function, LuaFailure failure, const ScriptArgs& args = nullptr,
                const ScriptResult& result = nullptr);
// Runs body in a protected call, for work on the state outside a script
// call. Returns lua_cpcall's status; on an error its value is left on top.
int RunProtected(lua_State* state, const std::function<void(lua_State* state)>& body);
// Ends the process for the error value on top of state's stack; the
// traceback, where the error was raised, goes on the debug stack.
[[noreturn]] void FailLuaCall(lua_State* state, LuaFailure failure,
                              const std::vector<std::string>& traceback = {});
// lua_pcall, with the script's traceback on the debug stack for as long as
// the call runs. With `traceback`, a Lua error leaves there the script's
// stack where it was raised (the error value itself is left as it was).
int CallProtected(lua_State* state, int nargs, int nresults,
                  std::vector<std::string>* traceback = nullptr);
// The script's os.exit: closes the state first when asked (unless it is
// closing already), then ends the process with status at once.
[[noreturn]] void ExitFromScript(int status, bool close_state);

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

// Where the window's rendering of the frame tree calls the script's render.
class Layer : public Destroyable<WexelFrame> {
 public:
  void Render() const override;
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
// The lines a failure prints for a script traceback.
std::vector<std::string> ScriptTracebackLines(const std::vector<std::string>& traceback);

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
