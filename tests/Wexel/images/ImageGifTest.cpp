/*
 * Builds GIF files byte by byte and checks how LoadBytes decodes or refuses them. LzwWriter packs
 * code sequences into GIF data sub-blocks and tracks the code size the way a decoder would.
 * Literals wraps one such stream in a GifFile, and the tests adjust its fields (tables,
 * extensions, interlace flag, data, trailing bytes). Build then lays out header, screen
 * descriptor, extensions, image descriptor and data in file order. Expected pixels come from
 * Colours, which uses the same (10i, 20i, 30i) formula as ColourTable.
 */
#include <gtest/gtest.h>

#include "Wexel/images/ImageTestSupport.h"

namespace {

using imagetest::Bytes;
using imagetest::CutCase;
using imagetest::DecodeCase;
using imagetest::ExpectDecodes;
using imagetest::LoadBytes;
using imagetest::PixelAt;
using imagetest::VisiblePixels;
using V = std::vector<int>;

// Writes codes the way an encoder that never reuses a string would: every
// code after the first since a clear adds a table entry, and the code size
// follows the table exactly as a decoder's does.
class LzwWriter {
 public:
  // The clear code is 2^min_code_size and the end code is one above it; minimum size 4 gives clear
  // 16, end 17 and first free entry 18.
  explicit LzwWriter(int min_code_size) : clear_(1 << min_code_size), min_code_size_(min_code_size) {
    Reset();
  }

  LzwWriter& Clear() {
    Put(clear_);
    Reset();
    return *this;
  }
  // The first code after a clear makes no entry, and each later one makes one until entry 4095
  // exists. The size rises when the next entry reaches 2^size, up to 12 bits. With minimum size 2,
  // codes 1, 2, 6 bring the next entry from 6 to 8, so the following code is written in 4 bits.
  LzwWriter& Code(int code) {
    Put(code);
    if (first_) {
      first_ = false;
    } else if (next_ < 4096) {
      ++next_;
      if (next_ >= (1 << size_) && size_ < 12) ++size_;
    }
    return *this;
  }
  LzwWriter& Codes(const std::vector<int>& codes) {
    for (int c : codes) Code(c);
    return *this;
  }
  LzwWriter& End() {
    Put(clear_ + 1);
    return *this;
  }
  // Lets a test check the current code size, e.g. that a full table has reached 12 bits.
  int size() const { return size_; }

  // The code bytes as data sub-blocks and their terminator.
  Bytes Blocks(size_t block_size = 255, bool terminate = true) const {
    // Works on a copy and flushes the partly filled byte there, so the writer is left unchanged
    // and Blocks can be called again.
    std::vector<uint8_t> bytes = bytes_;
    if (bit_count_ % 8) bytes.push_back(static_cast<uint8_t>(pending_));
    Bytes out;
    // Each sub-block is a length byte (1..block_size) followed by that many bytes; block_size 1
    // puts every byte in its own block.
    for (size_t i = 0; i < bytes.size(); i += block_size) {
      const size_t n = std::min(block_size, bytes.size() - i);
      out.u8(int(n)).add(std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + n));
    }
    // With terminate false, the zero-length block that ends the data is left out.
    if (terminate) out.u8(0);
    return out;
  }

 private:
  // State after a clear: code size one above the minimum, next entry two past the clear code.
  void Reset() {
    size_ = min_code_size_ + 1;
    next_ = clear_ + 2;
    first_ = true;
  }
  // GIF packs codes least significant bit first; pending_ gathers bits until a byte is complete.
  void Put(int code) {
    for (int i = 0; i < size_; ++i) {
      pending_ |= ((code >> i) & 1) << (bit_count_ % 8);
      if (++bit_count_ % 8 == 0) {
        bytes_.push_back(static_cast<uint8_t>(pending_));
        pending_ = 0;
      }
    }
  }

  const int clear_;
  const int min_code_size_;
  int size_ = 0, next_ = 0;
  bool first_ = true;
  std::vector<uint8_t> bytes_;
  int pending_ = 0;
  // Total bits written; its remainder mod 8 is the bit position within pending_.
  long bit_count_ = 0;
};

// Colour i of the test palettes is (10i, 20i, 30i) mod 256.
Bytes ColourTable(int entries) {
  Bytes t;
  for (int i = 0; i < entries; ++i) t.u8(10 * i).u8(20 * i).u8(30 * i);
  return t;
}

// The expected RGB bytes for a list of palette indices, in pixel order.
Bytes Colours(const std::vector<int>& indices) {
  Bytes out;
  for (int i : indices) out.u8(10 * i).u8(20 * i).u8(30 * i);
  return out;
}

