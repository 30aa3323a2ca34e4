#include "Orvane/lgl/lgl_immediate.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <lua.hpp>

#include "Orvane/lgl/lgl.h"
#include "Orvane/lgl/lgl_arrays.h"
#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_lists.h"

namespace lgl {

namespace {

// Where the wrappers ask nothing but the types: gl records every call that
// goes into a list, so no list is being recorded.
bool Plain() { return !ListRecording(); }

// And for a vertex, OpenGL inside a Begin that runs, where CheckVertex lets
// it through unasked.
bool VertexPlain() { return !ListRecording() && BelievedInsideBegin(); }

template <class>
using Number = double;

// An entry taking the numbers as doubles, each rounded to a float as the
// wrapper's ToNumber does, and giving OpenGL the call the wrapper makes
// there. Safe to call in any state with any numbers: it declines where the
// wrapper would check more.
template <auto Entry, bool (*Open)(), class Signature = decltype(Entry)>
struct Short;

template <auto Entry, bool (*Open)(), class... Floats>
struct Short<Entry, Open, void (*)(Floats...)> {
  static bool Call(Number<Floats>... numbers) noexcept {
    if (!Open()) return false;
    Entry(static_cast<GLfloat>(numbers)...);
    return true;
  }
};

bool ShortEnd() noexcept {
  if (!Plain()) return false;
  glEnd();
  AfterEnd();
  return true;
}

struct Road {
  template <class... Doubles>
  Road(const char* name, bool (*entry)(Doubles...) noexcept)
      : name(name), count(sizeof...(Doubles)), entry(reinterpret_cast<void*>(entry)) {}

  const char* name;  // in gl
  int count;         // of numbers
  void* entry;
};

const Road kRoads[] = {
    {"Vertex", &Short<&glVertex2f, VertexPlain>::Call},
    {"Vertex", &Short<&glVertex3f, VertexPlain>::Call},
    {"Vertex", &Short<&glVertex4f, VertexPlain>::Call},
    {"Vertex2", &Short<&glVertex2f, VertexPlain>::Call},
    {"Vertex3", &Short<&glVertex3f, VertexPlain>::Call},
    {"Vertex4", &Short<&glVertex4f, VertexPlain>::Call},
    {"TexCoord", &Short<&glTexCoord1f, Plain>::Call},
    {"TexCoord", &Short<&glTexCoord2f, Plain>::Call},
    {"TexCoord", &Short<&glTexCoord3f, Plain>::Call},
    {"TexCoord", &Short<&glTexCoord4f, Plain>::Call},
    {"TexCoord1", &Short<&glTexCoord1f, Plain>::Call},
    {"TexCoord2", &Short<&glTexCoord2f, Plain>::Call},
    {"TexCoord3", &Short<&glTexCoord3f, Plain>::Call},
    {"TexCoord4", &Short<&glTexCoord4f, Plain>::Call},
    {"Color", &Short<&glColor3f, Plain>::Call},
    {"Color", &Short<&glColor4f, Plain>::Call},
    {"Color3", &Short<&glColor3f, Plain>::Call},
    {"Color4", &Short<&glColor4f, Plain>::Call},
    {"Normal", &Short<&glNormal3f, Plain>::Call},
};

// Run with the gl table, the FFI, the roads {name, count, entry} and the
// entry of End. Each short road tail-calls the wrapper, so that its message
// names the script's line. gl.Begin keeps its wrapper: it notes the script's
// line of every Begin, for the log of one left open.
constexpr char kShortRoads[] = R"lua(
local gl, ffi, roads, end_entry = ...
local type, select, pairs, ipairs = type, select, pairs, ipairs
local kinds = {'bool (*)(double)', 'bool (*)(double, double)',
               'bool (*)(double, double, double)', 'bool (*)(double, double, double, double)'}

local entries = {}
for _, road in ipairs(roads) do
  local name, count, entry = road[1], road[2], road[3]
  entries[name] = entries[name] or {}
  entries[name][count] = ffi.cast(kinds[count], entry)
end

local function numbers(wrapper, e)
  local e1, e2, e3, e4 = e[1], e[2], e[3], e[4]
  return function(...)
    local n, a, b, c, d = select('#', ...), ...
    if n == 2 then
      if e2 and type(a) == 'number' and type(b) == 'number' and e2(a, b) then return end
    elseif n == 3 then
      if e3 and type(a) == 'number' and type(b) == 'number' and type(c) == 'number' and
         e3(a, b, c) then
        return
      end
    elseif n == 4 then
      if e4 and type(a) == 'number' and type(b) == 'number' and type(c) == 'number' and
         type(d) == 'number' and e4(a, b, c, d) then
        return
      end
    elseif n == 1 then
      if e1 and type(a) == 'number' and e1(a) then return end
    end
    return wrapper(...)
  end
end
for name, e in pairs(entries) do gl[name] = numbers(gl[name], e) end

local end_wrapper, short_end = gl.End, ffi.cast('bool (*)(void)', end_entry)
gl.End = function(...)
  if select('#', ...) == 0 and short_end() then return end
  return end_wrapper(...)
end
)lua";

constexpr char kShortRoadsChunk[] = "=gl short roads";

// Pushes L's FFI module as require gives it, loading it the same way where
// the script has not yet; false (nothing pushed) where L has none.
bool PushFfi(lua_State* L) {
  for (const char* registry : {"_LOADED", "_PRELOAD"}) {
    lua_getfield(L, LUA_REGISTRYINDEX, registry);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "ffi");
    } else {
      lua_pushnil(L);
    }
    lua_remove(L, -2);
    if (lua_istable(L, -1)) return true;
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, "ffi");
      lua_call(L, 1, 1);  // registers itself as loaded, as under require
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

}  // namespace

bool IsGlChunk(const char* source) { return source && strcmp(source, kShortRoadsChunk) == 0; }

void AddShortRoads(lua_State* L) {
  const int gl = lua_gettop(L);
  if (luaL_loadbuffer(L, kShortRoads, sizeof kShortRoads - 1, kShortRoadsChunk) != 0) {
    std::fprintf(stderr, "gl short roads: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_pushvalue(L, gl);
  if (!PushFfi(L)) {
    lua_settop(L, gl);
    return;
  }
  lua_createtable(L, int(std::size(kRoads)), 0);
  int i = 0;
  for (const Road& road : kRoads) {
    lua_createtable(L, 3, 0);
    lua_pushstring(L, road.name);
    lua_rawseti(L, -2, 1);
    lua_pushinteger(L, road.count);
    lua_rawseti(L, -2, 2);
    lua_pushlightuserdata(L, road.entry);
    lua_rawseti(L, -2, 3);
    lua_rawseti(L, -2, ++i);
  }
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&ShortEnd));
  if (lua_pcall(L, 4, 0, 0) != 0) {
    std::fprintf(stderr, "gl short roads: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_settop(L, gl);
}

}  // namespace lgl
