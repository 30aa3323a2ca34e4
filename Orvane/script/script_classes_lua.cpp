#include "Orvane/script/script_classes_lua.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "Orvane/script/script_args.h"
#include "Orvane/script/script_frames.h"

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/garbage_collector.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/inheritance.hpp>
#include <luabind/detail/object_rep.hpp>

namespace {

using luabind::detail::class_rep;
using luabind::detail::object_rep;

// A Lua class derived from a bound one constructs its C++ part through the
// base's __init, so the base may be anywhere up the chain.
bool IsOrDerivesFrom(const class_rep* cls, const class_rep* base) {
  if (cls == base) return true;
  for (const class_rep* b : cls->bases())
    if (IsOrDerivesFrom(b, base)) return true;
  return false;
}

bool IsConstructed(const object_rep* self, const class_rep* cls) {
  // (null, -1) means no holder at all; a holder, even an empty one, means
  // some constructor has run.
  const std::pair<void*, int> held =
      self->get_instance(luabind::detail::allocate_class_id(cls->type()));
  return held.first || held.second != -1;
}

// The state (the thread) whose constructor call runs now, for
// ScriptConstructorLine; a constructor may construct others.
lua_State* gConstructing = nullptr;

class ConstructorCall {
 public:
  explicit ConstructorCall(lua_State* state) : outer_(gConstructing) { gConstructing = state; }
  ~ConstructorCall() { gConstructing = outer_; }
  ConstructorCall(const ConstructorCall&) = delete;
  ConstructorCall& operator=(const ConstructorCall&) = delete;

 private:
  lua_State* outer_;
};

// Upvalues: the class's own __init, the class.
int GuardedInit(lua_State* L) {
  // The class may be gone: a finaliser can run after the close destroyed it.
  if (luabind::torn_down(L)) return luabind::refuse_torn_down(L);
  const auto* cls = static_cast<const class_rep*>(lua_touserdata(L, lua_upvalueindex(2)));
  // luabind's constructors take any value as the object and write into it.
  const object_rep* self = luabind::detail::get_instance(L, 1);
  if (!self || !IsOrDerivesFrom(self->crep(), cls))
    return luaL_error(L, "%s.__init: the first argument is not a new %s object", cls->name(),
                      cls->name());
  if (IsConstructed(self, cls))
    return luaL_error(L, "%s.__init: the object is already constructed", cls->name());
  const size_t held = ScriptHeldBytes(cls->name(), L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  {
    const ConstructorCall call(L);
    lua_call(L, lua_gettop(L) - 1, 0);
  }
  // Here, not in the constructor: a finaliser that fails in this step is a
  // Lua error with its message, where luabind would catch it as an unknown
  // C++ exception.
  // A stopped collector stays stopped, as while the state closes.
  if (held > 0 && lua_gc(L, LUA_GCISRUNNING, 0)) {
    lua_gc(L, LUA_GCSTEP, static_cast<int>((held + 1023) / 1024));
  }
  return 0;
}

// The constructors sit in both member tables of a class: the class's call
// and its instances read one, `Class.__init` reads the other.
void GuardInitIn(lua_State* L, const class_rep* cls) {
  lua_pushliteral(L, "__init");
  lua_rawget(L, -2);
  if (lua_isnil(L, -1) || lua_tocfunction(L, -1) == GuardedInit) {
    lua_pop(L, 1);
    return;
  }
  lua_pushlightuserdata(L, const_cast<class_rep*>(cls));
  lua_pushcclosure(L, GuardedInit, 2);
  lua_pushliteral(L, "__init");
  lua_insert(L, -2);
  lua_rawset(L, -3);
}

// The properties in the member table on top of L's stack: luabind keeps
// each as a property_tag closure whose second upvalue is the setter.
void NameSettersIn(lua_State* L) {
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_tocfunction(L, -1) == &luabind::detail::property_tag && lua_type(L, -2) == LUA_TSTRING &&
        lua_getupvalue(L, -1, 2)) {
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);  // read only
      } else {
        NamedSetter(L, lua_tostring(L, -3));
        lua_setupvalue(L, -2, 2);
      }
    }
    lua_pop(L, 1);
  }
}

}  // namespace

void NamePropertySetters(lua_State* L) {
  for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
    entry.second->get_table(L);
    NameSettersIn(L);
    lua_pop(L, 1);
    entry.second->get_default_table(L);
    NameSettersIn(L);
    lua_pop(L, 1);
  }
}

void GuardScriptConstructors(lua_State* L) {
  for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
    const class_rep* cls = entry.second;
    cls->get_table(L);
    GuardInitIn(L, cls);
    lua_pop(L, 1);
    cls->get_default_table(L);
    GuardInitIn(L, cls);
    lua_pop(L, 1);
  }
}

std::string ScriptConstructorLine() {
  if (!gConstructing) return "";
  std::string line = ScriptLine(gConstructing);
  // "file:12: " as errors begin
  if (line.size() >= 2) line.resize(line.size() - 2);
  return line;
}
