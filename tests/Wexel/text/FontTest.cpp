// Fonts and text renderers: the cache, widths and the layer geometry. No
// drawing here (FontRenderTest.cpp draws under a display).
#include "Wexel/text/Font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/FontTestSupport.h"

namespace {

// Prints a fatal message unchanged to stderr, where EXPECT_DEATH looks for the pattern it is
// given.
void FatalToStderr(const std::string& message) { fprintf(stderr, "%s", message.c_str()); }

// Each test gets a fresh DejaVu Sans font from the system path; the ASSERT in SetUp stops the test
// when the file cannot be loaded.
class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    font_.reset(Font::Load(InputStream(kDejaVuSans)));
    ASSERT_NE(font_, nullptr);
  }

  std::unique_ptr<Font> font_;
};

// Each of the three loaders gives back null instead of a font when the stream names no readable
// file.
TEST_F(FontTest, LoadRefusesWhatItCannotOpen) {
  EXPECT_EQ(Font::Load(InputStream("/nonexistent.ttf")), nullptr);
  EXPECT_EQ(ShadowFont::Load(InputStream("/nonexistent.ttf"), 0, 0, 0.5f), nullptr);
  EXPECT_EQ(GradientFont::Load(InputStream("/nonexistent.ttf"), 1, 0, {}, {}), nullptr);
}

// Renderers are cached by size and flags. A repeat request returns the same object with one more
// reference, while another flag set gets its own renderer over the shared bitmap, whose count
// equals the renderers holding it.
TEST_F(FontTest, RenderersAreCachedPerSizeAndFlags) {
  TextRenderer* a = font_->AddRefRenderer(20, 0);
  TextRenderer* b = font_->AddRefRenderer(20, 0);
  TextRenderer* underlined = font_->AddRefRenderer(20, kFontUnderline);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_NE(underlined, a);
  EXPECT_EQ(underlined->GetBitmap(), a->GetBitmap());
  EXPECT_EQ(a->GetBitmap()->GetRefCount(), 2);

  // Each Release drops one reference; once the last renderer over the bitmap goes, the outline
  // keeps no bitmap.
  a->Release();
  EXPECT_EQ(b->GetRefCount(), 1);
  b->Release();
  EXPECT_EQ(underlined->GetBitmap()->GetRefCount(), 1);
  underlined->Release();
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);

  // Absurd sizes are drawn at the largest size rather than rasterised.
  TextRenderer* huge = font_->AddRefRenderer(1 << 30, 0);
  EXPECT_EQ(huge->GetSize(), kMaxFontPixelSize);
  // Requesting the clamped size hits the cached renderer, so huge now holds two references and
  // needs two Releases.
  EXPECT_EQ(font_->AddRefRenderer(kMaxFontPixelSize, 0), huge);
  huge->Release();
  huge->Release();
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
}

// Handles are non-zero and distinct per font, and lookup fails once the font is deleted; zero
// resolves to no font.
TEST_F(FontTest, HandlesNameLiveFontsOnly) {
  uint32_t handle = font_->GetHandle();
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(Font::FromHandle(handle), font_.get());
  Font* other = Font::Load(InputStream(kDejaVuSans));
  uint32_t other_handle = other->GetHandle();
  EXPECT_NE(other_handle, handle);
  delete other;
  EXPECT_EQ(Font::FromHandle(other_handle), nullptr);
  EXPECT_EQ(Font::FromHandle(0), nullptr);
}

// With both trims on, a lone glyph runs from its left ink edge to the farther of its advance and
// one past its right ink column; with both off it is the advance. In "Hi" only H loses its left
// edge and only i takes the right-edge rule.
TEST_F(FontTest, WidthsTrimTheFirstLeftEdgeAndTheLastRightEdge) {
  TextRenderer* r = font_->AddRefRenderer(20, 0);
  const FontBitmap* bm = r->GetBitmap();
  auto adv = [&](char c) { return bm->GetAdvance(c); };
  EXPECT_EQ(r->GetTextWidth("", true, true), 0);
  for (char c : {'H', 'i', 'j', 'W', ' '}) {
    EXPECT_EQ(r->GetTextWidth(std::string(1, c), true, true),
              std::max(adv(c), bm->GetRight(c) + 1) - bm->GetLeft(c))
        << c;
    EXPECT_EQ(r->GetTextWidth(std::string(1, c), false, false), adv(c)) << c;
  }
  EXPECT_EQ(r->GetTextWidth("Hi", true, true),
            adv('H') - bm->GetLeft('H') + std::max(adv('i'), bm->GetRight('i') + 1));
  EXPECT_EQ(r->GetTextWidth("Hi", false, false), adv('H') + adv('i'));
  r->Release();
}

