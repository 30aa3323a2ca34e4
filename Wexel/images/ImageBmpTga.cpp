// Windows bitmaps ("BM": 1 to 32 bits, 4- and 8-bit run-length) and
// true-colour Targa files (types 2 and 10).
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/images/Image.h"
#include "Wexel/images/ImageReading.h"

namespace {

// Each side is capped here before Image::IsSizeAllowed is asked.
constexpr int64_t kMaxBmpSide = 65536;

uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// Each byte is widened to uint32_t before shifting, so a top byte of 128 or more cannot overflow a
// signed shift.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// On a short read this returns false and leaves value as it was.
bool ReadLe16(const InputStream& stream, uint32_t* value) {
  unsigned char bytes[2];
  if (stream->Read(1, 2, bytes) != 2) return false;
  *value = Le16(bytes);
  return true;
}

bool ReadLe32(const InputStream& stream, uint32_t* value) {
  unsigned char bytes[4];
  if (stream->Read(1, 4, bytes) != 4) return false;
  *value = Le32(bytes);
  return true;
}

// Offsets come from the file: refuse any that lies outside it.
bool SeekTo(const InputStream& stream, int64_t target) {
  const int64_t length = stream->GetLength();
  // Skip takes an int, so targets past INT_MAX are refused. A negative length means the stream
  // does not know its size, and only the final position check remains.
  if (target < 0 || target > INT_MAX || (length >= 0 && target > length)) return false;
  const int64_t delta = target - stream->GetPosition();
  // delta is negative when the target lies behind the current position; success needs Skip to land
  // exactly on the target.
  return stream->Skip(static_cast<int>(delta)) && stream->GetPosition() == target;
}

// False when the stream is known to hold fewer than n more bytes, so that a
// short file is refused before its picture is allocated.
bool MayHoldBytes(const InputStream& stream, int64_t n) {
  const int64_t length = stream->GetLength();
  // An unknown length lets any read be tried; with 100 bytes known and 40 already read, any n up
  // to 60 passes.
  return length < 0 || length - stream->GetPosition() >= n;
}

struct Channel {
  uint32_t mask;
  int shift;  // the mask's lowest set bit; dividing by it is this shift
};

// The shift counts trailing zero bits: 0x03E0 gives 5, so Extract yields that channel's 5-bit
// value, 0 to 31. A zero mask gives shift 0, and every value extracts as 0.
Channel MakeChannel(uint32_t mask) {
  int shift = 0;
  if (mask != 0) {
    while (((mask >> shift) & 1) == 0) ++shift;
  }
  return {mask, shift};
}

unsigned char Extract(uint32_t value, const Channel& c) {
  return static_cast<unsigned char>((value & c.mask) >> c.shift);
}

bool IsBmpBitCount(uint32_t bit_count) {
  switch (bit_count) {
    case 1: case 4: case 8: case 15: case 16: case 24: case 32: return true;
    default: return false;
  }
}

using Palette = unsigned char[256][3];

bool ReadBmpPaletteRows(const InputStream& stream, Image* image, int bit_count, const Palette& palette) {
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  // 1-, 4- and 8-bit indices pack 8, 2 and 1 to a byte, and each stored row rounds up to whole
  // 4-byte words: 10 pixels at 4 bits take 5 bytes, stored as 8.
  const int per_byte = 8 / bit_count;
  const int index_mask = (1 << bit_count) - 1;
  const size_t row_bytes = ((size_t(width) + per_byte - 1) / per_byte + 3) & ~size_t(3);
  // The whole pixel area is checked against the stream length before any row is read.
  if (!MayHoldBytes(stream, int64_t(row_bytes) * height)) return false;
  std::vector<unsigned char> row(row_bytes);
  // Rows are stored bottom up, so the first row read is the last row of the picture.
  for (int y = height - 1; y >= 0; --y) {
    if (stream->Read(1, static_cast<int>(row_bytes), row.data()) != static_cast<int>(row_bytes)) {
      return false;
    }
    unsigned char* out = image->GetRow(y);
    for (int x = 0; x < width; ++x, out += 3) {
      // The leftmost pixel sits in the highest bits: at 4 bits an even x takes the high nibble,
      // and at 1 bit x = 0 takes bit 7.
      const int shift = bit_count * (per_byte - 1 - x % per_byte);
      // Every index is masked to the bit count, so it stays within the 256-entry palette.
      const unsigned char* colour = palette[(row[x / per_byte] >> shift) & index_mask];
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
    }
  }
  return true;
}

bool ReadBmpMaskedRows(const InputStream& stream, Image* image, int bit_count,
                       const uint32_t masks[4]) {
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  // 15-bit pixels take two bytes, like 16-bit ones. out_bytes is 4 only for uncompressed 32-bit
  // files, the only case where the alpha mask is used.
  const int in_bytes = bit_count == 15 ? 2 : bit_count / 8;
  const int out_bytes = image->GetBpp() / 8;
  const size_t row_bytes = (size_t(width) * in_bytes + 3) & ~size_t(3);
  if (!MayHoldBytes(stream, int64_t(row_bytes) * height)) return false;
  const Channel r = MakeChannel(masks[0]), g = MakeChannel(masks[1]), b = MakeChannel(masks[2]),
                a = MakeChannel(masks[3]);
  // The standard 24-bit layout stores blue, green, red, so this fast path only reverses the three
  // bytes.
  const bool plain_bgr = in_bytes == 3 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  std::vector<unsigned char> row(row_bytes);
  for (int y = height - 1; y >= 0; --y) {
    if (stream->Read(1, static_cast<int>(row_bytes), row.data()) != static_cast<int>(row_bytes)) {
      return false;
    }
    const unsigned char* in = row.data();
    unsigned char* out = image->GetRow(y);
    if (plain_bgr) {
      for (int x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      continue;
    }
    for (int x = 0; x < width; ++x, in += in_bytes, out += out_bytes) {
      // Up to four pixel bytes are assembled little-endian before each mask picks out its channel.
      uint32_t value = in[0] | (in[1] << 8);
      if (in_bytes > 2) value |= uint32_t(in[2]) << 16;
      if (in_bytes > 3) value |= uint32_t(in[3]) << 24;
      out[0] = Extract(value, r);
      out[1] = Extract(value, g);
      out[2] = Extract(value, b);
      if (out_bytes == 4) out[3] = Extract(value, a);
    }
  }
  return true;
}

// Pixels outside the picture are dropped; the delta code, which the format
// itself bounds, rejects the file instead.
bool ReadBmpRunLength(const InputStream& stream, Image* image, bool four_bit, const Palette& palette) {
  const int64_t width = image->GetWidth();
  const int64_t height = image->GetHeight();
  // The visible rows are cleared first, so pixels no run reaches stay black.
  for (int y = 0; y < height; ++y) memset(image->GetRow(y), 0, size_t(width) * 3);

  int64_t x = 0;
  int64_t y = height - 1;
  // Writes one palette colour at the cursor if it lies in the picture and always advances x, so a
  // run past the right edge or above the top row is dropped without error.
  auto put = [&](int index) {
    if (x < width && y >= 0) {
      unsigned char* out = image->GetRow(static_cast<int>(y)) + x * 3;
      out[0] = palette[index][0];
      out[1] = palette[index][1];
      out[2] = palette[index][2];
    }
    ++x;
  };

  BufferedBytes in(stream);
  unsigned char bytes[256];
  for (;;) {
    unsigned char count, value;
    if (!in.Get(&count) || !in.Get(&value)) return false;
    if (count > 0) {
      // In 4-bit runs the two nibbles of value alternate, high first: count 3 with value 0x12
      // gives 1, 2, 1.
      for (int i = 0; i < count; ++i) put(!four_bit ? value : (i % 2 == 0 ? value >> 4 : value & 15));
      continue;
    }
    switch (value) {
      // Escape 0 ends the line and moves up one row, since rows go bottom up; escape 1 ends the
      // picture and is the only successful exit.
      case 0:
        --y;
        x = 0;
        break;
      case 1:
        return true;
      case 2: {
        unsigned char dx, dy;
        if (!in.Get(&dx) || !in.Get(&dy)) return false;
        // The delta moves right and up; landing outside the picture rejects the file.
        x += dx;
        y -= dy;
        if (x >= width || y < 0) return false;
        break;
      }
      default: {
        const int n = value;
        const int data_bytes = four_bit ? (n + 1) / 2 : n;
        // Absolute data is padded to a 16-bit boundary: 8-bit data with n = 5 reads 6 bytes, and
        // 4-bit data with n = 5 reads 3 data bytes plus 1. The most read is 256 bytes, which fits
        // the buffer.
        const bool padded = four_bit ? ((n + 1) & 2) != 0 : (n & 1) != 0;
        if (in.Read(bytes, data_bytes + (padded ? 1 : 0)) != data_bytes + (padded ? 1 : 0)) {
          return false;
        }
        for (int i = 0; i < n; ++i) put(!four_bit ? bytes[i] : (i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15));
        break;
      }
    }
  }
}

}  // namespace

bool IsBmp(InputStream stream) {
  unsigned char bytes[2];
  return PeekBytes(stream, 2, bytes) && bytes[0] == 'B' && bytes[1] == 'M';
}

Image* ReadBmp(InputStream stream) {
  // start anchors every offset in the file, since they are measured from the BM signature.
  const int64_t start = stream->GetPosition();
  unsigned char signature[2];
  if (stream->Read(1, 2, signature) != 2 || signature[0] != 'B' || signature[1] != 'M') return nullptr;
  // Skips the file size and the two reserved fields.
  stream->Skip(8);
  uint32_t data_offset, header_size;
  if (!ReadLe32(stream, &data_offset) || !ReadLe32(stream, &header_size)) return nullptr;

  int64_t width, height;
  uint32_t bit_count, compression = 0;
  // A 12-byte header is the core form, with 16-bit sizes and no compression field, so compression
  // stays 0.
  if (header_size == 12) {
    uint32_t w, h;
    if (!ReadLe16(stream, &w) || !ReadLe16(stream, &h)) return nullptr;
    stream->Skip(2);
    if (!ReadLe16(stream, &bit_count)) return nullptr;
    width = w;
    height = h;
  } else {
    uint32_t w, h;
    if (!ReadLe32(stream, &w) || !ReadLe32(stream, &h)) return nullptr;
    stream->Skip(2);
    if (!ReadLe16(stream, &bit_count) || !ReadLe32(stream, &compression)) return nullptr;
    // Skips the image size, both resolutions and the two colour counts.
    stream->Skip(20);
    width = w;  // unsigned, so a negative width is refused as too large
    height = static_cast<int32_t>(h);
  }

  if (!IsBmpBitCount(bit_count)) return nullptr;
  // A negative height, meaning rows stored top down, is refused here; BmpKindNotRead names that
  // case.
  if (width > kMaxBmpSide || height < 0 || height > kMaxBmpSide) return nullptr;
  if (!Image::IsSizeAllowed(width, height)) return nullptr;

  uint32_t masks[4] = {0, 0, 0, 0};
  // Uncompressed files whose pixels follow the headers directly get the standard masks: 5-5-5 for
  // 15 and 16 bits, 8-8-8 for 24, and at 32 bits alpha in the top byte as well.
  if (compression == 0 && data_offset == uint64_t(header_size) + 14) {
    if (bit_count == 15 || bit_count == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bit_count == 24) {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    } else if (bit_count == 32) {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF, masks[3] = 0xFF000000;
    }
  } else if (bit_count == 15 || bit_count == 16 || bit_count == 32) {
    for (uint32_t& mask : masks) {
      if (!ReadLe32(stream, &mask)) return nullptr;
    }
  }

  // Entries the file does not supply stay black, whatever index the pixels use.
  Palette palette = {};
  if (bit_count <= 8) {
    // The palette follows the headers. Core headers give 3-byte entries and others give 4 with an
    // unused fourth byte; each entry is stored blue, green, red.
    if (!SeekTo(stream, start + 14 + int64_t(header_size))) return nullptr;
    const int entries = 1 << bit_count;
    const int entry_bytes = header_size == 12 ? 3 : 4;
    unsigned char table[256 * 4];
    // All 2^bit_count entries must be present, up to 1024 bytes for 8 bits.
    if (stream->Read(1, entries * entry_bytes, table) != entries * entry_bytes) return nullptr;
    for (int i = 0; i < entries; ++i) {
      palette[i][0] = table[i * entry_bytes + 2];
      palette[i][1] = table[i * entry_bytes + 1];
      palette[i][2] = table[i * entry_bytes + 0];
    }
  }

  // Pixel data is found by the offset in the file header, not by where the palette ended.
  if (!SeekTo(stream, start + int64_t(data_offset))) return nullptr;
  const bool run_length = compression == 1 || compression == 2;
  // Only uncompressed 32-bit files keep alpha; everything else decodes to 24 bits. Compression 1
  // is 8-bit run-length and 2 is 4-bit run-length.
  const int bpp = !run_length && bit_count == 32 ? 32 : 24;
  std::unique_ptr<Image> image(
      Image::CreateForDecoding(static_cast<int>(width), static_cast<int>(height), bpp));
  if (!image) return nullptr;

  bool ok;
  if (run_length) {
    ok = ReadBmpRunLength(stream, image.get(), compression == 2, palette);
  } else if (bit_count <= 8) {
    ok = ReadBmpPaletteRows(stream, image.get(), bit_count, palette);
  } else {
    ok = ReadBmpMaskedRows(stream, image.get(), bit_count, masks);
  }
  if (!ok) return nullptr;
  // Runs only after every visible row is written, as CreateForDecoding requires.
  image->PadEdges();
  return image.release();
}

std::string BmpKindNotRead(InputStream stream) {
  // Up to the compression field, as far as ReadBmp reads before it judges
  // the size; the core header's sizes are unsigned, never top-down.
  unsigned char header[34];
  if (!PeekBytes(stream, sizeof header, header) || header[0] != 'B' || header[1] != 'M' ||
      Le32(header + 14) == 12) {
    return "";
  }
  // Byte 18 holds the width, 22 the signed height and 28 the bit count: the same fields ReadBmp
  // checks.
  const int32_t height = static_cast<int32_t>(Le32(header + 22));
  // Text comes back only for a negative height together with a width and a bit count that pass
  // ReadBmp's checks.
  if (height >= 0 || Le32(header + 18) > kMaxBmpSide || !IsBmpBitCount(Le16(header + 28))) {
    return "";
  }
  return Format("a top-down BMP (height %d); the BMP reader takes bottom-up ones only", height);
}

bool IsTga(InputStream stream) {
  unsigned char bytes[3];
  // Byte 1 is the colour-map type, which must be 0, and byte 2 is the image type: 2 for plain, 10
  // for run-length.
  return PeekBytes(stream, 3, bytes) && bytes[1] == 0 && (bytes[2] == 2 || bytes[2] == 10);
}

std::string TgaTypeNotRead(InputStream stream) {
  struct Kind {
    int type;
    int colour_map;
    const char* name;
  };
  static const Kind kKinds[] = {
      {1, 1, "colour-mapped"},
      {3, 0, "greyscale"},
      {9, 1, "run-length colour-mapped"},
      {11, 0, "run-length greyscale"},
  };
  unsigned char header[18];
  if (!PeekBytes(stream, 18, header)) return "";
  // The depths ReadTga checks, plus 15, are required before a type is named.
  const int depth = header[16];
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return "";
  for (const Kind& kind : kKinds) {
    // Type and colour-map flag must agree as the table lists: a colour-mapped type with flag 0
    // gets no text.
    if (header[2] == kind.type && header[1] == kind.colour_map) {
      return Format("a %s TGA (image type %d); the TGA reader takes true-colour ones (types 2 "
                    "and 10) only",
                    kind.name, kind.type);
    }
  }
  return "";
}

namespace {

// Files hold blue, green, red(, alpha); pictures red first. The fixed pixel
// size lets the compiler unroll and vectorise the loop.
template <int kPixelBytes>
void SwapRedAndBlue(unsigned char* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += kPixelBytes) {
    const unsigned char blue = pixels[0];
    pixels[0] = pixels[2];
    pixels[2] = blue;
  }
}

void SwapRedAndBlue(unsigned char* pixels, size_t count, int pixel_bytes) {
  // 8- and 16-bit pixels are left as they are.
  if (pixel_bytes == 3) SwapRedAndBlue<3>(pixels, count);
  if (pixel_bytes == 4) SwapRedAndBlue<4>(pixels, count);
}

bool ReadTgaPlain(const InputStream& stream, Image* image) {
  const int pixel_bytes = image->GetBpp() / 8;
  const int row_bytes = image->GetWidth() * pixel_bytes;
  // The pixel area is checked against the stream length before the first row is read.
  if (!MayHoldBytes(stream, int64_t(row_bytes) * image->GetHeight())) return false;
  for (int y = 0; y < image->GetHeight(); ++y) {
    // Rows are read straight into the stored block in file order, the first one into row 0.
    unsigned char* row = image->GetRow(y);
    if (stream->Read(1, row_bytes, row) != row_bytes) return false;
    SwapRedAndBlue(row, image->GetWidth(), pixel_bytes);
  }
  return true;
}

// Packets may not reach past the last pixel; whatever they hold beyond it is
// ignored. False when the packets end before the last pixel.
bool ReadTgaRunLength(const InputStream& stream, Image* image) {
  const int pixel_bytes = image->GetBpp() / 8;
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  int x = 0, y = 0;
  // out stays null for an empty picture; then left is 0 and no packet is read.
  unsigned char* out = width > 0 && height > 0 ? image->GetRow(0) : nullptr;
  // Fills the next n pixels, row by row, with what fill(destination, count)
  // writes; n never reaches past the last pixel.
  auto store = [&](int64_t n, auto fill) {
    bool ok = true;
    while (n > 0 && ok) {
      // Each piece stops at the row's end so that out can jump to the next stored row, skipping
      // the padding.
      const int run = static_cast<int>(n < width - x ? n : width - x);
      ok = fill(out, run);
      out += run * pixel_bytes;
      x += run;
      n -= run;
      // After the last row, y equals height and out is not moved on; n is 0 by then, since stored
      // never exceeds what is left.
      if (x == width && ++y < height) {
        x = 0;
        out = image->GetRow(y);
      }
    }
    return ok;
  };

  BufferedBytes in(stream);
  int64_t left = int64_t(width) * height;
  while (left > 0) {
    unsigned char header;
    if (!in.Get(&header)) return false;
    // A header of 128 or more is a run of header - 127 copies of one pixel, 1 to 128; below 128,
    // header + 1 raw pixels follow.
    const int64_t count = header >= 128 ? header - 127 : header + 1;
    // Clipped to the pixels left: with 3 left, header 0x85 asks for 6 and 3 are stored.
    const int64_t stored = count < left ? count : left;
    bool ok;
    if (header >= 128) {
      unsigned char pixel[4];
      if (in.Read(pixel, pixel_bytes) != pixel_bytes) return false;
      // The run's pixel is swapped once and then copied.
      SwapRedAndBlue(pixel, 1, pixel_bytes);
      ok = store(stored, [&](unsigned char* to, int n) {
        for (int i = 0; i < n; ++i, to += pixel_bytes) memcpy(to, pixel, pixel_bytes);
        return true;
      });
    } else {
      ok = store(stored, [&](unsigned char* to, int n) {
        const int bytes = n * pixel_bytes;
        if (in.Read(to, bytes) != bytes) return false;
        SwapRedAndBlue(to, n, pixel_bytes);
        return true;
      });
    }
    if (!ok) return false;
    left -= stored;
  }
  return true;
}

}  // namespace

Image* ReadTga(InputStream stream) {
  // Read plainly, not with the typed reads: a cut file is refused, never fatal.
  unsigned char header[18];
  if (stream->Read(1, 18, header) != 18) return nullptr;
  const int id_length = header[0];
  const int image_type = header[2];
  // Sizes are read as signed 16-bit values; a negative one makes CreateForDecoding return null.
  const int width = static_cast<int16_t>(Le16(header + 12));
  const int height = static_cast<int16_t>(Le16(header + 14));
  const int depth = header[16];
  // Skips the image id that follows the 18-byte header.
  stream->Skip(id_length);

  // The depth becomes the image's bpp as given, so 8- and 16-bit files keep their pixel size and
  // are not swapped.
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  std::unique_ptr<Image> image(Image::CreateForDecoding(width, height, depth));
  if (!image) return nullptr;
  // Any type other than 10 is read as uncompressed; Load reaches here only after IsTga accepted
  // type 2 or 10.
  const bool ok = image_type == 10 ? ReadTgaRunLength(stream, image.get()) : ReadTgaPlain(stream, image.get());
  if (!ok) return nullptr;
  image->PadEdges();
  return image.release();
}
