// The enum names scripts give to gl: the OpenGL constant's name without
// "GL_". Filled once per process by RegisterGl, read by every wrapper.
#pragma once

#include <GL/glew.h>

#include <string>
#include <string_view>

namespace lgl {

// What a lookup gives for a name it does not know (and, by the table's own
// numbers, the value of CLIENT_ALL_ATTRIB_BITS, which so cannot be given).
constexpr GLenum kNotFound = 0xFFFFFFFF;

// One entry of the generated table. An alias-only name is never given back
// for its value.
struct EnumEntry {
  const char* name;
  GLenum value;
  bool alias_only;
};

}  // namespace lgl

// Enters one name; a duplicate name, a value given to two names or a named
// 0xFFFFFFFF ends the process, as a broken table must.
void AddEnum(GLenum value, const std::string& name, bool aliasOnly);
// True once AddEnum found the table inconsistent.
bool EnumTableBroken();

// The value of the name, or kNotFound. Exact and case-sensitive; allocates
// nothing, as every enum argument of every wrapper goes through it.
GLenum LookupEnum(std::string_view name);
// The OR of the names separated by single spaces, or kNotFound when any
// piece is unknown (an empty piece included). An empty text gives 0.
GLenum LookupEnumBits(std::string_view text);
// A name for the value: its own, else "LGL_ENUM_ERROR_" and the value as a
// signed number. The text lives as long as the process.
const char* EnumToName(GLenum value);
