// Lua tables turned into the arrays OpenGL takes. Every array is owned by
// the wrapper's local, so it is freed however the wrapper leaves, a raised
// error or an __index metamethod that raises included.
#pragma once

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Orvane/lgl/lgl_frame.h"

namespace lgl {

struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};

// The whole part of a number taken modulo 2^64, so that every integer
// element type keeps its low bits: -1 becomes 255 as a byte, 40000 arrives
// as the unsigned short it is. NaN and the infinities give 0.
inline uint64_t WrapWhole(double number) {
  if (!std::isfinite(number)) return 0;
  const double whole = std::trunc(number);
  if (whole > -9.2e18 && whole < 9.2e18) {
    return static_cast<uint64_t>(static_cast<int64_t>(whole));
  }
  const double rest = std::fmod(whole, 18446744073709551616.0);  // exact
  return rest >= 0 ? static_cast<uint64_t>(rest) : 0 - static_cast<uint64_t>(-rest);
}

template <class T>
T FromNumber(double number) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(number);
  } else {
    return static_cast<T>(WrapWhole(number));
  }
}

// n elements from malloc; never a null pointer, even for none.
[[nodiscard]] void* AllocateElements(lua_State* L, size_t count, size_t size);

template <class T>
class Array {
 public:
  Array(lua_State* L, size_t count)
      : data_(static_cast<T*>(AllocateElements(L, count, sizeof(T)))), count_(count) {}

  T* get() const { return data_.get(); }
  GLsizei count() const { return static_cast<GLsizei>(count_); }
  T& operator[](size_t i) { return data_[i]; }

 private:
  std::unique_ptr<T[], FreeMemory> data_;
  size_t count_;
};

// Calls element(i, number) for the table's elements 1..n at the absolute
// index, n by the length operator; a value that is no number reads as 0.
// __index applies as lua_gettable applies it.
template <class Element>
void ForEachNumber(lua_State* L, int index, size_t count, Element element) {
  const bool plain = !lua_getmetatable(L, index);
  if (!plain) lua_pop(L, 1);
  for (size_t i = 0; i < count; ++i) {
    if (plain) {
      lua_rawgeti(L, index, static_cast<int>(i + 1));
    } else {
      lua_pushnumber(L, static_cast<lua_Number>(i + 1));
      lua_gettable(L, index);
    }
    element(i, lua_tonumber(L, -1));
    lua_settop(L, -2);
  }
}

inline void RequireTable(lua_State* L, int index, const char* fn, const char* label) {
  if (lua_type(L, index) != LUA_TTABLE) TypeMismatch(L, fn, label);
}

template <class T>
Array<T> TableToArray(lua_State* L, int index) {
  Array<T> array(L, lua_objlen(L, index));
  ForEachNumber(L, index, array.count(),
                [&array](size_t i, double number) { array[i] = FromNumber<T>(number); });
  return array;
}

// A table of exactly `length` numbers.
template <class T>
Array<T> ToFixedTable(lua_State* L, int index, int length, const char* fn, const char* label) {
  RequireTable(L, index, fn, label);
  const size_t got = lua_objlen(L, index);
  if (got != static_cast<size_t>(length)) TableSizeError(L, fn, label, length, int(got));
  return TableToArray<T>(L, index);
}

// A table of numbers of any length.
template <class T>
Array<T> ToNumberTable(lua_State* L, int index, const char* fn, const char* label) {
  RequireTable(L, index, fn, label);
  return TableToArray<T>(L, index);
}

// The texts of gl.ShaderSource, copied with their lengths (a text may hold
// zero bytes).
class StringTable {
 public:
  GLsizei count() const { return static_cast<GLsizei>(texts_.size()); }
  const GLchar* const* texts() const { return pointers_.data(); }
  const GLint* lengths() const { return lengths_.data(); }

 private:
  friend StringTable ToStringTable(lua_State* L, int index, const char* fn, const char* label);
  std::vector<std::string> texts_;
  std::vector<const GLchar*> pointers_;
  std::vector<GLint> lengths_;
};

StringTable ToStringTable(lua_State* L, int index, const char* fn, const char* label);

// The element types typed data comes in.
enum class Element { kByte, kShort, kInt, kFloat, kDouble };

size_t ElementSize(Element element);

// A data table converted to the element type its OpenGL type selects.
class TypedData {
 public:
  TypedData(lua_State* L, int index, GLenum type, Element element);

  GLenum type;
  Element element;
  const void* data() const { return data_.get(); }
  size_t count() const { return count_; }
  GLsizeiptr bytes() const { return static_cast<GLsizeiptr>(count_ * ElementSize(element)); }
  // Element i read as the unsigned index OpenGL would read.
  uint32_t Index(size_t i) const;
  // Element i as a number of its OpenGL type, signed or not as the type is.
  double Value(size_t i) const;

 private:
  std::unique_ptr<void, FreeMemory> data_;
  size_t count_;
};

// The type parameter and the data table of a pixel, index or vertex-array
// wrapper, in that order: the type's element type, then the data.
TypedData ToTypedData(lua_State* L, int type_index, const char* type_label, int data_index,
                      const char* data_label, const char* fn);
// The element type and data of gl.BufferData and gl.BufferSubData; position
// is the element type's place as their messages give it.
TypedData ToBufferElements(lua_State* L, int type_index, const char* type_label,
                           const char* position, int data_index, const char* data_label,
                           const char* fn);
// gl.BufferSubData writes from element index + 1.
GLintptr BufferOffset(GLint index, const TypedData& data);

}  // namespace lgl
