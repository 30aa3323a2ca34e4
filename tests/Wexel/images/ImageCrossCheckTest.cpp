// Decodes pictures written by ImageMagick in many variants of each format and
// compares every pixel with ImageMagick's own decode of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunProgram.h"
#include "Wexel/images/ImageTestSupport.h"

namespace {

using imagetest::Bytes;
using imagetest::LoadBytes;

// Neither size is a multiple of 8, so JPEG's 8x8 blocks and 4:2:0 sampling meet partial blocks at
// the right and bottom edges. A 24-bit BMP row of 37 × 3 = 111 bytes also needs one padding byte
// to reach a multiple of four.
constexpr int kWidth = 37;
constexpr int kHeight = 29;

// Returns an empty vector when the file cannot be opened, which a later assertion then reports.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture with smooth areas, hard edges and noise; alpha has fully clear,
// fully opaque and partial regions.
std::vector<uint8_t> SourceRgba() {
  std::vector<uint8_t> rgba;
  // A fixed seed and 32-bit wraparound make the noise, and so every variant, identical on each
  // run.
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245 + 12345;
      // Bits 16 to 20 of the state give noise from 0 to 31.
      const int noise = (seed >> 16) & 31;
      // Red ramps from 0 at x = 0 to 255 at x = 36.
      const uint8_t r = uint8_t(x * 255 / (kWidth - 1));
      // Green alternates between dark (40..71) and bright (200..215) cells 6 pixels wide and 5
      // high, which gives the hard edges.
      const uint8_t g = uint8_t(((x / 6 + y / 5) % 2) ? 200 + noise / 2 : 40 + noise);
      // The XOR binds after the division. At y = 28 the ramp is 255, and XOR with a value below 32
      // keeps it within a byte.
      const uint8_t b = uint8_t(y * 255 / (kHeight - 1) ^ noise);
      // Columns 0 to 8 are fully clear (x = 8 gives 0), columns 9 to 28 rise in steps of 12 up to
      // 240, and columns 29 to 36 are opaque.
      const uint8_t a = x < 8 ? 0 : x > 28 ? 255 : uint8_t((x - 8) * 12);
      rgba.insert(rgba.end(), {r, g, b, a});
    }
  }
  return rgba;
}

struct Variant {
  const char* name;
  bool with_alpha;                   // from the source with alpha, else from an opaque copy
  std::vector<std::string> options;  // applied before writing
  const char* output;                // file name, with ImageMagick's format prefix if needed
  // The bits per pixel the reader must report; 24 compares only red, green and blue, while 32 also
  // compares alpha.
  int bpp;
  int tolerance;                     // per channel
};

// This order is also the order of the decode run's inputs, so entry i is compared with
// decoded-i.rgba.
const Variant kVariants[] = {
    {"BMP 24-bit", false, {"-type", "TrueColor"}, "BMP3:b24.bmp", 24, 0},
    {"BMP 32-bit bitfields", true, {"-type", "TrueColorAlpha"}, "BMP:b32.bmp", 32, 0},
    {"BMP 8-bit", false, {"+dither", "-colors", "200", "-type", "Palette"}, "BMP3:b8.bmp", 24, 0},
    {"BMP 8-bit RLE", false, {"+dither", "-colors", "200", "-type", "Palette", "-compress", "RLE"}, "BMP3:b8r.bmp", 24, 0},
    {"BMP 4-bit", false, {"+dither", "-colors", "16", "-type", "Palette"}, "BMP3:b4.bmp", 24, 0},
    {"BMP 1-bit", false, {"+dither", "-monochrome"}, "BMP3:b1.bmp", 24, 0},
    {"TGA 24-bit", false, {"-type", "TrueColor", "-compress", "None"}, "t24.tga", 24, 0},
    {"TGA 24-bit RLE", false, {"-type", "TrueColor", "-compress", "RLE"}, "t24r.tga", 24, 0},
    {"TGA 32-bit", true, {"-type", "TrueColorAlpha", "-compress", "None"}, "t32.tga", 32, 0},
    {"TGA 32-bit RLE", true, {"-type", "TrueColorAlpha", "-compress", "RLE"}, "t32r.tga", 32, 0},
    {"GIF", false, {"+dither", "-colors", "256"}, "g.gif", 24, 0},
    {"GIF 16 colours", false, {"+dither", "-colors", "16"}, "g16.gif", 24, 0},
    {"GIF interlaced", false, {"+dither", "-colors", "64", "-interlace", "GIF"}, "gi.gif", 24, 0},
    {"GIF transparent", true, {"+dither", "-channel", "A", "-threshold", "50%", "+channel"}, "gt.gif", 32, 0},
    {"PNG RGB", false, {}, "PNG24:p24.png", 32, 0},
    {"PNG RGBA", true, {}, "PNG32:p32.png", 32, 0},
    {"PNG palette", false, {"+dither", "-colors", "100"}, "PNG8:p8.png", 32, 0},
    {"PNG palette with tRNS", true, {"-channel", "A", "-threshold", "50%", "+channel"}, "PNG8:p8t.png", 32, 0},
    {"PNG grey", false, {"-colorspace", "Gray"}, "PNG:pg.png", 32, 0},
    {"PNG 16-bit RGBA", true, {"-depth", "16"}, "PNG64:p64.png", 32, 1},
    {"PNG interlaced", true, {"-interlace", "PNG"}, "PNG32:pi.png", 32, 0},
    {"JPEG", false, {"-quality", "90"}, "j.jpg", 24, 3},
    {"JPEG progressive", false, {"-quality", "75", "-interlace", "JPEG"}, "jp.jpg", 24, 3},
    {"JPEG 4:2:0", false, {"-quality", "85", "-sampling-factor", "2x2"}, "j420.jpg", 24, 3},
};

