#include "Orvane/script/script_args.h"

#include <luabind/exception_handler.hpp>

#include <cstring>

#include "Orvane/script/script_mistakes.h"
#include "Wexel/Base.h"

std::string ScriptLine(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) return Format("%s:%d: ", ar.short_src, ar.currentline);
  }
  return "";
}

namespace {

void PushScriptError(lua_State* L, const ScriptError& error) {
  lua_pushstring(L, (ScriptLine(L) + error.what()).c_str());
}

// Upvalues: the setter, the property's name.
int CallNamedSetter(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (lua_pcall(L, lua_gettop(L) - 1, 0, 0) == 0) return 0;
  // luabind's ambiguity error names no function, for a setter has none. A
  // value no overload takes is named where it is refused (RegisterScriptErrors).
  const char* text = lua_tostring(L, -1);
  if (text && strncmp(text, "Ambiguous", 9) == 0) {
    const std::string property = lua_tostring(L, lua_upvalueindex(2));
    std::string what = text;
    for (size_t at = what.find("<unknown>"); at != std::string::npos;
         at = what.find("<unknown>", at + property.size())) {
      what.replace(at, 9, property);
    }
    lua_pushstring(L, (ScriptLine(L) + "bad value for property '" + property + "' (" + what + ")").c_str());
  }
  return lua_error(L);
}

}  // namespace

const char* NamedSetterProperty(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "f", &ar)) return nullptr;
  const bool named = lua_tocfunction(L, -1) == CallNamedSetter;
  const char* property = nullptr;
  if (named && lua_getupvalue(L, -1, 2)) {
    property = lua_tostring(L, -1);  // the closure keeps the string alive
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return property;
}

std::string NumberText(double value, int digits) {
  return std::isnan(value) ? "nan" : Format("%.*g", digits, value);
}

void RegisterScriptErrors() {
  // luabind keeps handlers for the whole process.
  static const bool registered =
      (luabind::register_exception_handler<ScriptError>(&PushScriptError),
       RegisterRefusedCallMessages(), true);
  (void)registered;
}

std::string ArgumentErrorText(lua_State* L, int index, const std::string& what,
                              const char* unnamed) {
  lua_Debug ar;
  // A function that the script did not call by name, such as the setter of
  // a property, has no argument list the script wrote.
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "n", &ar) || !ar.name) {
    if (const char* property = NamedSetterProperty(L))
      return Format("bad value for property '%s' (%s)", property, what.c_str());
    if (unnamed) return Format("bad argument #%d to '%s' (%s)", index, unnamed, what.c_str());
    return what;
  }
  if (strcmp(ar.namewhat, "method") == 0) {
    if (--index == 0) return Format("calling '%s' on bad self (%s)", ar.name, what.c_str());
  }
  return Format("bad argument #%d to '%s' (%s)", index, ar.name, what.c_str());
}

std::string IntegerRangeText(long long low, unsigned long long high, double value) {
  return Format("number from %lld to %llu expected, got %s", low, high,
                NumberText(value).c_str());
}

int RefuseScriptInteger(lua_State* L, int arg, long long low, unsigned long long high,
                        double value) {
  {
    const std::string what = IntegerRangeText(low, high, value);
    lua_pushstring(L, what.c_str());
  }
  return luaL_argerror(L, arg, lua_tostring(L, -1));
}

void NamedSetter(lua_State* L, const char* property) {
  if (lua_tocfunction(L, -1) == CallNamedSetter) return;
  lua_pushstring(L, property);
  lua_pushcclosure(L, CallNamedSetter, 2);
}