// Codes 128 to 255 measure zero under all four combinations of the trim flags, taken from bits 0
// and 1 of trims.
TEST_F(FontTest, BytesAbove127HaveNoWidth) {
  TextRenderer* r = font_->AddRefRenderer(20, kFontBold);
  for (int code : {128, 200, 255}) {
    for (int trims = 0; trims < 4; ++trims) {
      EXPECT_EQ(r->GetCharWidth(char(code), trims & 1, trims & 2), 0) << code;
    }
  }
  r->Release();
  // A text measures as the same text without them, also where they stand
  // first or last: the trims belong to the codes beside them. Italic "f"
  // reaches past its advance, so its right edge counts when it is last.
  const struct {
    const char* text;
    const char* without;
  } kTexts[] = {
      {"a\xe9", "a"},
      {"\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9", "ncd"},
      {"\xe9" "f\xff\xfe", "f"},
      {"\xc3\xa9", ""},
  };
  for (int flags : {0, int(kFontItalic)}) {
    r = font_->AddRefRenderer(61, flags);
    for (const auto& t : kTexts) {
      for (int trims = 0; trims < 4; ++trims) {
        EXPECT_EQ(r->GetTextWidth(t.text, trims & 1, trims & 2),
                  r->GetTextWidth(t.without, trims & 1, trims & 2))
            << t.without << " flags " << flags << " trims " << trims;
      }
    }
    r->Release();
  }
}

// ---- Layer geometry on a synthetic atlas ----

// An atlas with ascent 15 and descent 5.
FontBitmap MakeBitmap() {
  GlyphSet set;
  set.Add('A', 10, 16, -15);
  set.Add('g', 8, 11, -5);
  return set.Build();
}

// The table fits sign(factor) times (floor(|factor| × ascent 15) + 1), with zero counting as
// positive: 0.1 gives 1.5 → 2, 0.2 gives 3 → 4, 1 gives 16 and -0.001 still gives -1.
TEST(ShadowFontTest, OffsetIsNeverZero) {
  FontBitmap bitmap = MakeBitmap();
  ASSERT_EQ(bitmap.GetAscent(), 15);
  struct Case {
    float factor;
    int offset;
  } cases[] = {{0, 1}, {-0.1f, -2}, {0.1f, 2}, {0.2f, 4}, {-0.001f, -1}, {1, 16}};
  for (const Case& c : cases) {
    ShadowFont font(nullptr, false, c.factor, c.factor, 0.5f);
    EXPECT_EQ(font.GetOffsetX(&bitmap), c.offset) << c.factor;
    EXPECT_EQ(font.GetOffsetY(&bitmap), c.offset) << c.factor;
  }
}

// The shadow widens the box on the side it falls. Down-right adds 2 to the right edge and to the
// descent (5 → 7), while up-left moves the left edge out by 2 and grows the ascent 15 → 17. The
// advance stays the same.
TEST(ShadowFontTest, MetricsMakeRoomForTheShadow) {
  FontBitmap bitmap = MakeBitmap();
  ShadowFont down_right(nullptr, false, 0.1f, 0.1f, 0.5f);  // offset (2, 2)
  EXPECT_EQ(down_right.GetCharLeft(&bitmap, 'A'), bitmap.GetLeft('A'));
  EXPECT_EQ(down_right.GetCharRight(&bitmap, 'A'), bitmap.GetRight('A') + 2);
  EXPECT_EQ(down_right.GetAscent(&bitmap), 15);
  EXPECT_EQ(down_right.GetDescent(&bitmap), 7);
  EXPECT_EQ(down_right.GetCharAdvance(&bitmap, 'A'), bitmap.GetAdvance('A'));

  ShadowFont up_left(nullptr, false, -0.1f, -0.1f, 0.5f);  // offset (-2, -2)
  EXPECT_EQ(up_left.GetCharLeft(&bitmap, 'A'), bitmap.GetLeft('A') - 2);
  EXPECT_EQ(up_left.GetCharRight(&bitmap, 'A'), bitmap.GetRight('A'));
  EXPECT_EQ(up_left.GetAscent(&bitmap), 17);
  EXPECT_EQ(up_left.GetDescent(&bitmap), 5);
}

