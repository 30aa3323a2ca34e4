// The wrappers that ask OpenGL for a size first and then for that much: new
// names, attached shaders, logs and sources, active uniforms and attributes.
// Every buffer starts zeroed and every count OpenGL reports is clamped to
// it, so a driver that writes less, or nothing, leaves nothing unset.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <lua.hpp>
#include <vector>

#include "Orvane/lgl/lgl_enums.h"
#include "Orvane/lgl/lgl_frame.h"

namespace lgl {

inline GLsizei Clamped(GLsizei value, GLsizei limit) {
  return std::clamp<GLsizei>(value, 0, limit);
}

// count new names as a table t[1..count].
template <class Entry>
int GenNames(lua_State* L, Entry entry, GLint count) {
  std::vector<GLuint> names(static_cast<size_t>(count));
  entry(count, names.data());
  PushIdTable(L, names.data(), count);
  return 1;
}

template <class Query, class Get>
int GetAttachedShaders(lua_State* L, Query query, Get get, GLint program) {
  GLint count = 0;
  query(program, GL_ATTACHED_SHADERS, &count);
  count = std::max(count, 0);
  std::vector<GLuint> names(static_cast<size_t>(count));
  GLsizei written = 0;
  get(program, count, &written, names.data());
  PushIdTable(L, names.data(), Clamped(written, count));
  return 1;
}

// A program's or shader's log, or a shader's source, as a string.
template <class Query, class Get>
int GetObjectText(lua_State* L, Query query, GLenum length_name, Get get, GLint object) {
  GLint length = 0;
  query(object, length_name, &length);
  length = std::max(length, 0);
  std::vector<GLchar> text(static_cast<size_t>(length) + 1);
  GLsizei written = 0;
  get(object, length, &written, text.data());
  lua_pushlstring(L, text.data(), static_cast<size_t>(Clamped(written, length)));
  return 1;
}

// Size, type name and name of an active uniform or attribute.
template <class Query, class Get>
int GetActiveVariable(lua_State* L, Query query, GLenum length_name, Get get, GLint program,
                      GLint index) {
  GLint length = 0;
  query(program, length_name, &length);
  length = std::max(length, 0);
  std::vector<GLchar> name(static_cast<size_t>(length) + 1);
  GLsizei written = 0;
  GLint size = 0;
  GLenum type = 0;
  get(program, static_cast<GLuint>(index), length, &written, &size, &type, name.data());
  lua_pushnumber(L, size);
  lua_pushstring(L, EnumToName(type));
  lua_pushlstring(L, name.data(), static_cast<size_t>(Clamped(written, length)));
  return 3;
}

}  // namespace lgl
