// What every class that the engine binds for scripts shares.
#pragma once

#include <string>

struct lua_State;

// Lets a class's __init run only on an object of that class that nothing has
// constructed yet: a second construction would overwrite the first object's
// holder and leak it. Call once all classes are registered.
void GuardScriptConstructors(lua_State* L);
// Has each property setter of the bound classes name its property and the
// script's line when it refuses a value (NamedSetter). Call once all
// classes are registered.
void NamePropertySetters(lua_State* L);

// Where the script called the constructor that runs now, as "file:12", for
// an object that names its maker later; empty outside a constructor the
// script called, or where no line of the script is known.
std::string ScriptConstructorLine();
