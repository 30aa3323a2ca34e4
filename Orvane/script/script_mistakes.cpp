#include "Orvane/script/script_mistakes.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include "Orvane/script/script_args.h"

#include <luabind/detail/call.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/format_signature.hpp>
#include <luabind/detail/object_rep.hpp>

#include <strings.h>

#include <cstring>
#include <new>

#include <string>
#include <typeinfo>

#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

struct Callback {
  const char* name;
  const char* when;
};

constexpr Callback kCallbacks[] = {
    {"generic_wrap", "around every call into the script"},
    {"wrap_init", "once the script has loaded"},
    {"de_fuckshit", "after an F12 reload, with what fuckshit returned"},
    {"fuckshit", "before an F12 reload and when the game ends"},
    {"UI_Loop", "every frame"},
    {"gcstep", "every frame"},
    {"render", "every frame, to draw it"},
    {"UI_Key", "for every key event"},
};

const char* WhenCalled(const char* function) {
  for (const Callback& callback : kCallbacks) {
    if (strcmp(callback.name, function) == 0) return callback.when;
  }
  return "";
}

// A global whose name differs from `name` in letter case only: the usual
// misspelling.
std::string SameButForCase(lua_State* L, const char* name) {
  std::string found;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    lua_pop(L, 1);
    if (found.empty() && lua_type(L, -1) == LUA_TSTRING) {
      const char* key = lua_tostring(L, -1);
      if (strcasecmp(key, name) == 0 && strcmp(key, name) != 0) found = key;
    }
  }
  return found;
}

struct LuaType {
  const std::type_info& type;
  const char* name;
};

// The parameter types luabind converts from a Lua value of a type of its
// own; any other is an object of a bound class.
const LuaType kLuaTypes[] = {
    {typeid(bool), "boolean"},
    {typeid(float), "number"},
    {typeid(double), "number"},
    {typeid(long double), "number"},
    {typeid(char), "number"},
    {typeid(signed char), "number"},
    {typeid(unsigned char), "number"},
    {typeid(short), "number"},
    {typeid(unsigned short), "number"},
    {typeid(int), "number"},
    {typeid(unsigned int), "number"},
    {typeid(long), "number"},
    {typeid(unsigned long), "number"},
    {typeid(long long), "number"},
    {typeid(unsigned long long), "number"},
    {typeid(std::string), "string"},
    {typeid(luabind::object), "any value"},
    {typeid(luabind::argument), "any value"},
};

// What the refused parameter takes, in the script's terms: a Lua type, or
// the class of an object ("or nil" where a pointer takes nil too).
std::string Wanted(lua_State* L, const luabind::detail::invoke_context& ctx) {
  if (ctx.refused_enumeration) return "number";
  if (ctx.refused_pointer && ctx.refused_type == typeid(char)) return "string";
  for (const LuaType& known : kLuaTypes) {
    if (ctx.refused_type == known.type) return known.name;
  }
  const std::string cls = luabind::detail::get_class_name(L, ctx.refused_type);
  return ctx.refused_pointer ? cls + " or nil" : cls;
}

// What the script gave: the class of an object of a bound class (one that
// only functions taking it unchanged take is read-only), else the Lua type.
std::string Given(lua_State* L, int index) {
  if (const luabind::detail::object_rep* object = luabind::detail::get_instance(L, index)) {
    if (const char* name = object->crep()->name()) {
      return object->is_const() ? std::string("read-only ") + name : name;
    }
  }
  return luaL_typename(L, index);
}

// The class whose call runs this constructor, when the script called the
// class itself (not its __init): luabind's call of a class runs __init below
// it, through our guard and such, all C.
const luabind::detail::class_rep* CalledClass(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sf", &ar)) return nullptr;
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (strcmp(ar.what, "C") != 0) return nullptr;
    if (function == &luabind::detail::class_rep::constructor_dispatcher) {
      // The new object, first: of the class called, or of one derived from it.
      const luabind::detail::object_rep* self = luabind::detail::get_instance(L, 1);
      return self ? self->crep() : nullptr;
    }
  }
  return nullptr;
}

bool HoldsClass(lua_State* L, int table, const char* name,
                const luabind::detail::class_rep* cls) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const bool held = lua_type(L, -1) == LUA_TUSERDATA && lua_touserdata(L, -1) == cls;
  lua_pop(L, 1);
  return held;
}

