// Log lines that name an author's mistake before the engine's own report of
// what it led to.
#pragma once

struct lua_State;

// After a failed call of the script's global `function` through
// generic_wrap: when either of the two is no function, says which, when the
// engine calls it, and a global that differs from it only in letter case.
void LogMissingScriptFunction(lua_State* L, const char* function);

// In an error handler, at the point a bound function raised luabind's "No
// matching overload found": logs which argument fits none of its forms, and
// the script's line that made the call. Does nothing for other errors.
void LogOverloadMismatch(lua_State* L);
