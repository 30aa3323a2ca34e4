/*
 * Turns Lua tables into malloc'd arrays for OpenGL. ToTypedData and ToBufferElements map an OpenGL
 * type to an Element through a lookup table, and TypedData then copies the table's numbers into
 * storage of that element's width. Index and Value read the stored elements back, each by the
 * signedness its OpenGL type gives. ToStringTable copies the strings, then builds the pointer and
 * length arrays over those copies. BufferOffset turns an element index into a byte offset.
 */
#include "Orvane/lgl/lgl_tables.h"

#include <cstring>

#include "Orvane/lgl/lgl_enums.h"
#include "Orvane/lgl/lgl_frame.h"

namespace lgl {

// The division test keeps count * size from wrapping. A count of zero still takes one byte, so the
// result is not null for an empty table. A failed malloc raises a Lua error instead of returning.
void* AllocateElements(lua_State* L, size_t count, size_t size) {
  void* memory = count <= SIZE_MAX / size ? std::malloc(count == 0 ? 1 : count * size) : nullptr;
  if (!memory) luaL_error(L, "not enough memory");
  return memory;
}

StringTable ToStringTable(lua_State* L, int index, const char* fn, const char* label) {
  RequireTable(L, index, fn, label);
  StringTable table;
  const size_t count = lua_objlen(L, index);
  table.texts_.reserve(count);
  // lua_gettable lets __index supply elements. Numbers are accepted, since lua_tolstring turns
  // them into their text. Any other non-string value raises TypeMismatch.
  for (size_t i = 1; i <= count; ++i) {
    lua_pushnumber(L, static_cast<lua_Number>(i));
    lua_gettable(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (!text) TypeMismatch(L, fn, label);
    table.texts_.emplace_back(text, length);
    lua_settop(L, -2);
  }
  // Pointers and lengths are taken only once texts_ is complete, so no growth of texts_ can move
  // the strings they point into.
  for (const std::string& text : table.texts_) {
    table.pointers_.push_back(text.c_str());
    table.lengths_.push_back(static_cast<GLint>(text.size()));
  }
  return table;
}

size_t ElementSize(Element element) {
  // Indexed by Element, so the order here must follow the enum: kByte, kShort, kInt, kFloat,
  // kDouble.
  static constexpr size_t kSizes[] = {1, 2, 4, 4, 8};
  return kSizes[static_cast<int>(element)];
}

TypedData::TypedData(lua_State* L, int index, GLenum type_value, Element element_type)
    : type(type_value), element(element_type), count_(lua_objlen(L, index)) {
  const size_t size = ElementSize(element);
  data_.reset(AllocateElements(L, count_, size));
  void* const memory = data_.get();
  // The argument only selects T. For kShort, a table value of -1 is wrapped by FromNumber and
  // stored as 0xFFFF.
  auto store = [&](auto zero) {
    using T = decltype(zero);
    T* values = static_cast<T*>(memory);
    ForEachNumber(L, index, count_,
                  [values](size_t i, double number) { values[i] = FromNumber<T>(number); });
  };
  switch (element) {
    case Element::kByte:
      store(GLubyte());
      break;
    case Element::kShort:
      store(GLshort());
      break;
    case Element::kInt:
      store(GLint());
      break;
    case Element::kFloat:
      store(GLfloat());
      break;
    case Element::kDouble:
      store(GLdouble());
      break;
  }
}

// Byte and short elements widen without sign, so a GL_BYTE element of -1 (stored as 255) gives
// index 255. Every other element is read as a 32-bit unsigned value.
uint32_t TypedData::Index(size_t i) const {
  switch (element) {
    case Element::kByte:
      return static_cast<const GLubyte*>(data())[i];
    case Element::kShort:
      return static_cast<const GLushort*>(data())[i];
    default:
      return static_cast<const GLuint*>(data())[i];
  }
}

// Signed and unsigned types share the same stored bits, and only the type decides how they read. A
// stored byte of 255 reads as -1 under GL_BYTE and as 255 under GL_UNSIGNED_BYTE.
double TypedData::Value(size_t i) const {
  switch (element) {
    case Element::kByte:
      if (type == GL_BYTE) return static_cast<const GLbyte*>(data())[i];
      return static_cast<const GLubyte*>(data())[i];
    case Element::kShort:
      if (type == GL_SHORT) return static_cast<const GLshort*>(data())[i];
      return static_cast<const GLushort*>(data())[i];
    case Element::kInt:
      if (type == GL_INT) return static_cast<const GLint*>(data())[i];
      return static_cast<const GLuint*>(data())[i];
    case Element::kFloat:
      return static_cast<const GLfloat*>(data())[i];
    case Element::kDouble:
      return static_cast<const GLdouble*>(data())[i];
  }
  // Reached only when element holds a value outside the enum.
  return 0;
}

namespace {

struct TypeElement {
  GLenum type;
  Element element;
};

// The element type of pixel, index and vertex data, by the OpenGL type.
constexpr TypeElement kPixelElements[] = {
    {GL_BYTE, Element::kByte},
    {GL_UNSIGNED_BYTE, Element::kByte},
    {GL_UNSIGNED_BYTE_3_3_2, Element::kByte},
    {GL_UNSIGNED_BYTE_2_3_3_REV, Element::kByte},
    {GL_SHORT, Element::kShort},
    {GL_UNSIGNED_SHORT, Element::kShort},
    {GL_UNSIGNED_SHORT_5_6_5, Element::kShort},
    {GL_UNSIGNED_SHORT_5_6_5_REV, Element::kShort},
    {GL_UNSIGNED_SHORT_4_4_4_4, Element::kShort},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, Element::kShort},
    {GL_UNSIGNED_SHORT_5_5_5_1, Element::kShort},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, Element::kShort},
    {GL_INT, Element::kInt},
    {GL_UNSIGNED_INT, Element::kInt},
    {GL_UNSIGNED_INT_8_8_8_8, Element::kInt},
    {GL_UNSIGNED_INT_8_8_8_8_REV, Element::kInt},
    {GL_UNSIGNED_INT_10_10_10_2, Element::kInt},
    {GL_UNSIGNED_INT_2_10_10_10_REV, Element::kInt},
    {GL_FLOAT, Element::kFloat},
    {GL_DOUBLE, Element::kDouble},
};

// Buffer data takes only the plain types.
constexpr TypeElement kBufferElements[] = {
    {GL_BYTE, Element::kByte},   {GL_UNSIGNED_BYTE, Element::kByte},
    {GL_SHORT, Element::kShort}, {GL_UNSIGNED_SHORT, Element::kShort},
    {GL_INT, Element::kInt},     {GL_UNSIGNED_INT, Element::kInt},
    {GL_FLOAT, Element::kFloat}, {GL_DOUBLE, Element::kDouble},
};

// A linear search that returns the first matching entry, or nullptr when the type is absent.
template <size_t N>
const TypeElement* FindType(const TypeElement (&types)[N], GLenum type) {
  for (const TypeElement& t : types) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

}  // namespace

TypedData ToTypedData(lua_State* L, int type_index, const char* type_label, int data_index,
                      const char* data_label, const char* fn) {
  const GLenum type = ToEnum(L, type_index, fn, type_label);
  const TypeElement* found = FindType(kPixelElements, type);
  if (!found) {
    // GL_BITMAP is not in kPixelElements, so it gets a message of its own rather than the generic
    // one.
    if (type == GL_BITMAP) LglError(L, kLglHelp, "GL_BITMAP not supported in %s", fn);
    LglError(L, kLglHelp, "Unrecognized type in %s", fn);
  }
  RequireTable(L, data_index, fn, data_label);
  return TypedData(L, data_index, type, found->element);
}

TypedData ToBufferElements(lua_State* L, int type_index, const char* type_label,
                           const char* position, int data_index, const char* data_label,
                           const char* fn) {
  // The type arrives as an enum name string. A name that LookupEnum knows but kBufferElements
  // lacks, such as a packed type, fails the second check.
  const char* text = lua_tolstring(L, type_index, nullptr);
  if (!text) TypeMismatch(L, fn, type_label);
  const EnumLookup found_type = LookupEnum(std::string_view(text, std::strlen(text)));
  if (found_type == kNotFound) {
    LglError(L, kLglHelp, "Unknown alignment in %s for parameter %s: %s", fn, position, text);
  }
  const GLenum type = static_cast<GLenum>(found_type);
  const TypeElement* found = FindType(kBufferElements, type);
  if (!found) LglError(L, kLglHelp, "Unrecognized type in %s", fn);
  RequireTable(L, data_index, fn, data_label);
  return TypedData(L, data_index, type, found->element);
}

// Worked example: index 0 with GL_SHORT gives (0 + 1) * 2 = 2 bytes, and index 3 with GL_FLOAT
// gives 4 * 4 = 16 bytes.
GLintptr BufferOffset(GLint index, const TypedData& data) {
  return (static_cast<GLintptr>(index) + 1) * static_cast<GLintptr>(ElementSize(data.element));
}

}  // namespace lgl
