// Shared by the font tests: synthetic glyph sets, the reference face read
// straight through FreeType, and memory streams.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontBitmap.h"

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline InputStream MemoryStream(const void* data, int length) {
  void* copy = malloc(length > 0 ? length : 1);
  if (length > 0) memcpy(copy, data, length);
  return InputStream(new MemoryInputStreamController(copy, length, true));
}

// A glyph's pixels row by row, as wide as its cell in the atlas.
using GlyphPixels = std::function<std::vector<unsigned char>(int c)>;

// Page p of an atlas as it should be, made here from pixels the test has
// from elsewhere: glyph(c) of every code the atlas records on the page, at
// the place the atlas records for it, and nothing elsewhere. Cells that
// leave the page or overlap another add to *misplaced.
inline std::vector<unsigned char> ExpectedPage(const FontBitmap& atlas, int p,
                                               const GlyphPixels& glyph, int* misplaced = nullptr) {
  const int width = atlas.GetPageWidth(p), height = atlas.GetPageHeight(p);
  std::vector<unsigned char> page(size_t(width) * height, 0);
  std::vector<bool> covered(page.size(), false);
  for (int c = 0; c < kFontBitmapChars; ++c) {
    if (atlas.GetPage(c) != p) continue;
    const int w = atlas.GetRight(c) - atlas.GetLeft(c) + 1;
    const int h = atlas.GetBottom(c) - atlas.GetTop(c) + 1;
    if (w <= 0 || h <= 0) continue;
    const int x = atlas.GetX(c), y = atlas.GetY(c);
    if (x < 0 || y < 0 || x + w > width || y + h > height) {
      if (misplaced) ++*misplaced;
      continue;
    }
    const std::vector<unsigned char> pixels = glyph(c);
    bool overlaps = pixels.size() != size_t(w) * h;
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const size_t at = size_t(y + row) * width + x + col;
        overlaps = overlaps || covered[at];
        covered[at] = true;
        const size_t from = size_t(row) * w + col;
        page[at] = from < pixels.size() ? pixels[from] : 0;
      }
    }
    if (overlaps && misplaced) ++*misplaced;
  }
  return page;
}

// Code c's cell, copied out of a page of the atlas that holds it.
inline std::vector<unsigned char> CellOf(const FontBitmap& atlas, const Image& page, int c) {
  const int w = atlas.GetRight(c) - atlas.GetLeft(c) + 1;
  const int h = atlas.GetBottom(c) - atlas.GetTop(c) + 1;
  std::vector<unsigned char> cell;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = page.GetPixel(atlas.GetX(c), atlas.GetY(c) + y);
    cell.insert(cell.end(), row, row + w);
  }
  return cell;
}

// Glyphs of chosen cell sizes with distinct, non-zero coverage.
class GlyphSet {
 public:
  GlyphSet() {
    for (int c = 0; c < kFontBitmapChars; ++c) {
      left_[c] = top_[c] = advance_[c] = 0;
      right_[c] = bottom_[c] = -1;
    }
  }

  // A w x h cell whose top row is `top` (negative: above the baseline).
  void Add(int c, int w, int h, int top) {
    left_[c] = 1;
    right_[c] = w;
    top_[c] = top;
    bottom_[c] = top + h - 1;
    advance_[c] = w + 2;
    pixels_[c].resize(size_t(w) * h);
    for (size_t i = 0; i < pixels_[c].size(); ++i) pixels_[c][i] = (c * 7 + i) % 251 + 1;
    present_[c] = true;
  }

  // The coverage given to code c, row by row.
  const std::vector<unsigned char>& Pixels(int c) const { return pixels_[c]; }

  FontBitmap Build() const {
    const unsigned char* glyphs[kFontBitmapChars];
    for (int c = 0; c < kFontBitmapChars; ++c) {
      glyphs[c] = present_[c] ? pixels_[c].data() : nullptr;
      // An empty glyph still has a buffer: it is a glyph.
      static const unsigned char kNone = 0;
      if (present_[c] && pixels_[c].empty()) glyphs[c] = &kNone;
    }
    return FontBitmap(glyphs, left_, top_, right_, bottom_, advance_);
  }

  // An atlas that takes the glyphs as texts bring them. The set must
  // outlive it.
  std::unique_ptr<FontBitmap> BuildGrowing() const {
    auto write = [this](int c, unsigned char* cell, int pitch) {
      int w = right_[c] - left_[c] + 1;
      for (size_t y = 0; y < pixels_[c].size() / w; ++y) {
        memcpy(cell + y * pitch, pixels_[c].data() + y * w, w);
      }
    };
    return std::make_unique<FontBitmap>(present_, left_, top_, right_, bottom_, advance_, write,
                                        false);
  }