// Gives the GIF size field: the smallest n for which 2^(n+1) three-byte entries hold the table. 48
// bytes (16 entries) give 3, 6 bytes give 0, 768 bytes give 7.
int TableSizeBits(size_t table_bytes) {
  int n = 0;
  while ((3u << (n + 1)) < table_bytes) ++n;
  return n;
}

struct GifFile {
  // The defaults are a 1x1 picture with a 16-entry global table, minimum code size 4 and the
  // trailer 0x3B after the data.
  int width = 1, height = 1;
  Bytes global = ColourTable(16);
  Bytes extensions;
  bool interlaced = false;
  Bytes local;
  int min_code_size = 4;
  Bytes data;
  Bytes after = {0x3B};
};

Bytes Build(const GifFile& g) {
  Bytes b;
  b.text("GIF89a").u16(g.width).u16(g.height);
  // In the screen flags, 0x80 marks a global table and the low bits give its size; background
  // index and aspect ratio are zero.
  b.u8(g.global.empty() ? 0 : 0x80 | TableSizeBits(g.global.size())).u8(0).u8(0).add(g.global);
  b.add(g.extensions);
  int flags = g.interlaced ? 0x40 : 0;
  if (!g.local.empty()) flags |= 0x80 | TableSizeBits(g.local.size());
  // Image descriptor: 0x2C, left and top 0, the same size as the screen. Its flags add 0x40 for
  // interlace, and 0x80 plus the size for a local table.
  b.u8(0x2C).u16(0).u16(0).u16(g.width).u16(g.height).u8(flags).add(g.local);
  b.u8(g.min_code_size).add(g.data).add(g.after);
  return b;
}

// Every index is sent as a literal code, so each code is one pixel and no table entry is ever
// referenced.
GifFile Literals(int width, int height, const std::vector<int>& indices, int min_code_size = 4) {
  GifFile g;
  g.width = width;
  g.height = height;
  g.min_code_size = min_code_size;
  g.data = LzwWriter(min_code_size).Clear().Codes(indices).End().Blocks();
  return g;
}

Bytes ControlBlock(int flags, int index, int size = 4) {
  Bytes b;
  // A graphic control extension: block size byte, flags (bit 0 marks the transparent index), two
  // zero delay bytes and the index. Resizing to 3 + size cuts it short, so size 1 keeps only 21 F9
  // 01 and the flags.
  b.u8(0x21).u8(0xF9).u8(size).u8(flags).u8(0).u8(0).u8(index);
  b.resize(3 + size);
  return b.u8(0);
}

