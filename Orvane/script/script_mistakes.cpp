#include "Orvane/script/script_mistakes.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

#include <strings.h>

#include <cstring>
#include <new>

#include <string>
#include <vector>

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

constexpr char kNoOverload[] = "No matching overload found, candidates:\n";

// One parameter of a signature as luabind prints it ("bool", "custom
// [float]", "std::string const&", "World&") as the Lua type it takes: the
// empty string for any value, "userdata" for an object.
std::string LuaTypeOf(const std::string& parameter) {
  if (parameter == "bool") return "boolean";
  if (parameter.find("std::string") != std::string::npos ||
      parameter.find("char const*") != std::string::npos) {
    return "string";
  }
  if (parameter.find("luabind::") != std::string::npos) return "";
  static const char* const kNumbers[] = {"float", "double", "int", "long", "short", "unsigned"};
  for (const char* number : kNumbers) {
    if (parameter.find(number) != std::string::npos) return "number";
  }
  return "userdata";
}

// What the script should have given, in its own terms: a Lua type, or the
// class of an object.
std::string ClassOf(const std::string& parameter) {
  return parameter.substr(0, parameter.find_first_of(" &*"));
}

std::string Wanted(const std::string& parameter) {
  const std::string type = LuaTypeOf(parameter);
  if (type != "userdata") return type.empty() ? "any value" : type;
  return parameter.back() == '*' ? ClassOf(parameter) + " or nil" : ClassOf(parameter);
}

struct Signature {
  std::string text;
  std::vector<std::string> parameters;
};

// "void Step(World&,custom [double])" -> its parameters; commas inside <>
// or [] belong to one parameter.
Signature Parse(const std::string& text) {
  Signature signature{text, {}};
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) return signature;
  int depth = 0;
  std::string current;
  for (size_t i = open + 1; i < close; ++i) {
    const char c = text[i];
    depth += (c == '<' || c == '[') - (c == '>' || c == ']');
    if (c == ',' && depth == 0) {
      signature.parameters.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  signature.parameters.push_back(current);
  return signature;
}

// An argument as the script gave it: its Lua type, and for an object of a
// bound class that class.
struct Argument {
  std::string type;
  const luabind::detail::class_rep* cls = nullptr;

  std::string Text() const { return cls ? cls->name() : type; }
};

bool IsOrDerivesFrom(const luabind::detail::class_rep* cls, const std::string& name) {
  if (name == cls->name()) return true;
  for (const luabind::detail::class_rep* base : cls->bases()) {
    if (IsOrDerivesFrom(base, name)) return true;
  }
  return false;
}

bool Takes(const std::string& parameter, const Argument& argument) {
  const std::string wanted = LuaTypeOf(parameter);
  if (wanted.empty()) return true;
  if (wanted != "userdata") return wanted == argument.type;
  if (argument.type == "nil") return !parameter.empty() && parameter.back() == '*';
  return argument.cls && IsOrDerivesFrom(argument.cls, ClassOf(parameter));
}

// The first argument (from 0) that a signature does not take, or -1.
int FirstMismatch(const Signature& signature, const std::vector<Argument>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!Takes(signature.parameters[i], arguments[i])) return int(i);
  }
  return -1;
}

std::string Describe(lua_State* L, const std::string& message) {
  lua_Debug called, caller;
  if (!lua_getstack(L, 1, &called) || !lua_getinfo(L, "n", &called)) return "";
  std::vector<Argument> arguments;
  for (int i = 1;; ++i) {
    if (!lua_checkstack(L, 1)) return "";
    if (!lua_getlocal(L, &called, i)) break;
    Argument argument{luaL_typename(L, -1)};
    if (const luabind::detail::object_rep* object = luabind::detail::get_instance(L, -1)) {
      argument.cls = object->crep();
    }
    arguments.push_back(argument);
    lua_pop(L, 1);
  }
  std::vector<Signature> signatures;
  for (size_t start = sizeof kNoOverload - 1; start < message.size();) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    signatures.push_back(Parse(message.substr(start, end - start)));
    start = end + 1;
  }
  // The script's line: the first Lua function up the stack.
  std::string where;
  for (int level = 2; lua_getstack(L, level, &caller); ++level) {
    if (lua_getinfo(L, "Sl", &caller) && caller.currentline > 0) {
      where = std::string(caller.short_src) + ":" + std::to_string(caller.currentline) + ": ";
      break;
    }
  }
  // The object comes first, where the script wrote it before the ":" or
  // the class; the script counts its arguments after it.
  const bool constructor = !signatures.empty() && !signatures[0].parameters.empty() &&
                           signatures[0].parameters[0].find("luabind::argument") == 0;
  const bool method = constructor || (called.namewhat && strcmp(called.namewhat, "method") == 0);
  const std::string name = constructor ? "__init" : called.name ? called.name : "?";
  const Signature* best = nullptr;
  int best_at = -1;
  for (const Signature& signature : signatures) {
    if (signature.parameters.size() != arguments.size()) continue;
    const int at = FirstMismatch(signature, arguments);
    if (at >= best_at) best = &signature, best_at = at;
  }
  if (!best) {
    std::string counts;
    for (const Signature& signature : signatures) {
      const size_t count = signature.parameters.size() - method;
      counts += (counts.empty() ? "" : " or ") + std::to_string(count);
    }
    return where + Format("'%s' takes %s argument(s), not %d", name.c_str(), counts.c_str(),
                          int(arguments.size()) - method);
  }
  if (best_at < 0) {
    return where + Format("'%s' takes none of these arguments as they are: %s", name.c_str(),
                          best->text.c_str());
  }
  const std::string wanted = Wanted(best->parameters[best_at]);
  if (method && best_at == 0) {
    return where + Format("calling '%s' on bad self (%s expected, got %s)", name.c_str(),
                          wanted.c_str(), arguments[0].Text().c_str());
  }
  return where + Format("bad argument #%d to '%s' (%s expected, got %s)", best_at + 1 - method,
                        name.c_str(), wanted.c_str(), arguments[best_at].Text().c_str());
}

}  // namespace

void LogOverloadMismatch(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  if (!text || strncmp(text, kNoOverload, sizeof kNoOverload - 1) != 0) return;
  try {
    const std::string description = Describe(L, text);
    if (!description.empty()) WX_LOG(ORVANE_UNIT, "%s", description.c_str());
  } catch (const std::bad_alloc&) {
    // The error itself matters more.
  }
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