  // Cells of the atlas that are out of place (off their page, or over
  // another), and pixels of a whole atlas's picture that differ from the
  // glyphs placed in it. A growing atlas keeps its pages in the driver only:
  // its pixels are checked where there is a context (FontRenderTest).
  int CountMismatchedPixels(const FontBitmap& bitmap) const {
    int wrong = 0;
    const GlyphPixels glyph = [this](int c) { return pixels_[c]; };
    for (int p = 0; p < bitmap.GetNumPages(); ++p) {
      const std::vector<unsigned char> expected = ExpectedPage(bitmap, p, glyph, &wrong);
      const Image* image = p == 0 ? bitmap.GetImage() : nullptr;
      if (!image) continue;
      const int width = bitmap.GetPageWidth(p);
      for (size_t i = 0; i < expected.size(); ++i) {
        wrong += *image->GetPixel(int(i % width), int(i / width)) != expected[i];
      }
    }
    return wrong;
  }

 private:
  int left_[kFontBitmapChars], top_[kFontBitmapChars], right_[kFontBitmapChars];
  int bottom_[kFontBitmapChars], advance_[kFontBitmapChars];
  std::vector<unsigned char> pixels_[kFontBitmapChars];
  bool present_[kFontBitmapChars] = {};
};

// The reference: what FreeType itself makes of a code.
struct ReferenceGlyph {
  int left, top, width, rows, advance;
  std::vector<unsigned char> pixels;
};

inline FT_Face ReferenceFace() {
  static FT_Library library = nullptr;
  if (!library) FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  FT_New_Face(library, kDejaVuSans, 0, &face);
  return face;
}

inline ReferenceGlyph RenderReferenceGlyph(FT_Face face, int c, bool italic) {
  ReferenceGlyph g{};
  FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
  if (italic) {
    FT_Matrix shear = {0x10000, 0x4ccc, 0, 0x10000};
    FT_Outline_Transform(&face->glyph->outline, &shear);
  }
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  const FT_Bitmap& b = face->glyph->bitmap;
  g.left = face->glyph->bitmap_left;
  g.top = -face->glyph->bitmap_top;
  g.width = static_cast<int>(b.width);
  g.rows = static_cast<int>(b.rows);
  g.advance = static_cast<int>(face->glyph->advance.x / 64);
  for (int y = 0; y < g.rows; ++y) {
    g.pixels.insert(g.pixels.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + g.width);
  }
  return g;
}

// FreeType's own bitmap of each code at this pixel size, upright or italic.
inline GlyphPixels FreeTypeGlyphs(int size, bool italic = false) {
  return [size, italic](int c) {
    FT_Face face = ReferenceFace();
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 80, 0, 0);
    std::vector<unsigned char> pixels = RenderReferenceGlyph(face, c, italic).pixels;
    FT_Done_Face(face);
    return pixels;
  };
}

// A 1024x768 window (no display needed) and the reference font, for frames
// that size text by the window height.
class FontWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    InitSystem();
    window()->CreateHeadlessForTesting(1024, 768);
    font_.reset(Font::Load(InputStream(kDejaVuSans)));
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    font_.reset();
    ShutDownSystem();
  }

  // Size 0.025: 19 pixels.
  GuiTextStyle Style(int flags = 0) const {
    GuiTextStyle style(kBlack, 0.025f, font_.get());
    style.flags = flags;
    return style;
  }

  std::unique_ptr<Font> font_;
};

// Tests that draw text into a real window (they need an X display): the
// system and the reference face, and a window of an exact size.
class FontDrawingTest : public testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(FatalToStderr, false);
    InitSystem();
    font_.reset(Font::Load(InputStream(kDejaVuSans)));
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    font_.reset();
    ShutDownSystem();
  }

  static bool OpenWindow(const std::string& title, int width, int height) {
    window()->SetTitle(title + " " + std::to_string(getpid()));
    return window()->Create(width, height, false, WindowSettings()) &&
           window()->GetWidth() == width && window()->GetHeight() == height;
  }

  static void FatalToStderr(const std::string& message) {
    fprintf(stderr, "FATAL<%s>", message.c_str());
  }

  std::unique_ptr<Font> font_;
};
