/*
 * Checks the BMP and TGA readers against files assembled byte by byte: BmpFile and Build lay out a
 * BMP's headers, masks, palette and pixels, Palette and Rgb make an indexed palette and the pixels
 * it should decode to, and Tga writes a TGA header. Decoding cases go to ExpectDecodes with the
 * expected size, bit depth and top-row-first pixel bytes. Refused files must make LoadBytes return
 * null, and WhyNotRead must name the reason. Cut cases hand their full length to
 * ExpectEveryCutRefused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Wexel/images/ImageTestSupport.h"

namespace {

using imagetest::Bytes;
using imagetest::CutCase;
using imagetest::DecodeCase;
using imagetest::ExpectDecodes;
using imagetest::LoadBytes;
using imagetest::MemoryStream;
using imagetest::VisiblePixels;

// The defaults describe a 1 x 1, 24-bit, uncompressed file with a 40-byte info header; a
// data_offset below 0 lets Build work out the pixel offset.
struct BmpFile {
  uint32_t header_size = 40;
  uint32_t width = 1;
  uint32_t height = 1;
  int bits = 24;
  uint32_t compression = 0;
  Bytes masks;
  Bytes palette;
  Bytes data;
  int64_t data_offset = -1;  // right after header, masks and palette
};

// The offset defaults to the 14-byte file header plus the info header, masks and palette, so a
// plain 40-byte header gives 54. A 12-byte header uses the core layout with 16-bit dimensions;
// otherwise five zero fields follow the compression. Padding to a larger header size or a given
// offset is written only below 1024 and 4096 bytes, so the huge sizes in the refusal cases stay in
// the header without the file being padded to match.
Bytes Build(const BmpFile& f) {
  const uint32_t offset = f.data_offset >= 0 ? uint32_t(f.data_offset)
                                             : uint32_t(14 + f.header_size + f.masks.size() + f.palette.size());
  Bytes b;
  b.text("BM").u32(uint32_t(offset + f.data.size())).u32(0).u32(offset);
  if (f.header_size == 12) {
    b.u32(12).u16(f.width).u16(f.height).u16(1).u16(f.bits);
  } else {
    b.u32(f.header_size).u32(f.width).u32(f.height).u16(1).u16(f.bits).u32(f.compression);
    b.u32(0).u32(0).u32(0).u32(0).u32(0);
    if (f.header_size > 40 && f.header_size < 1024) b.fill(f.header_size - 40, 0);
  }
  b.add(f.masks).add(f.palette);
  if (f.data_offset >= 0 && f.data_offset < 4096 && b.size() < size_t(f.data_offset)) {
    b.fill(f.data_offset - b.size(), 0);
  }
  b.add(f.data);
  return b;
}

// Palette entry i is (r, g, b) = (i, 2i, 3i) (mod 256), stored b, g, r, reserved.
Bytes Palette(int entries, int entry_bytes = 4) {
  Bytes p;
  for (int i = 0; i < entries; ++i) {
    p.u8(3 * i).u8(2 * i).u8(i);
    if (entry_bytes == 4) p.u8(0);
  }
  return p;
}

Bytes Rgb(std::initializer_list<int> indices) {
  Bytes out;
  // Gives the decoder's expected output for palette indices, in r, g, b order, matching Palette's
  // entries.
  for (int i : indices) out.u8(i).u8(2 * i).u8(3 * i);
  return out;
}

BmpFile Bmp(uint32_t width, uint32_t height, int bits, Bytes data) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  f.data = data;
  return f;
}

// compression 1 and 2 are the 8-bit and 4-bit run-length codings, and 3 is bitfields, as in the
// BMP format.
BmpFile WithPalette(BmpFile f, Bytes palette, uint32_t compression = 0) {
  f.palette = palette;
  f.compression = compression;
  return f;
}

TEST(BmpReader, Decodes) {
  BmpFile gap = Bmp(1, 1, 24, {10, 20, 30, 0});
  gap.data_offset = 58;
  // With compression 3, the four mask words follow the header and are counted in the pixel offset.
  BmpFile bitfields = Bmp(1, 1, 16, {0xFF, 0xFF, 0, 0});
  bitfields.compression = 3;
  bitfields.masks = Bytes().u32(0xF800).u32(0x07E0).u32(0x001F).u32(0);
  BmpFile core = WithPalette(Bmp(1, 1, 8, {2, 0, 0, 0}), Palette(256, 3));
  core.header_size = 12;

  // Rows are stored bottom up, padded to four bytes, in b, g, r order, while expected pixels run
  // top row first in r, g, b: the 3 x 2 file's second row (11 to 19) comes out first. 16-bit
  // fields keep their raw widths, so 0x7FFF gives 31, 31, 31 and the 565 masks give 31, 63, 31. In
  // run-length data (count, index) is a run, (0, 0) ends a line, (0, 1) ends the bitmap, (0, 2,
  // dx, dy) skips ahead, and (0, n) starts n literal indices padded to a 16-bit boundary.
  const DecodeCase cases[] = {
      {"1x1 24-bit", Build(Bmp(1, 1, 24, {10, 20, 30, 0})), 1, 1, 24, {30, 20, 10}},
      {"3x2 24-bit, first file row at the bottom",
       Build(Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0})),
       3, 2, 24, {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
      {"16-bit default masks keep 5-bit values", Build(Bmp(1, 1, 16, {0xFF, 0x7F, 0, 0})), 1, 1, 24,
       {31, 31, 31}},
      {"15-bit reads as 16", Build(Bmp(2, 1, 15, {0x00, 0x7C, 0x1F, 0x00})), 2, 1, 24, {31, 0, 0, 0, 0, 31}},
      {"16-bit bitfields", Build(bitfields), 1, 1, 24, {31, 63, 31}},
      {"32-bit alpha from the fourth byte", Build(Bmp(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 0})), 2, 1, 32,
       {3, 2, 1, 0, 6, 5, 4, 0}},
      {"24-bit with a gap before the pixels is black", Build(gap), 1, 1, 24, {0, 0, 0}},
      {"1-bit width 9", Build(WithPalette(Bmp(9, 1, 1, {0x80, 0x80, 0, 0}), Palette(2))), 9, 1, 24,
       Rgb({1, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"4-bit two per byte", Build(WithPalette(Bmp(3, 1, 4, {0x12, 0x30, 0, 0}), Palette(16))), 3, 1, 24,
       Rgb({1, 2, 3})},
      {"8-bit core header with 3-byte entries", Build(core), 1, 1, 24, Rgb({2})},
      {"4-bit run", Build(WithPalette(Bmp(5, 1, 4, {5, 0x12, 0, 1}), Palette(16), 2)), 5, 1, 24,
       Rgb({1, 2, 1, 2, 1})},
      {"4-bit absolute block with padding",
       Build(WithPalette(Bmp(3, 1, 4, {0, 3, 0x45, 0x60, 0, 1}), Palette(16), 2)), 3, 1, 24, Rgb({4, 5, 6})},
      {"8-bit absolute block", Build(WithPalette(Bmp(3, 1, 8, {0, 3, 7, 8, 9, 0, 0, 1}), Palette(256), 1)),
       3, 1, 24, Rgb({7, 8, 9})},
      // Bottom row: two of index 1; end of line; delta to (2, top); one of index 2.
      {"8-bit end of line and delta leave unset pixels zero",
       Build(WithPalette(Bmp(3, 3, 8, {2, 1, 0, 0, 0, 2, 2, 1, 1, 2, 0, 1}), Palette(256), 1)), 3, 3, 24,
       Bytes().fill(6, 0).add(Rgb({2})).fill(9, 0).add(Rgb({1, 1})).fill(3, 0)},
      // A run of six on a row of four must not spill into the row below it.
      {"runs past the row end are dropped",
       Build(WithPalette(Bmp(4, 2, 8, {4, 1, 0, 0, 6, 2, 0, 1}), Palette(256), 1)), 4, 2, 24,
       Rgb({2, 2, 2, 2, 1, 1, 1, 1})},
      {"rows and columns beyond the picture are ignored",
       Build(WithPalette(Bmp(1, 1, 8, {3, 1, 0, 0, 2, 1, 0, 0, 0, 0, 0, 1}), Palette(256), 1)), 1, 1, 24,
       Rgb({1})},
      {"indices past a short palette are black",
       Build(WithPalette(Bmp(1, 1, 1, {1, 200, 0, 1}), Palette(2), 1)), 1, 1, 24, {0, 0, 0}},
      {"run-length data on a 24-bit header uses a black palette",
       Build(WithPalette(Bmp(1, 1, 24, {1, 7, 0, 1}), {}, 1)), 1, 1, 24, {0, 0, 0}},
      {"zero width", Build(Bmp(0, 2, 24, {})), 0, 2, 24, {}},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(BmpReader, RefusesHostileFiles) {
  // Copies the description, applies one change and builds it, so each case differs from its base
  // in a single field.
  auto with = [](BmpFile f, auto change) {
    change(f);
    return Build(f);
  };
  // A 4 x 4, 24-bit picture needs four rows of 12 bytes, the 48 given; rle is 8-bit run-length
  // with a full palette and no pixel data unless a case adds some.
  const BmpFile base = Bmp(4, 4, 24, Bytes().fill(48, 7));
  const BmpFile rle = WithPalette(Bmp(4, 4, 8, {}), Palette(256), 1);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"negative height", with(base, [](BmpFile& f) { f.height = uint32_t(-10); })},
      {"negative width", with(base, [](BmpFile& f) { f.width = 0xFFFFFFFF; })},
      {"width above 65536", with(base, [](BmpFile& f) { f.width = 65537; })},
      {"65536 x 65536", with(base, [](BmpFile& f) { f.width = f.height = 65536; })},
      {"too many pixels", with(base, [](BmpFile& f) { f.width = f.height = 20000; })},
      {"bit count 0", with(base, [](BmpFile& f) { f.bits = 0; })},
      {"bit count 2", with(base, [](BmpFile& f) { f.bits = 2; })},
      {"bit count 64", with(base, [](BmpFile& f) { f.bits = 64; })},
      {"pixel offset past the end", with(base, [](BmpFile& f) { f.data_offset = 0x7FFFFFF0; })},
      {"pixel offset wraps negative", with(base, [](BmpFile& f) { f.data_offset = 0xFFFFFFF0; })},
      {"palette beyond the end", with(rle, [](BmpFile& f) { f.header_size = 0x7FFFFFF0; })},
      {"header size wraps", with(rle, [](BmpFile& f) { f.header_size = 0xFFFFFFF6; })},
      {"short pixel rows", with(base, [](BmpFile& f) { f.data.resize(20); })},
      {"short palette", with(rle, [](BmpFile& f) { f.palette.resize(100); f.data_offset = 154; })},
      {"run-length without end of bitmap", with(rle, [](BmpFile& f) { f.data = {4, 1, 0, 0}; })},
      {"delta out of the picture", with(rle, [](BmpFile& f) { f.data = {0, 2, 4, 0, 0, 1}; })},
      {"delta below the picture", with(rle, [](BmpFile& f) { f.data = {0, 2, 0, 4, 0, 1}; })},
      {"absolute block cut short", with(rle, [](BmpFile& f) { f.data = {0, 9, 1, 2}; })},
      {"masks cut short", with(Bmp(1, 1, 32, {}), [](BmpFile& f) { f.compression = 3; f.masks = {1, 2, 3}; })},
      {"header cut short", Bytes{'B', 'M', 1, 0, 0, 0, 0, 0, 0, 0, 54}},
  };
  // Sizes are read as signed 32-bit values, so uint32_t(-10) and 0xFFFFFFFF count as negative;
  // 20000 x 20000 is 400 million pixels. The short-palette case gives 25 entries ending exactly at
  // offset 154 = 14 + 40 + 100.
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

// A bitmap stored top down (a negative height) is refused, and named as
// such, not as damaged; only where that is why the reader refused it.
TEST(BmpReader, NamesATopDownFileAsOne) {
  // Stores the negated height, which is how a BMP marks rows stored top down.
  auto top_down = [](BmpFile f) {
    f.height = uint32_t(-int32_t(f.height));
    return f;
  };
  auto cut = [](Bytes file, size_t size) {
    file.resize(size);
    return file;
  };
  // A 2 x 2, 24-bit picture is two rows of 6 bytes padded to 8, the 16 given, behind a 54-byte
  // header.
  const BmpFile rows = Bmp(2, 2, 24, Bytes().fill(16, 7));
  BmpFile two_bits = top_down(rows), wide = top_down(rows);
  two_bits.bits = 2;
  wide.width = 65537;
  const std::string named = "a top-down BMP (height -2); the BMP reader takes bottom-up ones only";
  const struct {
    const char* name;
    Bytes file;
    std::string why;
  } cases[] = {
      {"top down", Build(top_down(rows)), named},
      {"top down with no pixels", cut(Build(top_down(rows)), 54), named},
      {"top down, 8-bit run-length",
       Build(top_down(WithPalette(Bmp(1, 1, 8, {1, 0, 0, 1}), Palette(256), 1))),
       "a top-down BMP (height -1); the BMP reader takes bottom-up ones only"},
      {"top down, bit count 2", Build(two_bits), "cut short or damaged"},
      {"top down, width above 65536", Build(wide), "cut short or damaged"},
      {"top down, cut in the header", cut(Build(top_down(rows)), 30), "cut short or damaged"},
      {"bottom up, cut", cut(Build(rows), 60), "cut short or damaged"},
  };
  // The top-down name is given when the rest of the header checks out: cut at 54, with no pixels
  // at all, the file is still named, but a cut at 30 stops inside the info header, and a bad bit
  // count or width falls back to the generic reason.
  for (const auto& c : cases) {
    EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
    EXPECT_EQ(c.why, Image::WhyNotRead(MemoryStream(c.file))) << c.name;
  }
}

TEST(BmpReader, EveryCutFileIsRefused) {
  const Bytes rows24 = Bytes().fill(24, 9);
  const CutCase cases[] = {
      {"24-bit", Build(Bmp(3, 2, 24, rows24)), 0},
      {"32-bit bitfields", [] {
         BmpFile f = Bmp(2, 2, 32, Bytes().fill(16, 5));
         f.compression = 3;
         f.masks = Bytes().u32(0xFF0000).u32(0xFF00).u32(0xFF).u32(0xFF000000);
         return Build(f);
       }(), 0},
      {"4-bit palette", Build(WithPalette(Bmp(9, 2, 4, Bytes().fill(16, 0x12)), Palette(16))), 0},
      {"8-bit run-length", Build(WithPalette(Bmp(4, 2, 8, {4, 1, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1}), Palette(256), 1)),
       0},
      {"4-bit run-length", Build(WithPalette(Bmp(5, 1, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}), Palette(16), 2)), 0},
  };
  for (CutCase c : cases) {
    c.needed = c.file.size();
    imagetest::ExpectEveryCutRefused(c);
  }
}

// Writes the 18-byte header: id length, colour-map type 0, image type, nine zero bytes of
// colour-map and origin fields, width, height, depth and descriptor, then the image id text.
Bytes Tga(int type, int width, int height, int depth, int descriptor = 0, const char* id = "") {
  Bytes b;
  b.u8(int(strlen(id))).u8(0).u8(type).fill(9, 0).u16(width).u16(height).u8(depth).u8(descriptor).text(id);
  return b;
}

TEST(TgaReader, Decodes) {
  const Bytes plain_rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Bytes swapped_rows = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
  // A packet header with its top bit set is a run of (low seven bits + 1) copies of one pixel,
  // otherwise that many literal pixels: 0x82 is three copies of b, g, r = 0, 0, 255, which reads
  // as red 255. Rows keep the file's order even with the origin bit 0x20 set; 24- and 32-bit
  // pixels come out in r, g, b order, while 8- and 16-bit bytes pass through. Pixels a packet
  // holds beyond the picture are dropped: 0x85 asks for six copies in a 2 x 1 picture.
  const DecodeCase cases[] = {
      {"run packet 0x82", Tga(10, 3, 1, 24).add({0x82, 0, 0, 255}), 3, 1, 24,
       {255, 0, 0, 255, 0, 0, 255, 0, 0}},
      {"plain 24-bit keeps the file's row order", Tga(2, 2, 2, 24).add(plain_rows), 2, 2, 24, swapped_rows},
      {"origin bit is ignored", Tga(2, 2, 2, 24, 0x20).add(plain_rows), 2, 2, 24, swapped_rows},
      {"plain 32-bit", Tga(2, 1, 1, 32).add({1, 2, 3, 4}), 1, 1, 32, {3, 2, 1, 4}},
      {"plain 8-bit", Tga(2, 2, 1, 8).add({9, 8}), 2, 1, 8, {9, 8}},
      {"raw packet after the image id", Tga(10, 2, 1, 32, 0, "abc").add({0x01, 1, 2, 3, 4, 5, 6, 7, 8}), 2,
       1, 32, {3, 2, 1, 4, 7, 6, 5, 8}},
      {"run packet past the last pixel", Tga(10, 2, 1, 24).add({0x85, 1, 2, 3}), 2, 1, 24,
       {3, 2, 1, 3, 2, 1}},
      {"raw packet past the last pixel", Tga(10, 1, 1, 16).add({0x03, 1, 2, 3, 4, 5, 6, 7, 8}), 1, 1, 16,
       {1, 2}},
      {"packets across rows", Tga(10, 2, 2, 24).add({0x82, 1, 2, 3, 0x00, 4, 5, 6}), 2, 2, 24,
       {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}},
      {"zero size", Tga(10, 0, 0, 24), 0, 0, 24, {}},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(TgaReader, RefusesHostileFiles) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"depth 0", Tga(2, 1, 1, 0).fill(4, 0)},
      {"depth 15", Tga(2, 1, 1, 15).fill(4, 0)},
      {"depth 255", Tga(10, 1, 1, 255).fill(64, 0)},
      {"negative width", Tga(2, 0xFFFF, 1, 24).fill(64, 0)},
      {"negative height", Tga(10, 1, 0x8000, 24).fill(64, 0)},
      {"too many pixels", Tga(10, 32767, 32767, 32).add({0xFF, 1, 2, 3, 4})},
      {"short pixel block", Tga(2, 4, 4, 24).fill(47, 0)},
  };
  // 0xFFFF and 0x8000 are negative as signed 16-bit sizes; 32767 x 32767 is over a billion pixels;
  // a 4 x 4, 24-bit picture needs 48 pixel bytes and 47 are given.
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

// Cut or corrupt files are refused like every other bad file: the header is
// not read with the stream's fatal typed reads.
TEST(TgaReader, CutFilesAreRefused) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"header cut inside the height", Tga(2, 1, 1, 24).first(13)},
      {"header cut before the depth", Tga(2, 1, 1, 24).first(16)},
      {"header cut after the depth", Tga(2, 1, 1, 24).first(17)},
      {"image id cut short", Tga(2, 1, 1, 24, 0, "abcdef").first(20)},
      // Three pixels wanted, one packet of two given: the next header is missing.
      {"packet header missing", Tga(10, 3, 1, 24).add({0x81, 1, 2, 3})},
      {"run packet's pixel cut short", Tga(10, 3, 1, 24).add({0x82, 1, 2})},
      {"raw packet's pixels cut short", Tga(10, 3, 1, 32).add({0x02, 1, 2, 3, 4, 5, 6, 7, 8})},
  };
  // 0x81 is a run of two, one short of the three pixels wanted; 0x82 needs one 3-byte pixel and
  // gets two bytes; raw 0x02 needs three 4-byte pixels, 12 bytes, and gets 8. The header plus a
  // 6-byte id needs 24 bytes, and 20 are given.
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;

  const CutCase cuts[] = {
      {"plain 24-bit", Tga(2, 3, 2, 24).fill(18, 4), 0},
      {"plain 8-bit with an image id", Tga(2, 2, 2, 8, 0, "id").add({1, 2, 3, 4}), 0},
      {"run-length 32-bit", Tga(10, 3, 2, 32).add({0x81, 1, 2, 3, 4, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                   13, 14, 15, 16}),
       0},
  };
  for (CutCase c : cuts) {
    c.needed = c.file.size();
    imagetest::ExpectEveryCutRefused(c);
  }
}

// A TGA of a type the reader does not take is named by its type, not as a
// damaged or unknown file.
TEST(TgaReader, NamesWhyAFileIsNotRead) {
  auto mapped = [](int type) {
    Bytes file = Tga(type, 1, 1, 8).add({0});
    file[1] = 1;  // a colour map follows
    return file;
  };
  const std::string others = "; the TGA reader takes true-colour ones (types 2 and 10) only";
  const struct {
    const char* name;
    Bytes file;
    std::string why;
  } cases[] = {
      {"greyscale", Tga(3, 1, 1, 8).add({128}), "a greyscale TGA (image type 3)" + others},
      {"run-length greyscale", Tga(11, 1, 1, 8).add({0x80, 128}),
       "a run-length greyscale TGA (image type 11)" + others},
      {"colour-mapped", mapped(1), "a colour-mapped TGA (image type 1)" + others},
      {"run-length colour-mapped", mapped(9), "a run-length colour-mapped TGA (image type 9)" + others},
      {"true colour, cut", Tga(2, 3, 2, 24).fill(5, 0), "cut short or damaged"},
      {"colour-mapped type without a colour map", Tga(1, 1, 1, 8).add({0}),
       "no BMP, GIF, JPEG, PNG or true-colour TGA picture"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "no BMP, GIF, JPEG, PNG or true-colour TGA picture"},
  };
  // A colour-mapped type whose colour-map byte is 0 gets the generic reason rather than its type,
  // as plain text does, while a true-colour file that is merely short is called cut.
  for (const auto& c : cases) {
    EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
    EXPECT_EQ(c.why, Image::WhyNotRead(MemoryStream(c.file))) << c.name;
  }
}

}  // namespace
