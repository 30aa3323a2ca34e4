/*
 * Checks how Image pads storage, fills the padding, limits sizes, converts depth and scale, bleeds
 * transparent pixels, applies a colour key and detects file formats. Each test builds its input in
 * memory with Bytes and MemoryStream and reads channels back through PixelAt, so a pixel is
 * compared as a vector of channel bytes. Images returned by Convert and the loaders are owned by
 * the test through unique_ptr. A null result stands for refused input, and a bad depth ends the
 * process at an assertion.
 */
#include "Wexel/images/Image.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Wexel/images/ImageTestSupport.h"

namespace {

using imagetest::Bytes;
using imagetest::LoadBytes;
using imagetest::MemoryStream;
using imagetest::PixelAt;
using V = std::vector<int>;

// GetPaddedSize rounds up to a power of two of at least 4: zero and negatives give 4, 65 gives 128
// and (1 << 31) + 1 gives 1 << 32. Values above 1 << 62, up to INT64_MAX, stay at 1 << 62.
TEST(ImagePadding, PaddedSizes) {
  const struct {
    int64_t n, padded;
  } cases[] = {{0, 4},     {4, 4},       {5, 8},         {64, 64},       {65, 128}, {1025, 2048},
               {-1, 4},    {-2147483647LL - 1, 4},       {(1LL << 31) + 1, 1LL << 32},
               {1LL << 62, 1LL << 62},   {INT64_MAX, 1LL << 62}};
  // Streaming c.n names the failing row, since the loop body is shared.
  for (const auto& c : cases) EXPECT_EQ(c.padded, GetPaddedSize(c.n)) << c.n;
}

// Each dimension is padded on its own, so 3 x 5 is stored as 4 x 8 and 65 x 1 as 128 x 4.
TEST(ImagePadding, StoredSizes) {
  const struct {
    int w, h, iw, ih;
  } cases[] = {{3, 5, 4, 8}, {3, 2, 4, 4}, {64, 64, 64, 64}, {65, 1, 128, 4}, {0, 0, 4, 4}};
  for (const auto& c : cases) {
    Image image(c.w, c.h, 24);
    EXPECT_EQ(c.iw, image.GetInternalWidth());
    EXPECT_EQ(c.ih, image.GetInternalHeight());
  }
}

// Only the first stored column and the first stored row past the visible area copy the edge;
// padding beyond that stays zero. For (3, 2), sx = 2 and sy = 1, so the expected pixel is (22, 0,
// 200).
TEST(ImagePadding, OneColumnAndOneRowRepeatTheEdge) {
  // 3 x 2 at 24 bits: pixel (x, y) holds (10x + y + 1, 0, 200).
  std::vector<uint8_t> packed;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) packed.insert(packed.end(), {uint8_t(10 * x + y + 1), 0, 200});
  }
  Image image(packed.data(), 3, 2, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      V expected = {0, 0, 0};
      // Clamps to the last visible column and row, which are the pixels the repeated edge copies.
      const int sx = x < 3 ? x : 2, sy = y < 2 ? y : 1;
      // Row 3 is the second padded row, which is never filled, so it keeps the zero default.
      if (y < 3) expected = {10 * sx + sy + 1, 0, 200};
      EXPECT_EQ(expected, PixelAt(image, x, y)) << x << "," << y;
    }
  }
}

// 8192 is accepted in both dimensions. CreateForDecoding and Convert answer an oversized request
// with nullptr instead of ending the process.
TEST(ImagePadding, OutOfRangeSizesAreRefused) {
  EXPECT_TRUE(Image::IsSizeAllowed(8192, 8192));
  EXPECT_FALSE(Image::IsSizeAllowed(8193, 8192));
  EXPECT_FALSE(Image::IsSizeAllowed(65536, 65536));
  EXPECT_FALSE(Image::IsSizeAllowed(-1, 4));
  EXPECT_EQ(nullptr, Image::CreateForDecoding(70000, 70000, 32));
  Image small(2, 2, 32);
  EXPECT_EQ(nullptr, Image::Convert(&small, 65536, 65536, 32));
}

