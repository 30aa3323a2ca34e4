/*
 * Writes PNG files with libpng and JPEG files with libjpeg into memory, then checks LoadBytes on
 * them and on byte-level edits of them. PngPicture describes a picture, including its already
 * packed rows, and WritePng encodes it; Rgb8 fills an 8-bit RGB gradient. WithPngSize and
 * FindChunk find or patch chunks, so tests can rewrite the header size or the image data under
 * valid checksums. WriteJpeg encodes a gradient, which the JPEG tests cut, patch in the frame
 * header or overwrite in the scan. The tests cover conversion of each PNG colour type to RGBA,
 * interlacing, and refusal of cut, corrupt or oversized files.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "Wexel/images/ImageTestSupport.h"

namespace {

using imagetest::Bytes;
using imagetest::CutCase;
using imagetest::LoadBytes;
using imagetest::PixelAt;
using imagetest::VisiblePixels;
using V = std::vector<int>;

struct PngPicture {
  int width = 1, height = 1;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> trns_alpha;     // palette pictures
  png_color_16 trns_colour{};           // grey and RGB pictures
  bool has_trns_colour = false;
  std::vector<uint8_t> rows;            // packed rows as the PNG stores them
};

// The libpng write callback; png_get_io_ptr returns the vector given to png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes WritePng(const PngPicture& p) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On a libpng error, control returns here through longjmp; the test fails and an empty Bytes
  // comes back.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the test picture";
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
  if (!p.trns_alpha.empty()) png_set_tRNS(png, info, p.trns_alpha.data(), int(p.trns_alpha.size()), nullptr);
  if (p.has_trns_colour) png_set_tRNS(png, info, nullptr, 0, &p.trns_colour);
  png_write_info(png, info);
  // The row length in bytes comes from the header, e.g. 40 × 3 = 120 for 8-bit RGB at width 40.
  // p.rows must hold height times this.
  const size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows;
  for (int y = 0; y < p.height; ++y) rows.push_back(const_cast<png_bytep>(p.rows.data() + y * row_bytes));
  // png_write_image runs the Adam7 passes itself when interlacing is on, so rows are always given
  // in plain top-to-bottom order.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return Bytes(out);
}

// Pixel (x, y) is (17x, 23y, x XOR y) cut to a byte, so (12, 10) is (204, 230, 6).
PngPicture Rgb8(int width, int height) {
  PngPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.rows.insert(p.rows.end(), {uint8_t(x * 17), uint8_t(y * 23), uint8_t(x ^ y)});
  }
  return p;
}

struct PngCase {
  const char* name;
  PngPicture picture;
  Bytes pixels;  // 32-bit, top row first
};

TEST(PngReader, DecodesEveryColourTypeToRgba) {
  PngPicture palette;
  palette.width = 3;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  // One index per byte at 8-bit depth: 2, 0, 1.
  palette.rows = {2, 0, 1};
  PngPicture palette_trns = palette;
  // Entries 0 and 1 get alpha 0 and 128; entry 2, past the end of the list, stays opaque.
  palette_trns.trns_alpha = {0, 128};

  PngPicture grey1;
  grey1.width = 3;
  grey1.color_type = PNG_COLOR_TYPE_GRAY;
  grey1.bit_depth = 1;
  grey1.rows = {0xA0};  // 1, 0, 1

  PngPicture rgba16;
  rgba16.color_type = PNG_COLOR_TYPE_RGBA;
  rgba16.bit_depth = 16;
  // One pixel with 16-bit channels 0x1234, 0xABCD, 0xFF00 and 0x8001, stored big-endian.
  rgba16.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0x80, 0x01};

  PngPicture rgb_trns = Rgb8(2, 1);
  rgb_trns.has_trns_colour = true;
  rgb_trns.trns_colour.red = 0;
  rgb_trns.trns_colour.green = 0;
  // The key is black, which is exactly pixel (0, 0) of Rgb8(2, 1); the expected result still gives
  // that pixel alpha 255.
  rgb_trns.trns_colour.blue = 0;

  PngPicture grey_alpha;
  grey_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey_alpha.rows = {99, 7};

  // In the 1-bit grey case, 1 scales to 255 and 0 to 0 in all three colour channels.
  const PngCase cases[] = {
      {"palette without tRNS", palette, {70, 80, 90, 255, 10, 20, 30, 255, 40, 50, 60, 255}},
      {"palette with tRNS", palette_trns, {70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128}},
      {"1-bit grey", grey1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"16-bit RGBA keeps the high bytes", rgba16, {0x12, 0xAB, 0xFF, 0x80}},
      {"RGB tRNS is not expanded", rgb_trns, {0, 0, 0, 255, 17, 0, 1, 255}},
      {"grey with alpha", grey_alpha, {99, 99, 99, 7}},
  };
  for (const PngCase& c : cases) {
    std::unique_ptr<Image> image = LoadBytes(WritePng(c.picture));
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(32, image->GetBpp()) << c.name;
    EXPECT_EQ(c.picture.width, image->GetWidth()) << c.name;
    EXPECT_EQ(static_cast<std::vector<uint8_t>>(c.pixels), VisiblePixels(*image)) << c.name;
  }
}

TEST(PngReader, InterlacedDecodesLikeItsTwin) {
  PngPicture plain = Rgb8(13, 11);
  PngPicture interlaced = plain;
  interlaced.interlaced = true;
  std::unique_ptr<Image> a = LoadBytes(WritePng(plain));
  std::unique_ptr<Image> b = LoadBytes(WritePng(interlaced));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(VisiblePixels(*a), VisiblePixels(*b));
  // 12 × 17 = 204, 10 × 23 = 230, and 12 XOR 10 = 6.
  EXPECT_EQ(V({12 * 17, 10 * 23, 12 ^ 10, 255}), PixelAt(*b, 12, 10));
  // Padding follows the usual rule: the edge column repeats.
  EXPECT_EQ(PixelAt(*b, 12, 3), PixelAt(*b, 13, 3));
}

// Rewrites the IHDR size and its CRC.
Bytes WithPngSize(Bytes png, uint32_t width, uint32_t height) {
  // IHDR layout: 8 signature bytes, length at 8, type at 12, then width at 16 and height at 20,
  // both big-endian, and the CRC at 29.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(width >> (24 - 8 * i));
    png[20 + i] = uint8_t(height >> (24 - 8 * i));
  }
  // The CRC covers the type and the 13 data bytes, which is 17 bytes from offset 12.
  const uint32_t crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

TEST(PngReader, RefusesBrokenAndOversizedFiles) {
  const Bytes good = WritePng(Rgb8(40, 40));
  ASSERT_TRUE(LoadBytes(good));
  Bytes bad_crc = good;
  // Byte 30 lies inside the IHDR CRC.
  bad_crc[30] ^= 1;
  // 70000 × 1 exceeds the width limit, while 60000 × 60000 is 3.6 billion pixels even though each
  // side on its own is allowed.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"truncated inside the image data", good.first(good.size() - 30)},
      {"signature only", good.first(8)},
      {"header checksum wrong", bad_crc},
      {"width above 65536", WithPngSize(good, 70000, 1)},
      {"too many pixels", WithPngSize(good, 60000, 60000)},
  };
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

// The offset of the first chunk of that type (its length field).
size_t FindChunk(const Bytes& png, const char* type) {
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence the
  // step of 12 + length.
  for (size_t at = 8; at + 8 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (memcmp(&png[at + 4], type, 4) == 0) return at;
    at += 12 + length;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  // 0 can never be a chunk offset, since the signature occupies it.
  return 0;
}

// The reader stops after the last row: only the IEND chunk may be missing.
TEST(PngReader, EveryCutFileIsRefused) {
  PngPicture palette;
  palette.width = palette.height = 9;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  palette.interlaced = true;
  palette.palette = {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}};
  palette.trns_alpha = {0, 128};
  // At 8-bit depth palette rows hold one index per byte, so 81 bytes fill 9 × 9.
  for (int i = 0; i < 81; ++i) palette.rows.push_back(uint8_t(i % 3));
  const CutCase cases[] = {
      {"RGB 40 x 40", WritePng(Rgb8(40, 40)), 0},
      {"interlaced palette with tRNS", WritePng(palette), 0},
  };
  for (CutCase c : cases) {
    // Cuts before the IEND chunk must be refused; only IEND may be missing.
    c.needed = FindChunk(c.file, "IEND");
    imagetest::ExpectEveryCutRefused(c);
  }
}

// Image data that inflates wrongly, or to too few rows, under a right
// checksum: libpng's errors, so refused.
TEST(PngReader, CorruptImageDataIsRefused) {
  const Bytes good = WritePng(Rgb8(40, 40));
  const size_t idat = FindChunk(good, "IDAT");
  const size_t length = size_t(good[idat]) << 24 | good[idat + 1] << 16 | good[idat + 2] << 8 | good[idat + 3];
  // Rebuilds the file with the first IDAT's contents replaced and its length and CRC recomputed,
  // so only the inflate step sees the damage. The chunks after it are kept.
  auto with_data = [&](Bytes data) {
    Bytes out = good.first(idat);
    out.u8(int(data.size() >> 24)).u8(int(data.size() >> 16)).u8(int(data.size() >> 8)).u8(int(data.size()));
    Bytes chunk = Bytes().text("IDAT").add(data);
    const uLong crc = crc32(0, chunk.data(), uInt(chunk.size()));
    out.add(chunk).u8(int(crc >> 24)).u8(int(crc >> 16)).u8(int(crc >> 8)).u8(int(crc));
    return out.add(Bytes(std::vector<uint8_t>(good.begin() + idat + 12 + length, good.end())));
  };
  // The first IDAT's payload, after its length and type fields.
  const Bytes data(std::vector<uint8_t>(good.begin() + idat + 8, good.begin() + idat + 8 + length));
  Bytes garbled = data;
  // Starting at 2 leaves the two-byte zlib header intact, so the damage lies inside the deflate
  // stream.
  for (size_t i = 2; i < garbled.size(); i += 3) garbled[i] ^= 0x5A;
  // The unchanged data must still load, so the refusals below come from the data alone.
  ASSERT_TRUE(LoadBytes(with_data(data)));
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"garbled deflate data", with_data(garbled)},
      {"deflate data cut in half", with_data(data.first(data.size() / 2))},
      {"no image data", with_data(Bytes())},
  };
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

Bytes WriteJpeg(int width, int height, int components, J_COLOR_SPACE space, int quality = 90,
                bool progressive = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The standard error manager ends the process on a fatal libjpeg error.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size as it compresses; the buffer is released with free
  // after copying.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * components);
  // next_scanline advances by one with each jpeg_write_scanlines call.
  while (info.next_scanline < info.image_height) {
    const int y = info.next_scanline;
    for (int x = 0; x < width; ++x) {
      // Channel 0 is 4x, channel 1 is 4y and any other channel is 128, so (20, 10) in RGB is (80,
      // 40, 128).
      for (int c = 0; c < components; ++c) row[x * components + c] = uint8_t(c == 0 ? 4 * x : c == 1 ? 4 * y : 128);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(std::vector<uint8_t>(buffer, buffer + size));
  free(buffer);
  return out;
}

TEST(JpegReader, ColourPicturesDecodeToTwentyFourBits) {
  std::unique_ptr<Image> image = LoadBytes(WriteJpeg(40, 30, 3, JCS_RGB));
  ASSERT_TRUE(image);
  EXPECT_EQ(24, image->GetBpp());
  EXPECT_EQ(40, image->GetWidth());
  EXPECT_EQ(30, image->GetHeight());
  const V pixel = PixelAt(*image, 20, 10);
  // Lossy coding, so each channel only has to be within 6 of the written value.
  EXPECT_NEAR(80, pixel[0], 6);
  EXPECT_NEAR(40, pixel[1], 6);
  EXPECT_NEAR(128, pixel[2], 6);
}

// libjpeg makes up whatever a cut file lacks (grey); such a picture is
// refused, not shown. So is one whose header claims far more than it holds.
TEST(JpegReader, EveryCutFileIsRefused) {
  const CutCase cases[] = {
      {"baseline 64 x 64", WriteJpeg(64, 64, 3, JCS_RGB), 0},
      {"progressive 48 x 40", WriteJpeg(48, 40, 3, JCS_RGB, 90, true), 0},
  };
  for (CutCase c : cases) {
    // No cut is allowed: every shorter file must be refused.
    c.needed = c.file.size();
    imagetest::ExpectEveryCutRefused(c);
  }

  Bytes huge = WriteJpeg(16, 16, 3, JCS_RGB);
  // Starts after the SOI marker and looks for SOF0, the baseline frame header.
  size_t frame = 2;
  while (frame + 1 < huge.size() && !(huge[frame] == 0xFF && huge[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 9, huge.size());
  // In SOF0, height sits at +5 and width at +7, each two bytes big-endian; this sets their high
  // bytes to 0x20 and their low bytes to 0.
  huge[frame + 5] = huge[frame + 7] = 0x20;  // 8192 x 8192
  huge[frame + 6] = huge[frame + 8] = 0;
  EXPECT_EQ(nullptr, LoadBytes(huge));
}

// Corrupt scan data that libjpeg only warns about, filling in the rest.
TEST(JpegReader, CorruptScanDataIsRefused) {
  const Bytes good = WriteJpeg(64, 64, 3, JCS_RGB);
  size_t scan = 2;
  while (scan + 1 < good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA)) ++scan;
  ASSERT_LT(scan + 200, good.size());
  // Overwrites bytes in place, keeping the file length.
  auto with_bytes_at = [&](size_t at, Bytes bytes) {
    Bytes out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + at);
    return out;
  };
  // Halfway between the scan header and the end of the file.
  const size_t middle = scan + (good.size() - scan) / 2;
  // 0xFF 0xD9 is end of image, and 0xFF 0xD3 is restart marker RST3 with no restart interval set
  // by jpeg_set_defaults. Forty 0xFF bytes then a 0 replace part of the scan.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"end of image inside the scan", with_bytes_at(middle, {0xFF, 0xD9})},
      {"restart marker without a restart interval", with_bytes_at(middle, {0xFF, 0xD3})},
      {"scan data all ones", with_bytes_at(middle, Bytes().fill(40, 0xFF).add({0}))},
  };
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

TEST(JpegReader, GreyscaleAndBrokenFilesGiveNull) {
  const Bytes good = WriteJpeg(16, 16, 3, JCS_RGB);
  Bytes bad_marker = good;
  bad_marker[3] = 0xC3;  // a lossless frame, which the decoder does not support
  // A one-component greyscale JPEG is refused just like the broken files.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"greyscale", WriteJpeg(16, 16, 1, JCS_GRAYSCALE)},
      {"header only", good.first(20)},
      {"bad marker", bad_marker},
  };
  for (const auto& c : cases) EXPECT_EQ(nullptr, LoadBytes(c.file)) << c.name;
}

TEST(JpegReader, FourComponentsAreKeptAsWritten) {
  // Four components written as CMYK decode to 32 bits per pixel.
  std::unique_ptr<Image> image = LoadBytes(WriteJpeg(8, 8, 4, JCS_CMYK));
  ASSERT_TRUE(image);
  EXPECT_EQ(32, image->GetBpp());
}

}  // namespace
