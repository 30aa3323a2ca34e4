// Glyph atlases without a display: textures wait for a window, so everything
// here is FreeType and packing.
#include "Wexel/text/FontBitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/FontTestSupport.h"

namespace {

// ---- Synthetic glyph sets ----

TEST(FontBitmapTest, UnderlineFollowsDescent) {
  struct Case {
    int descent, pos, thickness;
  } cases[] = {{0, 0, 1}, {5, 1, 1}, {12, 4, 2}, {1, 0, 1}, {30, 10, 5}};
  for (const Case& c : cases) {
    GlyphSet set;
    set.Add('a', 4, 4 + c.descent, -3);  // 3 rows above the baseline
    FontBitmap bitmap = set.Build();
    EXPECT_EQ(bitmap.GetDescent(), c.descent);
    EXPECT_EQ(bitmap.GetAscent(), 3);
    EXPECT_EQ(bitmap.GetUnderlinePos(), c.pos) << "descent " << c.descent;
    EXPECT_EQ(bitmap.GetUnderlineThickness(), c.thickness) << "descent " << c.descent;
  }
}

TEST(FontBitmapTest, PacksShelvesInCodeOrder) {
  struct Cell {
    int code, w, h, x, y;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    int width, height;
  } cases[] = {
      {"fits 64x64 using 20 rows", {{'a', 30, 20, 0, 0}, {'b', 30, 10, 30, 0}}, 64, 32},
      {"row break at the width",
       {{'a', 40, 10, 0, 0}, {'b', 30, 12, 0, 10}, {'c', 34, 5, 30, 10}}, 64, 32},
      // Five 30x30 cells overflow 64x64; at 128 four fit a row, the fifth
      // opens a second row, and 60 used rows cut the height to 64.
      {"doubling",
       {{'a', 30, 30, 0, 0}, {'b', 30, 30, 30, 0}, {'c', 30, 30, 60, 0}, {'d', 30, 30, 90, 0},
        {'e', 30, 30, 0, 30}},
       128, 64},
      {"wider than the atlas on an empty row", {{'a', 100, 10, 0, 0}}, 128, 16},
      {"empty cells take no room", {{' ', 0, 0, 0, 0}, {'a', 10, 10, 0, 0}}, 64, 16},
      {"no rows at all stops at height 4", {{' ', 0, 0, 0, 0}, {'!', 5, 0, 0, 0}}, 64, 4},
      {"two rows stop at height 4", {{'a', 10, 2, 0, 0}}, 64, 4},
      // No texture is wider than 8192: such a glyph is left out, and the
      // atlas does not grow for it.
      {"wider than any atlas", {{'a', 9000, 1, -1, -1}, {'b', 10, 10, 0, 0}}, 64, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphSet set;
    for (const Cell& cell : c.cells) set.Add(cell.code, cell.w, cell.h, -cell.h);
    FontBitmap bitmap = set.Build();
    EXPECT_EQ(bitmap.GetWidth(), c.width);
    EXPECT_EQ(bitmap.GetHeight(), c.height);
    EXPECT_EQ(bitmap.GetImage()->GetInternalWidth(), c.width);
    EXPECT_EQ(bitmap.GetImage()->GetInternalHeight(), c.height);
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(bitmap.GetX(cell.code), cell.x) << "code " << cell.code;
      EXPECT_EQ(bitmap.GetY(cell.code), cell.y) << "code " << cell.code;
    }
    EXPECT_EQ(set.CountMismatchedPixels(bitmap), 0);
    for (const Cell& cell : c.cells) EXPECT_EQ(bitmap.HasGlyph(cell.code), cell.x >= 0);
    EXPECT_FALSE(bitmap.HasGlyph('z'));
    EXPECT_EQ(bitmap.GetX('z'), -1);
  }
}

TEST(FontBitmapTest, TexCoordsCoverTheCell) {
  GlyphSet set;
  set.Add('a', 30, 20, -20);
  set.Add(' ', 0, 0, 0);
  set.Add('b', 10, 4, -2);
  FontBitmap bitmap = set.Build();  // 64 x 32
  float tu1, tv1, tu2, tv2;
  bitmap.GetTexCoords('b', &tu1, &tv1, &tu2, &tv2);
  EXPECT_FLOAT_EQ(tu1, 30.0f / 64);
  EXPECT_FLOAT_EQ(tv1, 0);
  EXPECT_FLOAT_EQ(tu2, 40.0f / 64);
  EXPECT_FLOAT_EQ(tv2, 4.0f / 32);
  bitmap.GetTexCoords(' ', &tu1, &tv1, &tu2, &tv2);
  EXPECT_EQ(tu1, tu2);
  EXPECT_EQ(tv1, tv2);
}

// Cells never move while the atlas grows: a glyph with no room beside those
// it holds goes to a new page, and pages grow geometrically, each as high as
// all before it, up to a full page.
TEST(FontBitmapTest, GrowingAtlasKeepsItsCellsAndAddsPages) {
  GlyphSet set;
  const std::string codes = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (char c : codes) set.Add(c, 20 + (c % 5) * 7, 16 + (c % 3) * 9, -16);
  std::unique_ptr<FontBitmap> atlas = set.BuildGrowing();
  EXPECT_EQ(atlas->GetNumPlaced(), 0);
  EXPECT_EQ(atlas->GetBytes(), 0u);
  std::string added;
  for (char c : codes) {
    SCOPED_TRACE(c);
    struct Cell {
      int page, x, y;
    };
    std::vector<Cell> before;
    for (char p : added) before.push_back({atlas->GetPage(p), atlas->GetX(p), atlas->GetY(p)});
    const int pages = atlas->GetNumPages();
    int held = 0;
    for (int p = 0; p < pages; ++p) held += atlas->GetPageHeight(p);
    const unsigned generation = atlas->GetGeneration();
    atlas->AddGlyphs(std::string(1, c) + added);  // glyphs it holds cost nothing
    added += c;
    ASSERT_TRUE(atlas->IsPlaced(c));
    for (size_t i = 0; i + 1 < added.size(); ++i) {
      EXPECT_EQ(atlas->GetPage(added[i]), before[i].page);
      EXPECT_EQ(atlas->GetX(added[i]), before[i].x);
      EXPECT_EQ(atlas->GetY(added[i]), before[i].y);
    }
    EXPECT_EQ(atlas->GetGeneration(), generation);
    ASSERT_LE(atlas->GetNumPages(), pages + 1);
    if (atlas->GetNumPages() > pages) {
      const int side = atlas->GetPageWidth(pages), height = atlas->GetPageHeight(pages);
      EXPECT_EQ(side, 256);
      EXPECT_TRUE(height >= held || height == side) << held << " then " << height;
      EXPECT_EQ(height % 4, 0);
    }
    EXPECT_EQ(set.CountMismatchedPixels(*atlas), 0);
  }
  EXPECT_EQ(atlas->GetNumPlaced(), int(codes.size()));
  EXPECT_GT(atlas->GetNumPages(), 2);
}

// A glyph that fits the largest atlas by itself draws whatever the other
// glyphs need: those the atlas holds make way for it. One that fits no atlas
// takes no room in a text.
TEST(FontBitmapTest, GlyphsThatFitAloneAlwaysFindRoom) {
  GlyphSet set;
  set.Add('a', 5000, 3000, -3000);  // one a row, two rows an atlas
  set.Add('b', 5000, 3000, -3000);
  set.Add('c', 5000, 3000, -3000);
  set.Add('d', 10, 10, -10);
  set.Add('w', 9000, 10, -10);
  std::unique_ptr<FontBitmap> atlas = set.BuildGrowing();
  EXPECT_FALSE(atlas->HasGlyph('w'));
  EXPECT_EQ(atlas->GetAdvance('w'), 0);
  EXPECT_EQ(atlas->GetRight('w') - atlas->GetLeft('w') + 1, 0);
  EXPECT_EQ(atlas->GetAscent(), 3000);

  atlas->AddGlyphs("ab");
  EXPECT_TRUE(atlas->IsPlaced('a') && atlas->IsPlaced('b'));
  unsigned generation = atlas->GetGeneration();
  atlas->AddGlyphs("cw");
  EXPECT_TRUE(atlas->IsPlaced('c'));
  EXPECT_FALSE(atlas->IsPlaced('w'));
  EXPECT_NE(atlas->GetGeneration(), generation);
  EXPECT_FALSE(atlas->IsPlaced('a'));  // its page made way
  EXPECT_LE(atlas->GetBytes(), size_t(8192) * 8192);  // the budget
  EXPECT_EQ(set.CountMismatchedPixels(*atlas), 0);
  // Only what fits one atlas of a single text draws; the rest keeps its width.
  atlas->AddGlyphs("abcd");
  EXPECT_EQ(atlas->IsPlaced('a') + atlas->IsPlaced('b') + atlas->IsPlaced('c'), 2);
  EXPECT_TRUE(atlas->IsPlaced('d'));
  EXPECT_EQ(atlas->GetAdvance('c'), 5002);
}

TEST(FontBitmapTest, BoldSmearsRowsToTheRight) {
  const unsigned char row[] = {200, 200};
  EXPECT_EQ(SmearGlyphRows(row, 2, 1, 1), (std::vector<unsigned char>{200, 255, 200}));
  const unsigned char rows[] = {10, 0, 0, 20, 30, 40};
  EXPECT_EQ(SmearGlyphRows(rows, 3, 2, 2),
            (std::vector<unsigned char>{10, 10, 10, 0, 0, 20, 50, 90, 70, 40}));
  EXPECT_TRUE(SmearGlyphRows(nullptr, 0, 0, 1).empty());
}

// ---- A real face ----

TEST(FontOutlineLoadTest, RefusesWhatItCannotOpen) {
  EXPECT_EQ(LoadFontOutline(InputStream("/nonexistent/font.ttf")), nullptr);
  const char junk[] = "this is not a font file at all";
  EXPECT_EQ(LoadFontOutline(MemoryStream(junk, sizeof junk)), nullptr);
  EXPECT_EQ(LoadFontOutline(MemoryStream(junk, 0)), nullptr);

  // FreeType reads this bitmap-only face, but it cannot be scaled.
  const std::string bdf =
      "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
      "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
      "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\n"
      "DWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bdf.data()),
                               FT_Long(bdf.size()), 0, &face),
            0);
  EXPECT_FALSE(face->face_flags & FT_FACE_FLAG_SCALABLE);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  EXPECT_EQ(LoadFontOutline(MemoryStream(bdf.data(), int(bdf.size()))), nullptr);
}