TEST(ImageDeathTest, BadDepthsStopAtTheAssertion) {
  // dup2 sends stdout to stderr inside the child, so text printed to stdout also reaches the
  // matcher, which reads only stderr. Each bad depth must exit with code 255.
  EXPECT_EXIT({ dup2(2, 1); Image image(4, 4, 12); }, testing::ExitedWithCode(255),
              "line #23 of file Wexel/Image:\n\nbpp_ > 0 && bpp_ <= 32 && bpp%8 == 0");
  const uint8_t pixels[8] = {};
  EXPECT_EXIT({ dup2(2, 1); Image image(pixels, 1, 1, 0); }, testing::ExitedWithCode(255),
              "line #33 of file Wexel/Image");
  EXPECT_EXIT({ dup2(2, 1); Image(2, 2, 24).BleedTransparentPixels(); }, testing::ExitedWithCode(255),
              "line #159 of file Wexel/Image:\n\nbpp_ == 16 \\|\\| bpp_ == 32");
  const Image source(2, 2, 24);
  // Converting 24 bits to 8 stops at the same assertion text as the direct bleed call on a 24-bit
  // image.
  EXPECT_EXIT({ dup2(2, 1); Image::Convert(&source, 2, 2, 8); }, testing::ExitedWithCode(255), "line #159 ");
  EXPECT_EXIT({ dup2(2, 1); Image::Convert(&source, 2, 2, 12); }, testing::ExitedWithCode(255), "line #33 ");
}

// Scaling 2 x 2 to 4 x 4 repeats each source pixel over a 2 x 2 block, which is the x / 2, y / 2
// lookup below.
TEST(ImageConvert, ScalesAndChangesDepth) {
  const uint8_t source[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 30, 60, 90, 128};
  Image image(source, 2, 2, 32);
  std::unique_ptr<Image> big(Image::Convert(&image, 4, 4, 32));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(image, x / 2, y / 2), PixelAt(*big, x, y));
  }
  std::unique_ptr<Image> grey(Image::Convert(&image, 2, 2, 16));
  // Pixel (1, 1) is (30, 60, 90, 128); its grey is (30 + 60 + 90) / 3 = 60, and alpha 128 is kept.
  EXPECT_EQ(V({60, 128}), PixelAt(*grey, 1, 1));

  const uint8_t alpha_only[] = {77};
  Image mask(alpha_only, 1, 1, 8);
  std::unique_ptr<Image> rgba(Image::Convert(&mask, 1, 1, 32));
  // An 8-bit pixel is read as alpha only, so the colour comes out white.
  EXPECT_EQ(V({255, 255, 255, 77}), PixelAt(*rgba, 0, 0));
}

TEST(ImageConvert, FromTwentyFourBitsBleedsThePadding) {
  const uint8_t source[] = {90, 90, 90};
  Image image(source, 1, 1, 24);
  std::unique_ptr<Image> rgba(Image::Convert(&image, 1, 1, 32));
  // (1, 0) repeats the edge, opaque; (2, 0) is padding: transparent, and its
  // 3x3 block holds two copies of the edge pixel, (1, 0) and (1, 1).
  EXPECT_EQ(V({90, 90, 90, 255}), PixelAt(*rgba, 1, 0));
  // The block mean is 2 * 90 / 9 = 20 for each colour channel, while alpha stays 0.
  EXPECT_EQ(V({20, 20, 20, 0}), PixelAt(*rgba, 2, 0));
}

