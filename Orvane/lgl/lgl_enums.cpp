#include "Orvane/lgl/lgl_enums.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// The names live in one open-addressing table: a lookup hashes the bytes it
// is given and compares them in place, so it never builds a string.
class NameTable {
 public:
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  void Add(std::string_view name, GLenum value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.push_back({std::string(name), value});
    Place(entries_.size() - 1);
  }

  const GLenum* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
      const int slot = slots_[i];
      if (slot < 0) return nullptr;
      if (entries_[slot].name == name) return &entries_[slot].value;
    }
  }

 private:
  struct Entry {
    std::string name;
    GLenum value;
  };

  static size_t Hash(std::string_view name) {
    size_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return hash;
  }

  void Place(size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(entries_[entry].name) & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = static_cast<int>(entry);
  }

  void Grow() {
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

EnumMaps& Maps() {
  static EnumMaps maps;
  return maps;
}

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
  Require(!maps.names.Contains(name), "enum_map.count(text) == 0");
  maps.names.Add(name, value);
  if (aliasOnly) return;
  auto held = maps.reverse.find(value);
  if (held != maps.reverse.end()) {
    maps.broken = true;
    std::fprintf(stderr, "ERROR: collision%s%s%d--", name.c_str(), held->second.c_str(),
                 static_cast<int>(value));
  }
  if (value == lgl::kNotFound) {
    maps.broken = true;
    std::fprintf(stderr, "ERROR: negative one%s--", name.c_str());
    Require(false, "enu != (GLenum)-1");
  }
  maps.reverse[value] = name;
}

bool EnumTableBroken() { return Maps().broken; }

GLenum LookupEnum(std::string_view name) {
  const GLenum* value = Maps().names.Find(name);
  return value ? *value : lgl::kNotFound;
}

GLenum LookupEnumBits(std::string_view text) {
  GLenum result = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    result |= LookupEnum(text.substr(start, space - start));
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
    std::snprintf(text, sizeof text, "LGL_ENUM_ERROR_%d", static_cast<int>(value));
    made = maps.error_names.emplace(value, text).first;
  }
  return made->second.c_str();
}