// Every code 0-127, for bringing all glyphs into an atlas.
std::string AllCodes() {
  std::string codes;
  for (int c = 0; c < kFontBitmapChars; ++c) codes += char(c);
  return codes;
}

class FontOutlineTest : public testing::Test {
 protected:
  void SetUp() override {
    outline_ = LoadFontOutline(InputStream(kDejaVuSans));
    ASSERT_NE(outline_, nullptr);
  }
  void TearDown() override { delete outline_; }

  FontOutline* outline_ = nullptr;
};

TEST_F(FontOutlineTest, AtlasesAreSharedByKeyWithoutUnderline) {
  FontBitmap* plain = outline_->AddRefBitmap(20, 0);
  FontBitmap* underlined = outline_->AddRefBitmap(20, kFontUnderline);
  FontBitmap* bold = outline_->AddRefBitmap(20, kFontBold);
  EXPECT_EQ(plain, underlined);
  EXPECT_EQ(plain->GetRefCount(), 2);
  EXPECT_NE(bold, plain);
  EXPECT_EQ(bold->GetRefCount(), 1);
  EXPECT_EQ(outline_->GetNumBitmaps(), 2);

  outline_->ReleaseBitmap(20, kFontUnderline);
  EXPECT_EQ(plain->GetRefCount(), 1);
  outline_->ReleaseBitmap(20, 0);
  outline_->ReleaseBitmap(20, kFontBold);
  EXPECT_EQ(outline_->GetNumBitmaps(), 0);
}