TEST(ImageBleed, WrapsAroundAndUsesUpdatedNeighbours) {
  // 4 x 4, 16 bits: every pixel (200, 255) except (0, 0) and (1, 0), transparent.
  std::vector<uint8_t> packed;
  for (int i = 0; i < 16; ++i) packed.insert(packed.end(), {200, 255});
  // Zeroing both bytes of pixels 0 and 1 makes (0, 0) and (1, 0) grey 0 with alpha 0.
  packed[0] = packed[1] = 0;
  packed[2] = packed[3] = 0;
  Image image(packed.data(), 4, 4, 16);
  // Pixels are visited in row order, so (1, 0) sees the new value of (0, 0): 1400 / 9 = 155, then
  // (1400 + 155) / 9 = 172, using integer division.
  image.BleedTransparentPixels();
  // (0, 0): seven neighbours of 200 (wrapping) plus two of 0.
  EXPECT_EQ(V({1400 / 9, 0}), PixelAt(image, 0, 0));
  // (1, 0): seven of 200, itself 0 and (0, 0) already bled.
  EXPECT_EQ(V({(1400 + 1400 / 9) / 9, 0}), PixelAt(image, 1, 0));
}

// A 24-bit BMP, bottom-up rows, from top-down (r, g, b) pixels.
Bytes Bmp24(int width, int height, const std::vector<V>& top_down) {
  // BMP rows are padded to four bytes; width 3 gives 9 bytes, rounded to 12.
  const int row_bytes = (width * 3 + 3) & ~3;
  Bytes b;
  // File header: the signature, a total size of the 54 header bytes plus the pixel rows, a
  // reserved word, and pixel data starting at offset 54.
  b.text("BM").u32(54 + row_bytes * height).u32(0).u32(54);
  // A 40-byte info header with a positive height (rows stored bottom-up), one plane, 24 bits, no
  // compression and zeros for the rest.
  b.u32(40).u32(width).u32(height).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const V& p = top_down[y * width + x];
      // BMP stores each pixel as blue, green, red.
      b.u8(p[2]).u8(p[1]).u8(p[0]);
    }
    b.fill(row_bytes - width * 3, 0);
  }
  return b;
}

// The key turns matching pixels transparent in a 32-bit result. Tolerance 1 also catches the pixel
// whose red is one less, while the grey pixel stays opaque either way.
TEST(ImageColorKey, KeyedPixelsBecomeTransparent) {
  const V magenta = {255, 0, 255}, near = {254, 0, 255}, grey = {128, 128, 128};
  Bytes file = Bmp24(3, 1, {magenta, near, grey});
  for (int tolerance : {0, 1}) {
    std::unique_ptr<Image> image(Image::LoadWithColorKey(MemoryStream(file), kMagenta, tolerance));
    ASSERT_TRUE(image);
    EXPECT_EQ(32, image->GetBpp());
    EXPECT_EQ(0, PixelAt(*image, 0, 0)[3]);
    EXPECT_EQ(tolerance == 0 ? 255 : 0, PixelAt(*image, 1, 0)[3]);
    EXPECT_EQ(V({128, 128, 128, 255}), PixelAt(*image, 2, 0));
  }
}

