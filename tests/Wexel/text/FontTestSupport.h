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

// An atlas's pages as they hold their glyphs now, each drawn once when first
// read (a growing atlas keeps its pages in the driver only). Made after the
// atlas last changed.
class AtlasPages {
 public:
  explicit AtlasPages(const FontBitmap& bitmap) : bitmap_(bitmap), pages_(bitmap.GetNumPages()) {}

  const Image* Page(int p) {
    if (!pages_[p]) pages_[p] = bitmap_.DrawPage(p);
    return pages_[p].get();
  }

  // The rows of code c's cell, copied out of its page.
  std::vector<unsigned char> Cell(int c) {
    int w = bitmap_.GetRight(c) - bitmap_.GetLeft(c) + 1;
    int h = bitmap_.GetBottom(c) - bitmap_.GetTop(c) + 1;
    std::vector<unsigned char> cell;
    const Image* page = Page(bitmap_.GetPage(c));
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = page->GetPixel(bitmap_.GetX(c), bitmap_.GetY(c) + y);
      cell.insert(cell.end(), row, row + w);
    }
    return cell;
  }

 private:
  const FontBitmap& bitmap_;
  std::vector<std::unique_ptr<Image>> pages_;
};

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

  // Pixels of the atlas that differ from the glyphs placed in it, counting
  // non-zero pixels outside every cell of each page. Glyphs not placed are
  // not counted.
  int CountMismatchedPixels(const FontBitmap& bitmap) const {
    int wrong = 0;
    AtlasPages pages(bitmap);
    for (int p = 0; p < bitmap.GetNumPages(); ++p) {
      const Image* image = pages.Page(p);
      if (!image) continue;
      const int width = bitmap.GetPageWidth(p), height = bitmap.GetPageHeight(p);
      std::vector<bool> covered(size_t(width) * height, false);
      for (int c = 0; c < kFontBitmapChars; ++c) {
        if (!present_[c] || bitmap.GetPage(c) != p) continue;
        if (pages.Cell(c) != pixels_[c]) ++wrong;
        int w = right_[c] - left_[c] + 1, h = bottom_[c] - top_[c] + 1;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            covered[size_t(bitmap.GetY(c) + y) * width + bitmap.GetX(c) + x] = true;
          }
        }
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (!covered[size_t(y) * width + x] && *image->GetPixel(x, y) != 0) ++wrong;
        }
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