// At 400 pixels the glyphs outgrow what the measuring pass keeps, and the
// later ones are rendered again for the atlas: both roads give FreeType's
// metrics (and its pixels: FontRenderTest reads the pages back).
TEST_F(FontOutlineTest, MetricsAreFreeTypesOwn) {
  for (int size : {20, 400}) {
    for (unsigned flags : {0u, unsigned(kFontItalic)}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " flags " << flags);
      FontBitmap* bitmap = outline_->AddRefBitmap(size, flags);
      bitmap->AddGlyphs(AllCodes());
      FT_Face face = ReferenceFace();
      ASSERT_EQ(FT_Set_Char_Size(face, 0, size * 80, 0, 0), 0);
      int ascent = 0, descent = 0;
      for (int c = 0; c < kFontBitmapChars; ++c) {
        ReferenceGlyph g = RenderReferenceGlyph(face, c, flags & kFontItalic);
        ASSERT_TRUE(bitmap->HasGlyph(c)) << c;
        EXPECT_EQ(bitmap->GetLeft(c), g.left) << c;
        EXPECT_EQ(bitmap->GetTop(c), g.top) << c;
        EXPECT_EQ(bitmap->GetRight(c), g.left + g.width - 1) << c;
        EXPECT_EQ(bitmap->GetBottom(c), g.top + g.rows - 1) << c;
        EXPECT_EQ(bitmap->GetAdvance(c), g.advance) << c;
        ascent = std::max(ascent, -g.top);
        descent = std::max(descent, g.top + g.rows - 1);
      }
      EXPECT_EQ(bitmap->GetAscent(), ascent);
      EXPECT_EQ(bitmap->GetDescent(), descent);
      EXPECT_GT(ascent, size / 2);
      FT_Done_Face(face);
      outline_->ReleaseBitmap(size, flags);
    }
  }
}

