// The short road of the immediate-mode calls. A loop LuaJIT compiles cannot
// call a Lua C function: it leaves its compiled code for each and comes
// back, which costs more than the call's checks. So End, Vertex, TexCoord,
// Color and Normal are Lua functions in front of their wrappers: given
// plain numbers (or none, for End) in a count the call takes,
// they call an entry of ours through LuaJIT's FFI, which compiled code calls
// directly. The entry makes the OpenGL call where gl's checks ask nothing
// more than the types (no list is being recorded; for a vertex, OpenGL is inside
// a Begin that runs), else declines. Every other call, and every declined
// one, goes on to the wrapper, which checks, calls OpenGL and raises its
// messages as ever.
#pragma once

struct lua_State;

namespace lgl {

// Puts the short roads in front of the wrappers in the gl table on the top
// of L's stack. Without LuaJIT's FFI in L the wrappers stay as they are.
void AddShortRoads(lua_State* L);

}  // namespace lgl
