// The script's OpenGL binding: the global table `gl`.
#pragma once

#include <lua.hpp>

#include <string>

// Makes the table `gl` in L, leaves it on the stack and returns 1. The enum
// names are added by the first call of the process and serve every state.
int RegisterGl(lua_State* L);

namespace lgl {

// The host's check, as it draws after the script, of what the script left
// open in OpenGL: once a process, where OpenGL is inside a Begin the script
// entered and has not ended, the log's line that `what` happened inside it
// ("render returned", "A text frame was drawn"), where the script entered
// it, and what that costs (`effect`). Empty otherwise.
std::string LeftOpenLine(const char* what, const char* effect);
// The same, once a process, for a list the script opened and has not ended
// where `what` happened ("render returned"): the list, the gl.NewList that
// opened it, and what that costs. Empty otherwise.
std::string ListLeftOpenLine(const char* what);

// For a report made in a signal handler (neither locks nor allocates): the
// name in gl of the wrapper whose entry is f ("PolygonMode"), null for any
// other function; and whether a Lua function of this chunk (lua_Debug's
// source) is gl's own, a short road to some wrappers' entry points.
const char* WrapperName(lua_CFunction f);
bool IsGlChunk(const char* source);

}  // namespace lgl
