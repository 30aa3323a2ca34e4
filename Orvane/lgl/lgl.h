// The script's OpenGL binding: the global table `gl`.
#pragma once

struct lua_State;

// Makes the table `gl` in L, leaves it on the stack and returns 1. The enum
// names are added by the first call of the process and serve every state.
int RegisterGl(lua_State* L);
