// What every gl wrapper shares: the error raiser, the messages and the
// checks of the plain parameter kinds. A check that fails raises a Lua
// error and does not return; each inline check keeps its common road short
// and leaves the message to a function of its own.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <lua.hpp>

#include "Orvane/lgl/lgl_driver.h"
#include "Orvane/lgl/lgl_enums.h"

// The text every message starts with.
inline constexpr char kLglHelp[] = "(gotta write help)";

// Raises help followed by the formatted message, cut to 2047 characters in
// all, with the script position in front as luaL_error puts it.
[[noreturn]] void LglError(lua_State* L, const char* help, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace lgl {

// The largest count of names a script may ask for at once.
constexpr int kMaxNameCount = 1 << 20;

// The messages; fn is the wrapper's Lua name ("gl.Vertex"), label the
// parameter's name in messages ("param2").
[[noreturn]] void CountError(lua_State* L, const char* fn);
[[noreturn]] void TypeMismatch(lua_State* L, const char* fn, const char* label);
[[noreturn]] void NonInteger(lua_State* L, int index, const char* fn, const char* label);
[[noreturn]] void UnknownEnum(lua_State* L, const char* text, const char* fn, const char* label);
[[noreturn]] void OutOfBounds(lua_State* L, const char* fn, const char* label);
[[noreturn]] void TableSizeError(lua_State* L, const char* fn, const char* label, int expected,
                                 int got);
[[noreturn]] void NotAvailable(lua_State* L, const char* fn);

inline void CheckCount(lua_State* L, int count, const char* fn) {
  if (__builtin_expect(lua_gettop(L) != count, 0)) CountError(L, fn);
}

// A number, or a string that reads as one.
inline double ToDouble(lua_State* L, int index, const char* fn, const char* label) {
  int is_number = 0;
  const double number = lua_tonumberx(L, index, &is_number);
  if (__builtin_expect(!is_number, 0)) TypeMismatch(L, fn, label);
  return number;
}

inline GLfloat ToNumber(lua_State* L, int index, const char* fn, const char* label) {
  return static_cast<GLfloat>(ToDouble(L, index, fn, label));
}

// A whole number in the 32-bit signed range; NaN and everything outside it
// is refused before any conversion could go wrong.
inline GLint ToInteger(lua_State* L, int index, const char* fn, const char* label) {
  const double number = ToDouble(L, index, fn, label);
  if (__builtin_expect(!(number > -2147483649.0 && number < 2147483648.0), 0)) {
    NonInteger(L, index, fn, label);
  }
  const GLint value = static_cast<GLint>(number);
  if (__builtin_expect(static_cast<double>(value) != number, 0)) NonInteger(L, index, fn, label);
  return value;
}

// The index the script gave plus one, wrapping rather than overflowing.
inline GLuint PlusOne(GLint index) { return static_cast<GLuint>(index) + 1u; }

GLint ToNameCount(lua_State* L, int index, const char* fn, const char* label);

inline GLboolean ToBoolean(lua_State* L, int index, const char* fn, const char* label) {
  if (__builtin_expect(lua_type(L, index) != LUA_TBOOLEAN, 0)) TypeMismatch(L, fn, label);
  return lua_toboolean(L, index) ? GL_TRUE : GL_FALSE;
}

inline const char* ToString(lua_State* L, int index, const char* fn, const char* label) {
  const char* text = lua_tolstring(L, index, nullptr);
  if (__builtin_expect(text == nullptr, 0)) TypeMismatch(L, fn, label);
  return text;
}

// The text of a string argument up to its first zero byte. No name holds
// one, so a text is first looked up whole, and cut only when not found.
template <EnumLookup (*Lookup)(std::string_view)>
__attribute__((always_inline)) inline GLenum ToNamed(lua_State* L, int index, const char* fn,
                                                     const char* label) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  if (__builtin_expect(text == nullptr, 0)) TypeMismatch(L, fn, label);
  EnumLookup value = Lookup(std::string_view(text, length));
  if (__builtin_expect(value == kNotFound, 0)) {
    const size_t cut = std::strlen(text);
    if (cut < length) value = Lookup(std::string_view(text, cut));
    if (value == kNotFound) UnknownEnum(L, text, fn, label);
  }
  return static_cast<GLenum>(value);
}

inline GLenum ToEnum(lua_State* L, int index, const char* fn, const char* label) {
  return ToNamed<LookupRecentEnum>(L, index, fn, label);
}

inline GLbitfield ToBits(lua_State* L, int index, const char* fn, const char* label) {
  return ToNamed<LookupEnumBits>(L, index, fn, label);
}

// Texture units and clip planes count from 1 up to the limit; a fraction is
// cut off, and a number beyond 64 bits is out of bounds.
GLenum ToNumbered(lua_State* L, int index, const char* fn, const char* label, uint32_t limit,
                  GLenum first);

// Up to the units the driver has (lgl_driver.h).
inline GLenum ToTextureUnit(lua_State* L, int index, const char* fn, const char* label) {
  return ToNumbered(L, index, fn, label, TextureImageUnits(), GL_TEXTURE0);
}

inline GLenum ToTextureCoordUnit(lua_State* L, int index, const char* fn, const char* label) {
  return ToNumbered(L, index, fn, label, TextureCoordUnits(), GL_TEXTURE0);
}

inline GLenum ToClipPlane(lua_State* L, int index, const char* fn, const char* label) {
  return ToNumbered(L, index, fn, label, 3378, GL_CLIP_PLANE0);
}

// A texture's internal format: an integer, or else an enum name.
GLint ToInternalFormat(lua_State* L, int index, const char* fn, const char* label);

// Results.
void PushGlString(lua_State* L, const GLubyte* text);

template <class T>
void PushIdTable(lua_State* L, const T* values, int count) {
  lua_createtable(L, 0, 0);
  for (int i = 0; i < count; ++i) {
    lua_pushnumber(L, i + 1);
    lua_pushnumber(L, static_cast<lua_Number>(values[i]));
    lua_settable(L, -3);
  }
}

}  // namespace lgl