TEST_F(FontOutlineTest, CellsStayInsideTheAtlasWithoutOverlap) {
  for (int size : {8, 20, 64, 300}) {
    SCOPED_TRACE(size);
    FontBitmap* bitmap = outline_->AddRefBitmap(size, kFontBold | kFontItalic);
    bitmap->AddGlyphs("The first glyphs");
    bitmap->AddGlyphs(AllCodes());
    std::vector<std::vector<int>> owners(bitmap->GetNumPages());
    for (int p = 0; p < bitmap->GetNumPages(); ++p) {
      int w = bitmap->GetPageWidth(p), h = bitmap->GetPageHeight(p);
      EXPECT_GE(w, 256);
      EXPECT_EQ(w & (w - 1), 0);
      EXPECT_EQ(h % 4, 0);
      owners[p].assign(size_t(w) * h, -1);
    }
    for (int c = 0; c < kFontBitmapChars; ++c) {
      ASSERT_TRUE(bitmap->IsPlaced(c));
      int p = bitmap->GetPage(c), w = bitmap->GetPageWidth(p), h = bitmap->GetPageHeight(p);
      int x = bitmap->GetX(c), y = bitmap->GetY(c);
      int cw = bitmap->GetRight(c) - bitmap->GetLeft(c) + 1;
      int ch = bitmap->GetBottom(c) - bitmap->GetTop(c) + 1;
      ASSERT_TRUE(x >= 0 && y >= 0 && x + cw <= w && y + ch <= h) << c;
      for (int yy = y; yy < y + ch; ++yy) {
        for (int xx = x; xx < x + cw; ++xx) {
          ASSERT_EQ(owners[p][size_t(yy) * w + xx], -1) << c << " overlaps";
          owners[p][size_t(yy) * w + xx] = c;
        }
      }
    }
    outline_->ReleaseBitmap(size, kFontBold | kFontItalic);
  }
}

