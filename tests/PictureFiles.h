// Picture files made and taken apart by tests: PNG through libpng's simple
// interface, 24-bit BMP by hand, and the chunk list of a PNG.
#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace picturetest {

// Channels are int, but Png and Bmp24 keep only the low 8 bits of each.
struct Rgba {
  int r, g, b, a;
};
using PixelFunction = std::function<Rgba(int x, int y)>;

// An 8-bit RGBA PNG, top row first.
inline std::string Png(int width, int height, const PixelFunction& pixel) {
  // Four bytes per pixel with no padding; the stride argument 0 below lets libpng work out each
  // row's length from the width.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba p = pixel(x, y);
      rgba.insert(rgba.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)});
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A first call with a null buffer only reports the size needed; the second writes into a string
  // of that size. Either failing gives an empty string.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return "";
  std::string file(size, '\0');
  if (!png_image_write_to_memory(&image, &file[0], &size, 0, rgba.data(), 0, nullptr)) return "";
  // The second call sets size to the bytes actually written.
  file.resize(size);
  return file;
}

inline std::string Png(int width, int height, Rgba colour) {
  return Png(width, height, [colour](int, int) { return colour; });
}

// A 24-bit BMP; rows are stored bottom-up, each padded to 4 bytes.
inline std::string Bmp24(int width, int height, const PixelFunction& pixel) {
  // Each row is rounded up to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) / 4
  // * 4 gives 16.
  const int row = (width * 3 + 3) / 4 * 4;
  std::string file;
  // Little-endian: u16 writes the low byte first, and u32 writes its low half first.
  auto u16 = [&file](int v) { file += char(v & 0xFF), file += char((v >> 8) & 0xFF); };
  auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  file += "BM";
  // The pixels begin after the 54 header bytes, so the file size is 54 plus the padded rows.
  u32(54 + row * height), u32(0), u32(54);
  u32(40), u32(width), u32(height), u16(1), u16(24), u32(0), u32(row * height);
  u32(2835), u32(2835), u32(0), u32(0);
  // Written bottom row first, while pixel is still called with y counted from the top.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      Rgba p = pixel(x, y);
      // Each pixel is stored blue, green, red.
      file += char(p.b), file += char(p.g), file += char(p.r);
    }
    file.append(row - width * 3, '\0');
  }
  return file;
}

struct DecodedPng {
  std::vector<std::string> chunks;  // chunk types in file order
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<uint8_t> rgba;  // top row first
  Rgba At(int x, int y) const {
    // Four bytes per pixel in rows of width: for width 4, pixel (1, 2) starts at (2 * 4 + 1) * 4 =
    // 36.
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// False when file is not a readable PNG.
inline bool DecodePng(const std::string& file, DecodedPng* out) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // A file shorter than 8 bytes compares unequal and is refused.
  if (file.compare(0, 8, kSignature, 8) != 0) return false;
  // Chunk lengths are big-endian.
  auto u32 = [&file](size_t at) {
    return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
           uint32_t(uint8_t(file[at + 2])) << 8 | uint32_t(uint8_t(file[at + 3]));
  };
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so the next one
  // begins 12 + length bytes on. Chunks are appended to out even when libpng later refuses the
  // file.
  for (size_t at = 8; at + 12 <= file.size(); at += 12 + u32(at)) {
    out->chunks.push_back(file.substr(at + 4, 4));
    if (out->chunks.back() == "IHDR") {
      // IHDR data starts at at + 8 with width and height of 4 bytes each, so bit depth sits at at
      // + 16 and colour type at at + 17.
      out->bit_depth = uint8_t(file[at + 16]);
      out->colour_type = uint8_t(file[at + 17]);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  // Set after the header is read, so libpng turns any colour type into 8-bit RGBA, while bit_depth
  // and colour_type keep the file's own values.
  image.format = PNG_FORMAT_RGBA;
  out->width = image.width;
  out->height = image.height;
  // PNG_IMAGE_SIZE depends on the format, so it must follow the line that sets it.
  out->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

}  // namespace picturetest
