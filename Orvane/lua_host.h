// The Lua host: the one state's life, and every call into the game's script.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Orvane/core.h"

struct lua_State;

// A new state with the engine's script interface, wrap.lua run, wrap_init
// called and the last snapshot restored; ends the process on a Lua error.
void InitLua(int argc, char** argv);
// Writes the profiler report if the script runs one, then closes the state.
void CloseLua();
// Asks the script for its snapshot; keeps the old one unless it gives text.
void SnapshotLuaState();
// The same as the process ends for a reason of its own (the display gone): an
// error of the script's is logged and ends only the snapshot.
void SnapshotLuaStateBeforeTheEnd();
// The state is set up (wrap_init has run) and not closing.
bool IsLuaStateReady();
// From the start of CloseLua until the state is gone: its finalisers run.
bool IsLuaStateClosing();
// The calling thread is the one that made the state, which runs the script.
bool IsOnLuaThread();

// Stopping the script on a signal (CatchEndSignals). In the signal handler:
// while Lua code runs, the script raises the error "FILE:LINE: interrupted
// by SIGNAL" at its next instruction (also in a finaliser, also in compiled
// code), logged once with its traceback, and again at each instruction
// until the engine's call returns. While none runs, nothing happens here.
void StopRunningScript();
// The stop has raised its error in the call under way.
bool IsStopRaised();
// After a call into the state (status as RunProtected gives it): whether a
// stop ended it. If so the script's own hook is back and the error value,
// if any, is popped; the caller goes on as if the call had returned.
bool TakeStop(lua_State* state, int status);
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

// Where the window's rendering of the frame tree calls the script's render.
class Layer : public Destroyable<WexelFrame> {
 public:
  void Render() const override;
};