// Drops any format prefix up to the first colon: "BMP3:b24.bmp" gives dir/b24.bmp, and "t24.tga"
// gives dir/t24.tga.
std::string FileOf(const std::string& dir, const Variant& v) {
  const std::string output = v.output;
  const size_t colon = output.find(':');
  return dir + "/" + (colon == std::string::npos ? output : output.substr(colon + 1));
}

TEST(ImageCrossCheck, EveryVariantDecodesAsImageMagickDecodesIt) {
  // mkdtemp replaces the XXXXXX in place and returns null on failure.
  char pattern[] = "/tmp/orvane-images-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  // A PAM header for the source: DEPTH 4 with MAXVAL 255 means one byte each of red, green, blue
  // and alpha per pixel.
  const std::string header = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  WriteFile(dir + "/source.pam", Bytes().text(header.c_str()).add(SourceRgba()));

  // One run writes every variant and one more decodes them all: starting
  // ImageMagick costs far more than these small pictures. Dithering is off
  // because it is slow, whatever the picture's size.
  std::vector<std::string> write = {"convert", "-respect-parentheses", dir + "/source.pam", "-write", "mpr:alpha",
                                    "-alpha", "off", "-write", "mpr:opaque", "+delete"};
  std::vector<std::string> read = {"convert"};
  for (const Variant& v : kVariants) {
    const std::string output = v.output;
    const size_t colon = output.find(':');
    // The write run gets the prefix back in front of the full path, e.g. "BMP3:" + dir/b24.bmp, so
    // ImageMagick picks that format variant. The read run gets the bare path.
    const std::string target = colon == std::string::npos ? FileOf(dir, v) : output.substr(0, colon + 1) + FileOf(dir, v);
    // With -respect-parentheses, each group's options apply only to its copy of the stored
    // picture. +delete drops that copy after the write, so the image list does not grow.
    write.insert(write.end(), {"(", v.with_alpha ? "mpr:alpha" : "mpr:opaque"});
    write.insert(write.end(), v.options.begin(), v.options.end());
    write.insert(write.end(), {"-write", target, "+delete", ")"});
    read.push_back(FileOf(dir, v));
  }
  // convert takes its last argument as the output, and null: discards it.
  write.insert(write.end(), {"mpr:opaque", "null:"});
  // +adjoin writes one raw RGBA file per input, numbered from 0 in input order, at one byte per
  // channel.
  read.insert(read.end(), {"-depth", "8", "+adjoin", "RGBA:" + dir + "/decoded-%d.rgba"});
  ASSERT_TRUE(RunProgram(write)) << "ImageMagick's convert is needed (dev.sh installs it)";
  ASSERT_TRUE(RunProgram(read));

  int index = 0;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const std::vector<uint8_t> bytes = ReadFile(FileOf(dir, v));
    const std::vector<uint8_t> expected = ReadFile(dir + "/decoded-" + std::to_string(index++) + ".rgba");
    // Raw RGBA has no header, so a full decode is exactly 37 × 29 × 4 = 4292 bytes.
    ASSERT_EQ(size_t(kWidth) * kHeight * 4, expected.size());

    std::unique_ptr<Image> image = LoadBytes(bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(kWidth, image->GetWidth());
    ASSERT_EQ(kHeight, image->GetHeight());
    ASSERT_EQ(v.bpp, image->GetBpp());
    int mismatches = 0;
    // At most five failures are reported per variant.
    for (int y = 0; y < kHeight && mismatches < 5; ++y) {
      for (int x = 0; x < kWidth && mismatches < 5; ++x) {
        const uint8_t* want = &expected[(y * kWidth + x) * 4];
        const uint8_t* got = image->GetPixel(x, y);
        // Fully transparent pixels keep only their alpha: the GIF reader
        // recolours them on purpose.
        const int channels = v.bpp == 24 ? 3 : want[3] == 0 ? 0 : 4;
        for (int c = 0; c < channels; ++c) {
          if (abs(int(want[c]) - int(got[c])) > v.tolerance) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": ImageMagick " << int(want[c])
                          << ", ours " << int(got[c]);
            ++mismatches;
            // One failure per pixel: once a channel is out of tolerance, the remaining channels
            // are not checked.
            break;
          }
        }
        // Even where the channels were skipped, both decodes must agree on whether the pixel is
        // fully clear.
        if (v.bpp == 32 && (want[3] == 0) != (got[3] == 0)) {
          ADD_FAILURE() << "pixel " << x << "," << y << " transparency differs";
          ++mismatches;
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