TEST_F(FontOutlineTest, BoldWidensEveryGlyphByOneSmear) {
  // At 12 pixels no glyph reaches 31 rows, so every glyph grows by 1; at 400
  // the tallest glyph sets the widening, and most glyphs are rendered again
  // for the atlas.
  for (int size : {12, 400}) {
    SCOPED_TRACE(size);
    FontBitmap* plain = outline_->AddRefBitmap(size, 0);
    FontBitmap* bold = outline_->AddRefBitmap(size, kFontBold);
    plain->AddGlyphs(AllCodes());
    bold->AddGlyphs(AllCodes());
    int tallest = 0;
    for (int c = 0; c < kFontBitmapChars; ++c) {
      tallest = std::max(tallest, plain->GetBottom(c) - plain->GetTop(c));
    }
    if (size == 12) {
      ASSERT_LE(tallest, 30);
    }
    // The smeared pixels themselves are read back by FontRenderTest.
    const int extra = tallest / 30 + 1;
    for (int c = 0; c < kFontBitmapChars; ++c) {
      EXPECT_EQ(bold->GetLeft(c), plain->GetLeft(c)) << c;
      EXPECT_EQ(bold->GetRight(c), plain->GetRight(c) + extra) << c;
      EXPECT_EQ(bold->GetTop(c), plain->GetTop(c)) << c;
      EXPECT_EQ(bold->GetBottom(c), plain->GetBottom(c)) << c;
      EXPECT_EQ(bold->GetAdvance(c), plain->GetAdvance(c) + extra) << c;
    }
    outline_->ReleaseBitmap(size, 0);
    outline_->ReleaseBitmap(size, kFontBold);
  }
}

// An atlas holds what its texts drew and grows by what they add; a whole
// one holds every glyph from the start. Both measure alike, and a whole
// atlas's picture holds FreeType's pixels (a growing atlas's pages live in
// the driver: FontRenderTest reads them back).
TEST_F(FontOutlineTest, AtlasHoldsTheGlyphsOfItsTexts) {
  for (int size : {8, 19, 300, kMaxFontPixelSize}) {
    for (unsigned flags : {0u, unsigned(kFontBold | kFontItalic)}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " flags " << flags);
      FontBitmap* grown = outline_->AddRefBitmap(size, flags);
      FontBitmap* whole = outline_->AddRefBitmap(size, flags, true);
      ASSERT_NE(grown, whole);
      EXPECT_EQ(grown->GetNumPlaced(), 0);
      for (int c = 0; c < kFontBitmapChars; ++c) {
        // A whole atlas goes without what does not fit beside the others.
        ASSERT_TRUE(grown->HasGlyph(c) || !whole->HasGlyph(c)) << c;
        if (!whole->HasGlyph(c)) continue;
        EXPECT_EQ(grown->GetLeft(c), whole->GetLeft(c)) << c;
        EXPECT_EQ(grown->GetTop(c), whole->GetTop(c)) << c;
        EXPECT_EQ(grown->GetRight(c), whole->GetRight(c)) << c;
        EXPECT_EQ(grown->GetBottom(c), whole->GetBottom(c)) << c;
        EXPECT_EQ(grown->GetAdvance(c), whole->GetAdvance(c)) << c;
        EXPECT_EQ(whole->IsPlaced(c), whole->HasGlyph(c)) << c;
      }
      if (size < kMaxFontPixelSize) {
        EXPECT_EQ(grown->GetAscent(), whole->GetAscent());
        EXPECT_EQ(grown->GetDescent(), whole->GetDescent());
      }

      grown->AddGlyphs("Hi");
      unsigned generation = grown->GetGeneration();
      const size_t bytes = grown->GetBytes();
      grown->AddGlyphs("iHiH\xe9");
      EXPECT_EQ(grown->GetGeneration(), generation);
      EXPECT_EQ(grown->GetBytes(), bytes);
      EXPECT_LE(bytes, whole->GetBytes());
      if (size == 300) {
        EXPECT_LT(bytes * 4, whole->GetBytes());
      }

      const std::string later = "Hello, World! {jumps} 0123456789";
      grown->AddGlyphs(later);
      for (char ch : std::string("Hi") + later) {
        int c = static_cast<unsigned char>(ch);
        if (!whole->HasGlyph(c)) continue;
        ASSERT_TRUE(grown->IsPlaced(c)) << c;
        if (flags == 0) {
          EXPECT_EQ(CellOf(*whole, *whole->GetImage(), c), FreeTypeGlyphs(size)(c)) << c;
        }
      }
      outline_->ReleaseBitmap(size, flags);
      outline_->ReleaseBitmap(size, flags, true);
    }
  }
  EXPECT_EQ(outline_->GetNumBitmaps(), 0);
}