// The name the script reaches a class by: its global ("TextFrame_Make"), or
// its field in a module table ("b2.Vec2"); else the class's own name.
std::string ScriptClassName(lua_State* L, const luabind::detail::class_rep* cls) {
  const char* name = cls->name() ? cls->name() : "?";
  if (!lua_checkstack(L, 4) || HoldsClass(L, LUA_GLOBALSINDEX, name, cls)) return name;
  std::string found = name;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE &&
        HoldsClass(L, lua_gettop(L), name, cls)) {
      found = std::string(lua_tostring(L, -2)) + "." + name;
      lua_pop(L, 2);
      break;
    }
    lua_pop(L, 1);
  }
  return found;
}

bool IsMethodCall(lua_State* L) {
  lua_Debug called;
  return lua_getstack(L, 0, &called) && lua_getinfo(L, "n", &called) && called.namewhat &&
         strcmp(called.namewhat, "method") == 0;
}

std::string RefusedCallText(lua_State* L, const luabind::detail::function_object* overloads,
                            const luabind::detail::invoke_context& ctx) {
  // A class's call runs its constructor with the new object first, where the
  // script wrote nothing: the class is what the script called. A script that
  // calls __init itself wrote the object.
  const luabind::detail::class_rep* called =
      overloads->name == "__init" ? CalledClass(L) : nullptr;
  const std::string name = called                  ? ScriptClassName(L, called)
                           : overloads->name.empty() ? "?"
                                                     : overloads->name;
  if (!ctx.refused_by) {
    const int self = called || IsMethodCall(L);
    std::string counts;
    for (int count = 0; count < 32; ++count) {
      if (ctx.arities & (1u << count)) {
        counts += (counts.empty() ? "" : " or ") + std::to_string(count - self);
      }
    }
    return Format("'%s' takes %s argument(s), not %d", name.c_str(), counts.c_str(),
                  lua_gettop(L) - self);
  }
  const std::string what =
      Wanted(L, ctx) + " expected, got " + Given(L, ctx.refused_index);
  if (called) {
    return Format("bad argument #%d to '%s' (%s)", ctx.refused_index - 1, name.c_str(),
                  what.c_str());
  }
  return ArgumentErrorText(L, ctx.refused_index, what, name.c_str());
}

// luabind's own list, as its error has it: scripts look for its first line.
// A setter has no name of its own: the property's stands for it.
void PushCandidates(lua_State* L, const luabind::detail::function_object* overloads) {
  const char* property = NamedSetterProperty(L);
  const char* name = property           ? property
                     : overloads->name.empty() ? "<unknown>"
                                               : overloads->name.c_str();
  lua_pushliteral(L, "No matching overload found, candidates:");
  for (const luabind::detail::function_object* f = overloads; f; f = f->next) {
    lua_pushliteral(L, "\n");
    f->format_signature(L, name);
    lua_concat(L, 3);
  }
}

// Raised where the call failed, so that whatever the script wraps its
// calls in passes the whole text on: the candidates, then the script's line
// and the refused argument.
bool PushRefusedCall(lua_State* L, const luabind::detail::function_object* overloads,
                     const luabind::detail::invoke_context& ctx) {
  if (!lua_checkstack(L, 4)) return false;
  std::string described;
  try {
    described = "\n" + ScriptLine(L) + RefusedCallText(L, overloads, ctx);
  } catch (const std::bad_alloc&) {
    return false;  // luabind's own list then
  }
  PushCandidates(L, overloads);
  lua_pushlstring(L, described.data(), described.size());
  lua_concat(L, 2);
  return true;
}

}  // namespace

void RegisterRefusedCallMessages() {
  luabind::detail::set_no_match_formatter(&PushRefusedCall);
}

void LogMissingScriptFunction(lua_State* L, const char* function) {
  if (!lua_checkstack(L, 3)) return;
  for (const char* name : {"generic_wrap", function}) {
    // Raw: a script's guard against undefined globals must not raise here.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TFUNCTION) continue;
    std::string hint;
    const std::string other = SameButForCase(L, name);
    if (!other.empty()) hint = "; the script has " + other + ", and names differ in letter case";
    WX_LOG(ORVANE_UNIT, "The script's global %s is %s, not a function: dovrik calls it %s%s", name,
           lua_typename(L, type), WhenCalled(name), hint.c_str());
    return;
  }
}

namespace {

OpenGlLeftOpenCheck& LeftOpenCheck() {
  static OpenGlLeftOpenCheck check = nullptr;
  return check;
}

}  // namespace

void SetOpenGlLeftOpenCheck(OpenGlLeftOpenCheck check) { LeftOpenCheck() = check; }

void LogBeginLeftOpen(const char* what, const char* effect) {
  if (!LeftOpenCheck()) return;
  const std::string line = LeftOpenCheck()(what, effect);
  if (!line.empty()) WX_LOG(ORVANE_UNIT, "%s", line.c_str());
}
