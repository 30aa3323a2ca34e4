// The script's OpenGL binding: the global table `gl`.
#pragma once

#include <string>

struct lua_State;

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

}  // namespace lgl