TEST(GifReader, Decodes) {
  GifFile comment = Literals(2, 1, {3, 4});
  // A comment extension with sub-blocks "abc" and "de", then a control block whose flag is clear,
  // so index 3 stays opaque.
  comment.extensions = Bytes{0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0}.add(ControlBlock(0, 3));
  GifFile local = Literals(1, 1, {1});
  local.local = Bytes{1, 2, 3, 4, 5, 6};
  GifFile no_end = Literals(2, 1, {1, 2});
  no_end.data = LzwWriter(4).Clear().Codes({1, 2}).Blocks(255, false);
  no_end.after = {};
  GifFile two_images = Literals(1, 1, {7});
  // A second 1x1 image descriptor at 0,0 with code 9 follows; only the first image's colour 7 is
  // expected.
  two_images.after = Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 4}.add(LzwWriter(4).Clear().Code(9).End().Blocks()).u8(0x3B);
  GifFile small_blocks = Literals(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  small_blocks.data = LzwWriter(4).Clear().Codes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).End().Blocks(1);
  GifFile unset = Literals(1, 1, {3}, 2);
  // A 2-entry table, so index 3 has no colour in it.
  unset.global = ColourTable(2);
  // Size 2: clear 4, end 5, 3-bit codes until entry 7 is made, then 4 bits.
  GifFile grows = Literals(6, 1, {}, 2);
  grows.global = ColourTable(4);
  grows.data = LzwWriter(2).Clear().Codes({1, 2, 6, 7}).End().Blocks();
  // Clear, 1, then code 6 = next free entry (the string 1 1 1 case).
  GifFile kwkwk = Literals(3, 1, {}, 2);
  kwkwk.global = ColourTable(4);
  kwkwk.data = LzwWriter(2).Clear().Codes({1, 6}).End().Blocks();

  // The 87a case overwrites byte 4, the '9' of GIF89a, with '7'.
  const DecodeCase cases[] = {
      {"plain 89a", Build(Literals(2, 2, {0, 1, 2, 3})), 2, 2, 24, Colours({0, 1, 2, 3})},
      {"87a", [] { Bytes b = Build(Literals(1, 1, {2})); b[4] = '7'; return b; }(), 1, 1, 24, Colours({2})},
      {"extensions skipped, control block without the flag", Build(comment), 2, 1, 24, Colours({3, 4})},
      {"local table overrides the global one", Build(local), 1, 1, 24, {4, 5, 6}},
      {"no end code and no trailer", Build(no_end), 2, 1, 24, Colours({1, 2})},
      {"the first of two images", Build(two_images), 1, 1, 24, Colours({7})},
      {"codes across one-byte blocks", Build(small_blocks), 5, 2, 24, Colours({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
      {"entries no table sets are black", Build(unset), 1, 1, 24, {0, 0, 0}},
      {"code size grows once the next entry reaches 8", Build(grows), 6, 1, 24, Colours({1, 2, 1, 2, 2, 1})},
      {"a code equal to the next entry", Build(kwkwk), 3, 1, 24, Colours({1, 1, 1})},
      {"zero width", Build(Literals(0, 3, {})), 0, 3, 24, {}},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(GifReader, InterlacedRowOrder) {
  const struct {
    int height;
    std::vector<int> index_of_row;  // the decoded row each stored row gets
  } cases[] = {{8, {0, 4, 2, 5, 1, 6, 3, 7}}, {3, {0, 2, 1}}, {1, {0}}, {5, {0, 3, 2, 4, 1}}};
  for (const auto& c : cases) {
    std::vector<int> decoded;
    // Stored row i is index i, and its red value 10i shows which stored row landed at each decoded
    // row. For height 5 the passes place stored rows 0, 1, 2, 3, 4 at rows 0, 4, 2, 1, 3, so row 1
    // shows stored row 3.
    for (int i = 0; i < c.height; ++i) decoded.push_back(i);
    GifFile g = Literals(1, c.height, decoded);
    g.interlaced = true;
    std::unique_ptr<Image> image = LoadBytes(Build(g));
    ASSERT_TRUE(image);
    for (int y = 0; y < c.height; ++y) {
      EXPECT_EQ(10 * c.index_of_row[y], PixelAt(*image, 0, y)[0]) << c.height << " row " << y;
    }
  }
}

TEST(GifReader, TransparentIndexGivesAlphaAndBleeds) {
  GifFile g = Literals(2, 2, {5, 1, 1, 1});
  g.extensions = ControlBlock(1, 5);
  std::unique_ptr<Image> image = LoadBytes(Build(g));
  ASSERT_TRUE(image);
  // Setting a transparent index makes the picture 32-bit.
  EXPECT_EQ(32, image->GetBpp());
  EXPECT_EQ(V({10, 20, 30, 255}), PixelAt(*image, 1, 0));
  // Its 3x3 block (wrapping through the zero padding): itself (50, 100, 150)
  // and three pixels of (10, 20, 30).
  EXPECT_EQ(V({80 / 9, 160 / 9, 240 / 9, 0}), PixelAt(*image, 0, 0));
}

TEST(GifReader, TableFullKeepsTwelveBitsUntilAClear) {
  // Size 8: 3838 entries fill the table (258 to 4095); then 100 codes at 12
  // bits, a clear, and codes at 9 bits again.
  std::vector<int> first, second, third;
  // Size 8 gives clear 256, end 257 and entries 258 to 4095. The first code makes no entry, so
  // 3839 codes fill the table. i % 251 keeps every code a literal colour.
  for (int i = 0; i < 3939; ++i) (i < 3839 ? first : second).push_back(i % 251);
  // 3839 + 100 + 61 = 4000 codes at one pixel each, which matches the width.
  for (int i = 0; i < 61; ++i) third.push_back((7 * i) % 256);
  LzwWriter w(8);
  w.Clear().Codes(first);
  ASSERT_EQ(12, w.size());
  w.Codes(second).Clear().Codes(third).End();
  GifFile g;
  g.width = 4000;
  g.global = ColourTable(256);
  g.min_code_size = 8;
  g.data = w.Blocks();
  std::unique_ptr<Image> image = LoadBytes(Build(g));
  ASSERT_TRUE(image);
  std::vector<int> all = first;
  all.insert(all.end(), second.begin(), second.end());
  all.insert(all.end(), third.begin(), third.end());
  EXPECT_EQ(static_cast<std::vector<uint8_t>>(Colours(all)), VisiblePixels(*image));
}

TEST(GifReader, RefusesHostileFiles) {
  // Keeps a file's layout and swaps only its LZW data.
  auto with_data = [](GifFile g, Bytes data) {
    g.data = data;
    return Build(g);
  };
  const GifFile two = Literals(2, 1, {1, 2});
  GifFile wide = Literals(1, 1, {1});
  wide.width = wide.height = 65535;
  // Minimum size 9 lets 300 be a literal code, yet no colour table has more than 256 entries.
  GifFile big_index = Literals(1, 1, {300}, 9);
  GifFile size_12 = Literals(1, 1, {1});
  size_12.min_code_size = 12;
  GifFile size_13 = size_12;
  size_13.min_code_size = 13;
  // Minimum size 12 would make the first codes 13 bits, past the 12-bit limit. Code 30 exceeds the
  // next entry, 18, and 18 is no colour in a 16-entry table. 0x87 promises 256 entries (768 bytes)
  // but only 100 follow. Length 40 promises more bytes than remain, and 0x99 starts no known
  // block.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"minimum code size 12", Build(size_12)},
      {"minimum code size 13", Build(size_13)},
      {"code beyond the next entry", with_data(two, LzwWriter(4).Clear().Codes({1, 30}).End().Blocks())},
      {"first code after a clear is not a colour", with_data(two, LzwWriter(4).Clear().Codes({18, 1}).End().Blocks())},
      {"end code first after a clear", with_data(two, LzwWriter(4).Clear().End().Blocks())},
      {"data ends right after a clear", with_data(two, LzwWriter(4).Clear().Blocks())},
      {"data ends after a clear mid-picture", with_data(two, LzwWriter(4).Clear().Code(1).Clear().Blocks())},
      {"end code before the last pixel", with_data(two, LzwWriter(4).Clear().Code(1).End().Blocks())},
      {"sub-blocks end before the last pixel",
       with_data(Literals(2, 1, {1, 2}, 7), LzwWriter(7).Clear().Code(1).Blocks())},
      {"sub-block longer than the file", with_data(two, Bytes{40, 1, 2})},
      {"index above 255", Build(big_index)},
      {"65535 x 65535", Build(wide)},
      {"unknown block", [&] { GifFile g = two; g.extensions = {0x99}; return Build(g); }()},
      {"trailer before any image", Bytes().text("GIF89a").u16(1).u16(1).u8(0).u8(0).u8(0).u8(0x3B)},
      {"global table cut short", Bytes().text("GIF89a").u16(1).u16(1).u8(0x87).u8(0).u8(0).fill(100, 0)},
      {"extension cut short", Bytes().text("GIF89a").u16(1).u16(1).u8(0).u8(0).u8(0).add({0x21, 0xF9, 4, 1})},
  };
  // Every file must give null rather than a picture.
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

// The reader stops after the last pixel: only the sub-blocks' terminator and
// the trailer may be missing.
TEST(GifReader, EveryCutFileIsRefused) {
  std::vector<int> indices;
  for (int i = 0; i < 30; ++i) indices.push_back(i % 16);
  // 30 indices fill 6x5 exactly; index 3 is transparent.
  GifFile transparent = Literals(6, 5, indices);
  transparent.extensions = ControlBlock(1, 3);
  transparent.local = ColourTable(16);
  GifFile interlaced = Literals(3, 10, indices);
  interlaced.interlaced = true;
  // A clear follows the last pixel, then the end code, all in 7-byte sub-blocks.
  interlaced.data = LzwWriter(4).Clear().Codes(indices).Clear().End().Blocks(7);
  const CutCase cases[] = {
      {"transparent with a local table", Build(transparent), 0},
      {"interlaced in blocks of 7", Build(interlaced), 0},
  };
  for (CutCase c : cases) {
    // The last two bytes are the sub-block terminator and the trailer, the only ones the reader
    // may go without; the value depends on each built file's length.
    c.needed = c.file.size() - 2;
    imagetest::ExpectEveryCutRefused(c);
  }
}

TEST(GifReader, ShortControlBlockSetsNoTransparency) {
  // Block sizes 0, 1 and 3 all end before the transparent index byte, so the set flag must not
  // make the picture 32-bit.
  for (int size : {0, 1, 3}) {
    GifFile g = Literals(1, 1, {1});
    g.extensions = ControlBlock(1, 1, size);
    std::unique_ptr<Image> image = LoadBytes(Build(g));
    ASSERT_TRUE(image) << size;
    EXPECT_EQ(24, image->GetBpp()) << size;
  }
}

}  // namespace
