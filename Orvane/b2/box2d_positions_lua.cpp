// Reads of body positions without a call into C++.
//
// A game reads every body's position, and its coordinates, every step, and
// luabind answers each member read with one or two Lua calls into C++,
// several times the cost of the read. So the module gives these objects
// metatables of their own, copies of luabind's (luabind knows its objects by
// a tag in their metatable, which the copies keep):
// - A body's object keeps its position view in its own member table (where
//   luabind keeps a script's own fields, and looks first), from the first
//   read on; its metatable reads that table directly. A member the table
//   lacks is looked up in the class as luabind would, and assignments to
//   class properties pass the table by and reach the property.
// - A position view reads x and y straight from the body's memory through
//   LuaJIT's FFI, which the JIT compiles to a load.
// When the body goes, its object loses the kept view, and the view gets
// luabind's own metatable back: every read reaches the checked getters
// again, which fail "body", and nothing reads the freed memory.
//
// While the state closes, the close finalises the view, the body's world
// and the script's savers in whatever order their objects came, and a
// saver may still read a view it kept. Once the view's own finaliser has
// run (luabind's object is gone), its x and y still read the body while it
// lives; once the body is gone, every read is a Lua error, which ends only
// the finaliser that made it, where a failed check would end the game.
#include <lua.hpp>
#include <luabind/detail/garbage_collector.hpp>
#include <luabind/luabind.hpp>

#include <cstring>

#include "Orvane/b2/box2d.h"
#include "Orvane/lua_host.h"
#include "Orvane/script/collector_hold.h"
#include "Orvane/script/script_args.h"

namespace {

// Keys of the values the module keeps in a Lua state's registry and in own
// member tables; light userdata, which no script can make.
constexpr char kLuabindMetatableKey = 0;  // luabind's object metatable
constexpr char kGuardedMetatableKey = 0;  // luabind's metatable, guarded
constexpr char kReaderFactoryKey = 0;  // makes a view's __index (below)
constexpr char kOwnTableMetatablesKey = 0;  // per class table: its own tables' metatable
constexpr char kClassKey = 0;  // in an own tables' metatable: the class table
constexpr char kObjectKey = 0;  // in an own table: its object
constexpr char kPositionNameKey = 0;  // the string "position"
constexpr char kFinaliseViewKey = 0;  // a position view's __gc (FinaliseView)
constexpr char kGoneViewMetatableKey = 0;  // a view whose body is gone, while the state closes
constexpr char kFinalisedViewKey = 0;  // in a finalised view's metatable

void PushKey(lua_State* L, const char& key) { lua_pushlightuserdata(L, const_cast<char*>(&key)); }

// The object of class T that the first argument holds; a Lua error when it
// holds none.
template <class T>
T* Self(lua_State* L, const char* class_name) {
  if (luabind::detail::object_rep* object = luabind::detail::get_instance(L, 1)) {
    std::pair<void*, int> instance =
        object->get_instance(luabind::detail::registered_class<T>::id);
    if (instance.second >= 0 && instance.first) return static_cast<T*>(instance.first);
  }
  luaL_error(L, "b2.%s expected", class_name);
  return nullptr;
}

// Pushes a shallow copy of the table at that index.
void PushCopy(lua_State* L, int table) {
  lua_newtable(L);
  for (lua_pushnil(L); lua_next(L, table);) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
}

// Pushes the class table behind the own member table at that index: its
// metatable as luabind makes it, or the class table that the module's
// metatable names. False, nothing pushed, for a class table itself.
bool PushClassTable(lua_State* L, int own) {
  if (!lua_getmetatable(L, own)) return false;
  PushKey(L, kClassKey);
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    lua_remove(L, -2);
  } else {
    lua_pop(L, 1);
  }
  return true;
}

// __index of the module's own tables, for members they lack: the class's
// member, or for a property what its getter gives for the table's object.
// Upvalue 1: the class table.
int ReadClassMember(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_tocfunction(L, -1) == &luabind::detail::property_tag) {
    lua_getupvalue(L, -1, 1);
    PushKey(L, kObjectKey);
    lua_rawget(L, 1);
    lua_call(L, 1, 1);
  }
  return 1;
}

