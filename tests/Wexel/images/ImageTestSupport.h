// Shared by the image tests: little-endian byte builders, memory streams and
// pixel accessors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Wexel/images/Image.h"
#include "Wexel/platform/InputStream.h"

namespace imagetest {

struct Bytes : std::vector<uint8_t> {
  Bytes() = default;
  Bytes(std::initializer_list<int> values) {
    for (int v : values) push_back(static_cast<uint8_t>(v));
  }
  Bytes(const std::vector<uint8_t>& bytes) : std::vector<uint8_t>(bytes) {}
  // The first n bytes (a truncated copy).
  Bytes first(size_t n) const { return Bytes(std::vector<uint8_t>(begin(), begin() + n)); }
  Bytes& u8(int v) {
    push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& text(const char* s) {
    while (*s) u8(*s++);
    return *this;
  }
  Bytes& add(const std::vector<uint8_t>& more) {
    insert(end(), more.begin(), more.end());
    return *this;
  }
  Bytes& fill(size_t n, int v) {
    insert(end(), n, static_cast<uint8_t>(v));
    return *this;
  }
};

// The stream reads the caller's bytes in place: keep them alive meanwhile.
inline InputStream MemoryStream(const std::vector<uint8_t>& bytes) {
  static const uint8_t kEmpty = 0;
  return InputStream(new MemoryInputStreamController(bytes.empty() ? &kEmpty : bytes.data(),
                                                     static_cast<int>(bytes.size()), false));
}

// With ORVANE_IMAGE_CORPUS set, every file a test decodes is also saved in
// that folder (named by a hash of its bytes): the fuzz target starts there.
inline void SaveToCorpus(const std::vector<uint8_t>& bytes) {
  const char* dir = getenv("ORVANE_IMAGE_CORPUS");
  if (!dir || !*dir) return;
  uint64_t hash = 1469598103934665603ULL;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
  char name[24];
  snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
  if (FILE* f = fopen((std::string(dir) + name).c_str(), "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

inline std::unique_ptr<Image> LoadBytes(const std::vector<uint8_t>& bytes) {
  SaveToCorpus(bytes);
  return std::unique_ptr<Image>(Image::Load(MemoryStream(bytes)));
}

// A pixel as a vector of its channel bytes.
inline std::vector<int> PixelAt(const Image& image, int x, int y) {
  const unsigned char* p = image.GetPixel(x, y);
  return std::vector<int>(p, p + image.GetBpp() / 8);
}

// The visible pixels, row by row, packed.
inline std::vector<uint8_t> VisiblePixels(const Image& image) {
  std::vector<uint8_t> out;
  const size_t row = size_t(image.GetWidth()) * image.GetBpp() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const unsigned char* p = image.GetPixel(0, y);
    out.insert(out.end(), p, p + row);
  }
  return out;
}

// One row of a table of files that must decode: the expected size, depth and
// visible pixels (top row first).
struct DecodeCase {
  const char* name;
  Bytes file;
  int width, height, bpp;
  Bytes pixels;
};

inline void ExpectDecodes(const DecodeCase& c) {
  std::unique_ptr<Image> image = LoadBytes(c.file);
  ASSERT_TRUE(image) << c.name;
  EXPECT_EQ(c.width, image->GetWidth()) << c.name;
  EXPECT_EQ(c.height, image->GetHeight()) << c.name;
  EXPECT_EQ(c.bpp, image->GetBpp()) << c.name;
  EXPECT_EQ(static_cast<std::vector<uint8_t>>(c.pixels), VisiblePixels(*image)) << c.name;
}

// A picture cut anywhere before byte `needed` (the end of what its reader
// must see) is refused, and never ends the process; the whole file decodes.
struct CutCase {
  const char* name;
  Bytes file;
  size_t needed;
};

inline void ExpectEveryCutRefused(const CutCase& c) {
  ASSERT_TRUE(LoadBytes(c.file)) << c.name;
  ASSERT_LE(c.needed, c.file.size()) << c.name;
  for (size_t n = 0; n < c.needed; ++n) {
    EXPECT_EQ(nullptr, LoadBytes(c.file.first(n))) << c.name << ", cut to " << n << " bytes";
  }
}

}  // namespace imagetest
