#include "Orvane/lgl/lgl_enums.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The names live in one open-addressing table: a lookup reads the name it
// is given in place and never builds a string.
class NameTable {
 public:
  void Add(std::string_view name, GLenum value) {
    // Grows before the table would pass half full, so every probe chain reaches an empty slot and
    // Find's loop ends; the first Add makes 64 slots, and the 33rd entry ((32+1)*2 > 64) doubles
    // them to 128.
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.push_back({std::string(name), value, lgl::NameKey::Of(name)});
    Place(entries_.size() - 1);
  }

  const GLenum* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const lgl::NameKey key = lgl::NameKey::Of(name);
    const size_t mask = slots_.size() - 1;
    // Linear probing from the hashed slot; since nothing is removed, a -1 slot means the name is
    // absent.
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const int slot = slots_[i];
      if (slot < 0) return nullptr;
      const Entry& entry = entries_[slot];
      // Up to 16 bytes the key covers every byte (three picked bytes for 1 to 3, two overlapping
      // words up to 16), so equal keys mean equal names; longer names are compared in full.
      if (entry.key == key && (key.length <= 16 || entry.name == name)) return &entry.value;
    }
  }

 private:
  struct Entry {
    std::string name;
    GLenum value;
    lgl::NameKey key;
  };

  static size_t Hash(const lgl::NameKey& key) {
    uint64_t hash =
        (key.first * 0x9E3779B97F4A7C15ull) ^ (key.last * 0xC2B2AE3D27D4EB4Full) ^ key.length;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    return hash ^ (hash >> 32);
  }

  void Place(size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(entries_[entry].key) & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    // A slot stores the entry's index, not its address, so the slots stay valid when entries_
    // reallocates.
    slots_[i] = static_cast<int>(entry);
  }

  void Grow() {
    // Sizes stay powers of two, so `& mask` wraps the index; every entry is placed again at the
    // new size.
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, -1);
    for (size_t e = 0; e < entries_.size(); ++e) Place(e);
  }

  std::vector<Entry> entries_;
  std::vector<int> slots_;
};

struct EnumMaps {
  NameTable names;
  std::map<GLenum, std::string> reverse;
  // Made-up names of values without one; nodes keep their texts in place.
  std::map<GLenum, std::string> error_names;
  bool broken = false;
};

EnumMaps gMaps;

EnumMaps& Maps() { return gMaps; }

// The run-time library's assertion, which no build switches off: a broken
// table is fixed in the source, never run.
void Require(bool condition, const char* text) {
  if (condition) return;
  std::fprintf(stderr, "Assertion failed: %s, file Orvane/lgl\n", text);
  std::abort();
}

}  // namespace

void AddEnum(GLenum value, const std::string& name, bool aliasOnly) {
  EnumMaps& maps = Maps();
  Require(!maps.names.Find(name), "enum_map.count(text) == 0");
  maps.names.Add(name, value);
  // Alias-only names can be looked up but are never given back by EnumToName.
  if (aliasOnly) return;
  auto held = maps.reverse.find(value);
  // A value already named by another name is reported and marks the table broken; the later name
  // still takes its place in reverse, and AddEnums aborts once the whole table is in.
  if (held != maps.reverse.end()) {
    maps.broken = true;
    std::fprintf(stderr, "ERROR: collision%s%s%d--", name.c_str(), held->second.c_str(),
                 static_cast<int>(value));
  }
  if (value == static_cast<GLenum>(-1)) {
    maps.broken = true;
    std::fprintf(stderr, "ERROR: negative one%s--", name.c_str());
    Require(false, "enu != (GLenum)-1");
  }
  maps.reverse[value] = name;
}

bool EnumTableBroken() { return Maps().broken; }

lgl::EnumLookup LookupEnum(std::string_view name) {
  const GLenum* value = Maps().names.Find(name);
  if (!value) return lgl::kNotFound;
  // The recent slot is found by the text's address; LookupRecentEnum trusts it only for the same
  // address, key and a length of at most 16.
  lgl::RecentSlot(name.data()) = {name.data(), lgl::NameKey::Of(name), *value};
  return *value;
}

lgl::EnumLookup LookupEnumBits(std::string_view text) {
  lgl::EnumLookup result = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    const lgl::EnumLookup value = LookupEnum(text.substr(start, space - start));
    if (value == lgl::kNotFound) return value;
    result |= value;
    // After the last piece start jumps to the end, so "A " ends the loop without looking up an
    // empty piece.
    start = space == text.size() ? space : space + 1;
  }
  return result;
}

const char* EnumToName(GLenum value) {
  EnumMaps& maps = Maps();
  auto named = maps.reverse.find(value);
  if (named != maps.reverse.end()) return named->second.c_str();
  auto made = maps.error_names.find(value);
  if (made == maps.error_names.end()) {
    char text[32];
    // The value is printed signed, so 0xFFFFFFFF becomes "LGL_ENUM_ERROR_-1"; 32 bytes hold the
    // 15-character prefix and any 32-bit number.
    std::snprintf(text, sizeof text, "LGL_ENUM_ERROR_%d", static_cast<int>(value));
    made = maps.error_names.emplace(value, text).first;
  }
  return made->second.c_str();
}