// Positions map to rows piecewise: -1 to row -15, 0 to the baseline and +1 to row 5, so -0.2 is
// row -3. Brightness is linear in rows between stops, so row -10, 5/12 of the way from -15 (1) to
// -3 (0.2), gets 1 - 0.8 × 5/12.
TEST(GradientFontTest, BandsOfASpan) {
  FontBitmap bitmap = MakeBitmap();  // -1 maps to row -15, +1 to row 5
  struct Stop {
    int row;
    float brightness;
  };
  struct Case {
    const char* name;
    std::vector<float> mid_pos, mid_brightness;
    int y1, y2;
    std::vector<Stop> stops;
  } cases[] = {
      {"whole range", {}, {}, -15, 5, {{-15, 1}, {5, 0}}},
      {"inside: interpolated ends", {}, {}, -5, 0, {{-5, 0.5f}, {0, 0.25f}}},
      {"one row", {}, {}, -5, -5, {{-5, 0.5f}, {-5, 0.5f}}},
      {"mid stop at the baseline", {0}, {0.5f}, -15, 5, {{-15, 1}, {0, 0.5f}, {5, 0}}},
      {"mid stop inside the span", {-0.2f}, {0.2f}, -10, 2,
       {{-10, 1 - 0.8f * 5 / 12}, {-3, 0.2f}, {2, 0.075f}}},
      // Beyond either end the end's brightness holds.
      {"above the ascent", {}, {}, -18, -16, {{-18, 1}, {-16, 1}}},
      {"from above into the range", {}, {}, -17, -5, {{-17, 1}, {-15, 1}, {-5, 0.5f}}},
      {"below the descent", {}, {}, 6, 8, {{6, 0}, {8, 0}}},
      {"from inside to below", {}, {}, 0, 8, {{0, 0.25f}, {5, 0}, {8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GradientFont font(nullptr, 1, 0, c.mid_pos, c.mid_brightness);
    std::vector<int> rows;
    std::vector<float> brightness;
    font.ComputeBands(&bitmap, c.y1, c.y2, &rows, &brightness);
    ASSERT_EQ(rows.size(), c.stops.size());
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k], c.stops[k].row) << k;
      EXPECT_NEAR(brightness[k], c.stops[k].brightness, 1e-5) << k;
    }
  }
}

// Mid positions must rise and stay below 1, and there must be as many brightnesses as positions.
// The patterns are regexes, hence the escaped parentheses.
TEST(GradientFontDeathTest, RefusesBadMidStops) {
  SetFatalErrorHandler(FatalToStderr, false);
  using Stops = std::vector<float>;
  EXPECT_DEATH(GradientFont(nullptr, 1, 0, Stops{0.5f, 0.2f}, Stops{1, 1}),
               "line #541 of file Wexel/Font");
  EXPECT_DEATH(GradientFont(nullptr, 1, 0, Stops{1.0f}, Stops{1}), "line #541");
  EXPECT_DEATH(GradientFont(nullptr, 1, 0, Stops{0.5f}, Stops{}),
               "line #537 of file Wexel/Font:\n\nmid_pos.size\\(\\) == mid_brightness.size\\(\\)");
}

// A font with no outline is enough to reach the check that the renderer map holds the size and
// flags being released.
TEST(FontDeathTest, ReleasingAnUnknownRendererIsFatal) {
  SetFatalErrorHandler(FatalToStderr, false);
  Font font(nullptr);
  EXPECT_DEATH(font.ReleaseRenderer(20, 0), "line #280 of file Wexel/Font:\n\nrend_map->count");
}

}  // namespace