// __newindex of the module's objects; upvalue 1 is luabind's.
int GuardedNewIndex(lua_State* L) {
  lua_getfenv(L, 1);
  if (PushClassTable(L, lua_gettop(L))) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) == &luabind::detail::property_tag) {
      lua_getupvalue(L, -1, 2);
      if (lua_isnil(L, -1)) return luaL_error(L, "property '%s' is read only", lua_tostring(L, 2));
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return 0;
    }
  }
  lua_settop(L, 3);
  return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Pushes the value kept in the registry under that key; false (and nil
// pushed) when there is none yet.
bool PushKept(lua_State* L, const char& key) {
  PushKey(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  return !lua_isnil(L, -1);
}

// Keeps the value on top of the stack under that key, leaving it there.
void KeepTop(lua_State* L, const char& key) {
  PushKey(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes luabind's object metatable, kept from the luabind object at that
// index the first time, before the module gives any object another one.
void PushLuabindMetatable(lua_State* L, int object) {
  if (PushKept(L, kLuabindMetatableKey)) return;
  lua_pop(L, 1);
  lua_getmetatable(L, object);
  KeepTop(L, kLuabindMetatableKey);
}

// Pushes luabind's object metatable with the guarded __newindex.
void PushGuardedMetatable(lua_State* L, int object) {
  if (PushKept(L, kGuardedMetatableKey)) return;
  lua_pop(L, 1);
  PushLuabindMetatable(L, object);
  PushCopy(L, lua_gettop(L));
  lua_getfield(L, -2, "__newindex");
  lua_pushcclosure(L, &GuardedNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_remove(L, -2);
  KeepTop(L, kGuardedMetatableKey);
}

// Called with ffi.cast and luabind's __index; returns a function that makes
// the __index of a position view from the address of the position. Its
// upvalue `others` answers the other members.
constexpr char kReaderFactory[] =
    "local cast, luabind_index = ...\n"
    "return function(address)\n"
    "  local p = cast('const float *', address)\n"
    "  local others = luabind_index\n"
    "  return function(view, key)\n"
    "    if key == 'x' then return p[0] end\n"
    "    if key == 'y' then return p[1] end\n"
    "    return others(view, key)\n"
    "  end\n"
    "end\n";

// Gives the position view at that index (absolute) a metatable that reads
// its coordinates from `position`; without the FFI it keeps luabind's.
void ReadFromMemory(lua_State* L, int view, const b2Vec2& position) {
  if (!PushKept(L, kReaderFactoryKey)) {
    lua_pop(L, 1);
    return;
  }
  static_assert(sizeof(b2Vec2) == 2 * sizeof(float), "x then y, as floats");
  lua_pushlightuserdata(L, const_cast<b2Vec2*>(&position));
  lua_call(L, 1, 1);
  PushLuabindMetatable(L, view);
  PushCopy(L, lua_gettop(L));
  lua_remove(L, -2);
  lua_insert(L, -2);
  lua_setfield(L, -2, "__index");
  PushKept(L, kFinaliseViewKey);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, view);
}

// Raises the error at the script's line, as the module's other refusals.
int Refuse(lua_State* L, const char* why) {
  lua_pushstring(L, (ScriptLine(L) + why).c_str());
  return lua_error(L);
}

int RefuseGoneView(lua_State* L) { return Refuse(L, "b2: the body of this position is gone"); }

int RefuseFinalisedView(lua_State* L) {
  return Refuse(L, "b2: this position's finaliser has run: only its x and y can be read");
}

// Pushes a new metatable for a view that luabind no longer knows, with the
// __index on top of the stack (popped), protected as luabind's are; the
// view's other operations are Lua's own for userdata.
void PushViewMetatable(lua_State* L) {
  lua_newtable(L);
  lua_insert(L, -2);
  lua_setfield(L, -2, "__index");
  lua_pushboolean(L, true);
  lua_setfield(L, -2, "__metatable");
}

// The __gc of a position view that reads from memory, while the state
// closes (before, the body's cache holds the view; once the body is gone
// outside the close, the view has luabind's metatable back). Upvalue 1:
// luabind's __gc, which destroys the object and leaves no metatable. The
// view then keeps reading x and y while its body lives, and nothing else;
// once its body is gone, it refuses everything.
int FinaliseView(lua_State* L) {
  lua_settop(L, 1);
  if (!lua_getmetatable(L, 1)) return 0;
  PushKept(L, kGoneViewMetatableKey);
  const bool gone = lua_rawequal(L, -1, -2);
  lua_pop(L, 1);
  lua_getfield(L, -1, "__index");  // the reader, while the body lives
  lua_remove(L, -2);
  // luabind's finaliser looks members up through __index.
  PushKept(L, kLuabindMetatableKey);
  lua_setmetatable(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  if (gone) {
    PushKept(L, kGoneViewMetatableKey);
    lua_setmetatable(L, 1);
    return 0;
  }
  // The reader's other members reached luabind's object, now gone.
  const int reader = lua_gettop(L);
  for (int i = 1; const char* name = lua_getupvalue(L, reader, i); ++i) {
    lua_pop(L, 1);
    if (strcmp(name, "others") == 0) {
      lua_pushcfunction(L, &RefuseFinalisedView);
      lua_setupvalue(L, reader, i);
      break;
    }
  }
  PushViewMetatable(L);
  PushKey(L, kFinalisedViewKey);
  lua_pushboolean(L, true);
  lua_rawset(L, -3);
  lua_setmetatable(L, 1);
  return 0;
}

// Pushes the metatable of the module's own tables of the class whose table
// is at that index, made once per state and class: a member the own table
// lacks is read from the class.
void PushOwnTableMetatable(lua_State* L, int class_table) {
  if (!PushKept(L, kOwnTableMetatablesKey)) {
    lua_pop(L, 1);
    lua_newtable(L);
    KeepTop(L, kOwnTableMetatablesKey);
  }
  lua_pushvalue(L, class_table);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    PushKey(L, kClassKey);
    lua_pushvalue(L, class_table);
    lua_rawset(L, -3);
    lua_pushvalue(L, class_table);
    lua_pushcclosure(L, &ReadClassMember, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, class_table);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// Gives the luabind object at that index (absolute) an own member table
// that the module keeps values in, and a metatable of its own that reads
// from it; pushes the table. An own table that the script's own fields made
// already is kept, with them.
void PushOwnTable(lua_State* L, int object) {
  lua_getfenv(L, object);
  const int own = lua_gettop(L);
  if (lua_getmetatable(L, own)) {
    PushKey(L, kClassKey);
    lua_rawget(L, -2);
    const bool made_here = lua_istable(L, -1);
    lua_pop(L, 1);
    if (made_here) {
      lua_pop(L, 1);
      return;
    }
  } else {
    // The class table itself: the object has no own table yet.
    lua_newtable(L);
    lua_insert(L, own);
    lua_pushvalue(L, own);
    lua_setfenv(L, object);
  }
  // The own table, then the class table.
  PushOwnTableMetatable(L, own + 1);
  lua_setmetatable(L, own);
  lua_settop(L, own);
  PushKey(L, kObjectKey);
  lua_pushvalue(L, object);
  lua_rawset(L, own);

  PushGuardedMetatable(L, object);
  PushCopy(L, lua_gettop(L));
  lua_pushvalue(L, own);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, object);
  lua_settop(L, own);
}

}  // namespace

void PrepareFastPositionReads(lua_State* L) {
  const int top = lua_gettop(L);
  // For the cache's destructor, which may make no string: making one may run
  // the collector, and a finaliser's error would leave through the destructor.
  lua_pushliteral(L, "position");
  KeepTop(L, kPositionNameKey);
  lua_pop(L, 1);
  luabind::object(L, b2Vec2(0, 0)).push(L);
  PushLuabindMetatable(L, lua_gettop(L));
  const int luabind_metatable = lua_gettop(L);
  lua_getfield(L, luabind_metatable, "__gc");
  lua_pushcclosure(L, &FinaliseView, 1);
  KeepTop(L, kFinaliseViewKey);
  lua_pushcfunction(L, &RefuseGoneView);
  PushViewMetatable(L);
  lua_pushcfunction(L, &RefuseGoneView);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__gc");
  KeepTop(L, kGoneViewMetatableKey);
  lua_pop(L, 2);
  // As a script would load it, before any script runs.
  lua_getglobal(L, "require");
  lua_pushliteral(L, "ffi");
  if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) {
    luaL_loadstring(L, kReaderFactory);
    lua_getfield(L, -2, "cast");
    lua_getfield(L, luabind_metatable, "__index");
    lua_call(L, 2, 1);
    KeepTop(L, kReaderFactoryKey);
  }
  lua_settop(L, top);
}

// No collector step while the position is read (CollectorHold): a step may
// run a finaliser that reads the same position, which would then find the
// view and the tables this read is still making half made, or make them a
// second time.
int ReadBodyPosition(lua_State* L) {
  // The body's class may be gone: a finaliser can run after the close
  // destroyed it.
  if (luabind::torn_down(L)) return luabind::refuse_torn_down(L);
  CollectorHold hold(L);
  const BodyWrapper& wrapper = *Self<BodyWrapper>(L, "Body");
  BodyPositionCache& cache = PositionCacheOf(wrapper);
  if (!cache.view.Push(L)) {
    const View<const b2Vec2> position = BodyPosition(wrapper);
    luabind::object(L, position).push(L);
    ReadFromMemory(L, lua_gettop(L), *position.get());
    cache.view.Keep(L, -1);
  }
  PushOwnTable(L, 1);
  // Weakly: the table holds the body's object, which Lua may collect.
  if (!cache.body_fields.State()) cache.body_fields.Keep(L, -1, true);
  lua_pushliteral(L, "position");
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return 1;
}

BodyPositionCache::~BodyPositionCache() {
  if (lua_State* L = body_fields.State()) {
    if (body_fields.Push(L)) {
      // Raw reads and writes of present keys only: nothing here allocates.
      if (PushKept(L, kPositionNameKey)) {
        lua_pushnil(L);
        lua_rawset(L, -3);
      } else {
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
  }
  if (lua_State* L = view.State()) {
    if (view.Push(L)) {
      // A view that luabind's own finaliser destroyed has no metatable left.
      if (lua_getmetatable(L, -1)) {
        PushKey(L, kFinalisedViewKey);
        lua_rawget(L, -2);
        const bool finalised = lua_toboolean(L, -1);
        lua_pop(L, 2);
        if (finalised || IsLuaStateClosing()) {
          PushKept(L, kGoneViewMetatableKey);
        } else {
          PushLuabindMetatable(L, lua_gettop(L));
        }
        lua_setmetatable(L, -2);
      }
      lua_pop(L, 1);
    }
  }
}
