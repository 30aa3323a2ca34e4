// Messages that name an author's mistake: in the error itself, or logged
// before the engine's own report of what it led to.
#pragma once

#include <string>

struct lua_State;

// After a failed call of the script's global `function` through
// generic_wrap: when either of the two is no function, says which, when the
// engine calls it, and a global that differs from it only in letter case.
void LogMissingScriptFunction(lua_State* L, const char* function);

// Makes a call of a bound function that no overload takes raise luabind's
// "No matching overload found, candidates:" and its list of signatures,
// followed on a line of its own by Lua's own argument error where it failed:
// "file:12: bad argument #1 to 'ShowMouseCursor' (boolean expected, got
// number)", or "file:12: 'GetScreenX' takes 0 argument(s), not 1".
// Process-wide; once is enough, more do no harm.
void RegisterRefusedCallMessages();

// The gl binding's check of what the script left open in OpenGL as the
// engine draws after it: the log's line that `what` happened ("render
// returned", "A text frame was drawn") inside what is open, and what that
// costs (`effect`); empty where nothing is worth a line. Set by the host as
// it registers the binding; the script layer knows no binding.
using OpenGlLeftOpenCheck = std::string (*)(const char* what, const char* effect);
void SetOpenGlLeftOpenCheck(OpenGlLeftOpenCheck check);

// Logs what that check finds, where one is set. Changes nothing else.
void LogBeginLeftOpen(const char* what, const char* effect);
