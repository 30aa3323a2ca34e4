// What every class that the engine binds for scripts shares.
#pragma once

struct lua_State;

// Lets a class's __init run only on an object of that class that nothing has
// constructed yet: a second construction would overwrite the first object's
// holder and leak it. Call once all classes are registered.
void GuardScriptConstructors(lua_State* L);