// Large text draws the glyphs small text does: a glyph is had whenever it
// fits an atlas by itself, and a text's glyphs find room together.
TEST_F(FontOutlineTest, LargeTextKeepsEveryGlyph) {
  FontBitmap* small = outline_->AddRefBitmap(800, 0);
  for (int size : {1000, 1500, kMaxFontPixelSize}) {
    SCOPED_TRACE(size);
    FontBitmap* large = outline_->AddRefBitmap(size, 0);
    for (int c = 0; c < kFontBitmapChars; ++c) {
      ASSERT_EQ(large->HasGlyph(c), small->HasGlyph(c)) << c;
      EXPECT_GT(large->GetAdvance(c), small->GetAdvance(c) * (size / 800) - 2) << c;
    }
    for (const char* text : {"AgW", "abcdefghijklmnopqrstuvwxyz", "wxyz{|}~"}) {
      if (size == kMaxFontPixelSize) break;  // a text of them outgrows one atlas there
      large->AddGlyphs(text);
      for (const char* p = text; *p; ++p) EXPECT_TRUE(large->IsPlaced(*p)) << text << " " << *p;
    }
    outline_->ReleaseBitmap(size, 0);
  }
  outline_->ReleaseBitmap(800, 0);
}

// A text drawn after another gets the glyphs it gets alone, also where a
// glyph of both holds the page the other's glyphs fill: from about 2,300
// pixels one page is most of the budget.
TEST_F(FontOutlineTest, ATextAfterAnotherGetsWhatItGetsAlone) {
  const std::string before = "All quick brown foxes jump over lazy dogs";
  for (int size : {2600, 3400}) {
    for (const std::string text : {"AgW", "Quick brown fox, jumps: (0123) yg_ {} over!"}) {
      SCOPED_TRACE(testing::Message() << size << " " << text);
      auto placed = [&](const FontBitmap* atlas) {
        std::string codes;
        for (char c : text) codes += atlas->IsPlaced(c) ? std::string(1, c) : "";
        return codes;
      };
      FontBitmap* alone = outline_->AddRefBitmap(size, 0);
      alone->AddGlyphs(text);
      const std::string expected = placed(alone);
      outline_->ReleaseBitmap(size, 0);
      if (text == "AgW") {
        EXPECT_EQ(expected, "AgW");
      }

      FontBitmap* atlas = outline_->AddRefBitmap(size, 0);
      atlas->AddGlyphs(before);
      atlas->AddGlyphs(text);
      EXPECT_EQ(placed(atlas), expected);
      EXPECT_LE(atlas->GetBytes(), size_t(8192) * 8192);
      outline_->ReleaseBitmap(size, 0);
    }
  }
}

TEST_F(FontOutlineTest, OversizedRequestsShareTheLargestAtlas) {
  EXPECT_EQ(ClampFontPixelSize(-5), 0);
  EXPECT_EQ(ClampFontPixelSize(40), 40);
  EXPECT_EQ(ClampFontPixelSize(1 << 30), kMaxFontPixelSize);
  FontBitmap* largest = outline_->AddRefBitmap(kMaxFontPixelSize, 0);
  EXPECT_EQ(outline_->AddRefBitmap(1 << 30, 0), largest);
  EXPECT_EQ(largest->GetRefCount(), 2);
  outline_->ReleaseBitmap(1 << 30, 0);
  outline_->ReleaseBitmap(kMaxFontPixelSize, 0);
  // An atlas takes no memory before a text draws from it.
  FontBitmap* zero = outline_->AddRefBitmap(0, 0);
  EXPECT_EQ(zero->GetBytes(), 0u);
  EXPECT_EQ(zero->GetNumPages(), 0);
  outline_->ReleaseBitmap(0, 0);
  EXPECT_EQ(outline_->GetNumBitmaps(), 0);
}

}  // namespace
