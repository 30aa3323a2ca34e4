#include "Orvane/script_args.h"

#include <luabind/exception_handler.hpp>

#include <cstring>

#include "Wexel/Base.h"

namespace {

// Property accessors run below luabind's __index and __newindex, so the
// nearest Lua caller is looked for.
void PushScriptError(lua_State* L, const ScriptError& error) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: %s", ar.short_src, ar.currentline, error.what());
      return;
    }
  }
  lua_pushstring(L, error.what());
}

// As Lua prints numbers, with one spelling of NaN.
std::string NumberText(double value) {
  return std::isnan(value) ? "nan" : Format("%.14g", value);
}

}  // namespace

void RegisterScriptErrors() {
  // luabind keeps handlers for the whole process.
  static const bool registered =
      (luabind::register_exception_handler<ScriptError>(&PushScriptError), true);
  (void)registered;
}

std::string ArgumentErrorText(lua_State* L, int index, const std::string& what) {
  lua_Debug ar;
  // A function that the script did not call by name, such as the setter of
  // a property, has no argument list the script wrote.
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "n", &ar) || !ar.name) return what;
  if (strcmp(ar.namewhat, "method") == 0) {
    if (--index == 0) return Format("calling '%s' on bad self (%s)", ar.name, what.c_str());
  }
  return Format("bad argument #%d to '%s' (%s)", index, ar.name, what.c_str());
}

std::string IntegerRangeText(long long low, unsigned long long high, double value) {
  return Format("number from %lld to %llu expected, got %s", low, high,
                NumberText(value).c_str());
}

lua_Integer CheckScriptInteger(lua_State* L, int arg) {
  lua_Integer out;
  if (TruncatesInto(luaL_checknumber(L, arg), &out)) return out;
  {
    const std::string what = IntegerRangeText<lua_Integer>(lua_tonumber(L, arg));
    lua_pushstring(L, what.c_str());
  }
  return luaL_argerror(L, arg, lua_tostring(L, -1));
}