// The keyed pixel takes the mean of its 3 x 3 block: red (8 * 128 + 255) / 9 = 142 and green 8 *
// 128 / 9 = 113. Its opaque neighbour is unchanged.
TEST(ImageColorKey, TransparentPixelTakesTheMeanOfItsBlock) {
  std::vector<V> pixels(16, V{128, 128, 128});
  pixels[5] = {255, 0, 255};
  Bytes file = Bmp24(4, 4, pixels);
  std::unique_ptr<Image> image(Image::LoadWithColorKey(MemoryStream(file), kMagenta, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ(V({142, 113, 142, 0}), PixelAt(*image, 1, 1));
  EXPECT_EQ(V({128, 128, 128, 255}), PixelAt(*image, 2, 1));
}

// Keying runs after the edge copy, so the copied magenta column and row become transparent as
// well, while copies of grey pixels stay opaque.
TEST(ImageColorKey, RepeatedEdgeIsKeyedToo) {
  // 3 x 1: the stored column 3 and row 1 repeat the magenta edge pixel; left
  // opaque they would bleed magenta into filtered edges.
  Bytes file = Bmp24(3, 1, {{10, 10, 10}, {10, 10, 10}, {255, 0, 255}});
  std::unique_ptr<Image> image(Image::LoadWithColorKey(MemoryStream(file), kMagenta, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ(0, PixelAt(*image, 3, 0)[3]);
  EXPECT_EQ(0, PixelAt(*image, 3, 1)[3]);
  EXPECT_EQ(255, PixelAt(*image, 0, 1)[3]);
}

TEST(ImageColorKey, OnlyTwentyFourBitPictures) {
  // A 32-bit BMP.
  Bytes b;
  // The file is 58 bytes: 54 header bytes plus one 4-byte pixel.
  b.text("BM").u32(58).u32(0).u32(54);
  b.u32(40).u32(1).u32(1).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  b.u32(0xFF102030);
  // A plain Load accepts the 32-bit file, so the null from LoadWithColorKey comes from the depth
  // check and not from a bad file.
  EXPECT_TRUE(LoadBytes(b));
  EXPECT_EQ(nullptr, Image::LoadWithColorKey(MemoryStream(b), kMagenta, 0));
  EXPECT_EQ(nullptr, Image::LoadWithColorKey(MemoryStream(Bytes{1, 2, 3}), kMagenta, 0));
}

// Every detector must accept its signature and leave the stream at position 0. IsBmp looks only at
// the leading BM, so the bytes after it do not matter.
TEST(ImageLoad, FormatDetection) {
  const uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes bm_then_png;
  bm_then_png.text("BM").add({png_signature, png_signature + 8});
  Bytes png_only;
  png_only.add({png_signature, png_signature + 8});
  const struct {
    const char* name;
    Bytes bytes;
    bool (*test)(InputStream);
  } cases[] = {
      {"bmp", bm_then_png, IsBmp},        {"gif87", Bytes().text("GIF87a"), IsGif},
      {"gif89", Bytes().text("GIF89a"), IsGif}, {"jpeg", {0xFF, 0xD8, 0xFF}, IsJpeg},
      {"tga 2", {0, 0, 2}, IsTga},        {"tga 10", {5, 0, 10}, IsTga},
      {"png", png_only, IsPng},
  };
  for (const auto& c : cases) {
    InputStream stream = MemoryStream(c.bytes);
    EXPECT_TRUE(c.test(stream)) << c.name;
    EXPECT_EQ(0, stream->GetPosition()) << c.name;
  }
  // Near misses: a GIF version other than 87a or 89a, two of the three JPEG bytes, a TGA type byte
  // at the wrong offset, and a lone B.
  EXPECT_FALSE(IsGif(MemoryStream(Bytes().text("GIF88a"))));
  EXPECT_FALSE(IsJpeg(MemoryStream(Bytes{0xFF, 0xD8})));
  EXPECT_FALSE(IsTga(MemoryStream(Bytes{0, 1, 2})));
  EXPECT_FALSE(IsBmp(MemoryStream(Bytes{'B'})));
}

// The input that begins with BM and continues with a PNG signature passes IsBmp, so it is decoded
// as BMP and fails rather than being retried as PNG. Truncated, empty and missing inputs also give
// nullptr.
TEST(ImageLoad, TheFirstMatchingReaderDecides) {
  const uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes bm_then_png;
  bm_then_png.text("BM").add({png_signature, png_signature + 8});
  EXPECT_EQ(nullptr, LoadBytes(bm_then_png));
  EXPECT_EQ(nullptr, LoadBytes(Bytes{0xFF, 0xD8, 0xFF}));
  EXPECT_EQ(nullptr, LoadBytes(Bytes{0xFF, 0xD8}));
  EXPECT_EQ(nullptr, LoadBytes(Bytes{}));
  EXPECT_EQ(nullptr, Image::Load(InputStream("/nonexistent/picture.png")));
}

}  // namespace
