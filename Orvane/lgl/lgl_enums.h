// The enum names scripts give to gl: the OpenGL constant's name without
// "GL_". Filled once per process by RegisterGl, read by every wrapper.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lgl {

// A lookup's result: an enum value, or kNotFound for a name it does not
// know. The marker lies beyond 32 bits, as CLIENT_ALL_ATTRIB_BITS takes all
// of them.
using EnumLookup = uint64_t;
constexpr EnumLookup kNotFound = EnumLookup(1) << 32;

// One entry of the generated table. An alias-only name is never given back
// for its value.
struct EnumEntry {
  const char* name;
  GLenum value;
  bool alias_only;
};

// A name read as two words, its first and last eight bytes (overlapping
// when shorter), with its length: enough to tell names of up to 16 bytes
// apart without reading them again.
struct NameKey {
  uint64_t first = 0, last = 0;
  size_t length = 0;

  static NameKey Of(std::string_view name) {
    const char* p = name.data();
    const size_t n = name.size();
    if (n >= 8) return {Word<uint64_t>(p), Word<uint64_t>(p + n - 8), n};
    if (n >= 4) return {Word<uint32_t>(p), Word<uint32_t>(p + n - 4), n};
    if (n == 0) return {};
    return {uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[n / 2])) << 8 | uint8_t(p[n - 1]), 0,
            n};
  }

  bool operator==(const NameKey& other) const {
    return first == other.first && last == other.last && length == other.length;
  }

 private:
  template <class T>
  static uint64_t Word(const char* p) {
    T word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
};

// The names found last, by the address of their text. Scripts pass the same
// Lua strings again and again, and Lua keeps one copy of each text, so most
// lookups end here; the text is still compared, as a freed string's address
// may come back holding another.
struct RecentName {
  const char* text = nullptr;
  NameKey key;
  GLenum value = 0;
};

inline RecentName& RecentSlot(const char* text) {
  static RecentName recent[256];
  return recent[(reinterpret_cast<uintptr_t>(text) >> 3) % 256];
}

}  // namespace lgl

// Enters one name; a duplicate name, a value given to two names or a named
// 0xFFFFFFFF ends the process, as a broken table must.
void AddEnum(GLenum value, const std::string& name, bool aliasOnly);
// True once AddEnum found the table inconsistent.
bool EnumTableBroken();

// The value of the name, or kNotFound. Exact and case-sensitive; allocates
// nothing, as every enum argument of every wrapper goes through it.
lgl::EnumLookup LookupEnum(std::string_view name);
// The OR of the names separated by single spaces, or kNotFound when any
// piece is unknown (an empty piece included). An empty text gives 0.
lgl::EnumLookup LookupEnumBits(std::string_view text);
// A name for the value: its own, else "LGL_ENUM_ERROR_" and the value as a
// signed number. The text lives as long as the process.
const char* EnumToName(GLenum value);

// LookupEnum with the recent names tried first, in the caller.
inline lgl::EnumLookup LookupRecentEnum(std::string_view name) {
  const lgl::NameKey key = lgl::NameKey::Of(name);
  const lgl::RecentName& recent = lgl::RecentSlot(name.data());
  if (recent.text == name.data() && recent.key == key && key.length <= 16) return recent.value;
  return LookupEnum(name);
}
