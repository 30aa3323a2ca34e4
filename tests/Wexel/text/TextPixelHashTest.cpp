// The pixels that text leaves, pinned: for sizes from 8 to 1,000 and every
// style flag, plain, shadowed and gradient text drawn over a half-grey ground
// must hash to what the glyph atlases of one full 128-code build drew. The
// atlas is free to hold fewer glyphs, in any place; what is drawn is not.
// The per-glyph display lists must leave the same pixels as the one-draw
// path. At 2,048 and 4,096 pixels a long text's glyphs outgrow one atlas and
// some are left out: there each glyph is checked against FreeType's own, at
// the place the layout gives it, and a glyph left out leaves its place dark.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/GlTestSupport.h"
#include "Wexel/OpenGl.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// FNV-1a over the window's RGB bytes.
uint64_t HashWindow() {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  uint64_t h = 1469598103934665603ull;
  for (unsigned char b : rgb) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Per size: the hash of all eight flag combinations drawn one after the
// other, for the plain, the shadowed and the gradient font.
struct Expected {
  int size;
  uint64_t plain, shadow, gradient;
};

// clang-format off
const Expected kExpected[] = {
#include "Wexel/text/TextPixelHashes.inc"
};
// clang-format on

// One size a case, so that ctest spreads the sizes over its jobs.
std::vector<int> PinnedSizes() {
  std::vector<int> sizes;
  for (int s = 8; s <= 40; ++s) sizes.push_back(s);
  for (int s : {47, 64, 97, 128, 200, 255, 256, 300, 463, 512, 562, 700, 1000}) {
    sizes.push_back(s);
  }
  return sizes;
}

class TextPixelHashTest : public FontDrawingTest, public testing::WithParamInterface<int> {};

TEST_P(TextPixelHashTest, TextDrawsThePinnedPixels) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(OpenWindow("text-pixel-hash-test", kWidth, kHeight));
  ShadowFont shadow(font_->GetOutline(), false, 0.1f, 0.1f, 0.4f);
  GradientFont gradient(font_->GetOutline(), false, 1.0f, 0.3f, {0.0f}, {0.6f});
  Font* fonts[] = {font_.get(), &shadow, &gradient};
  const char* names[] = {"plain", "shadow", "gradient"};

  // Drawn at two places: the text's top-left corner, and far enough up and
  // left that the middle of large glyphs shows too.
  auto scene_hash = [&](const std::vector<TextRenderer*>& renderers, int size, bool per_glyph) {
    uint64_t combined = 0;
    for (TextRenderer* r : renderers) {
      BeginPixelDrawing(kWidth, kHeight);
      glColor4f(0.3f, 0.3f, 0.35f, 1);
      FillRectangle(0, 0, kWidth / 2, kHeight - 1);
      auto draw = [&](int x, int y, const std::string& text, const Color& color) {
        if (per_glyph) {
          r->RenderPerGlyph(x, y, text, color);
        } else {
          r->Render(x, y, text, color);
        }
      };
      draw(3, 4, "Quick brown fox, jumps: (0123) yg_ {\xe9} over!", kWhite);
      draw(-size / 5, -size / 3, "Mj@%|", Color(0.2f, 0.4f, 1, 0.6f));
      combined = combined * 31 + HashWindow();
    }
    return combined;
  };

  std::map<int, Expected> expected;
  for (const Expected& e : kExpected) expected[e.size] = e;
  const int size = GetParam();
  uint64_t got[3];
  for (int f = 0; f < 3; ++f) {
    std::vector<TextRenderer*> renderers;
    for (int flags = 0; flags < 8; ++flags) {
      renderers.push_back(fonts[f]->AddRefRenderer(size, flags));
    }
    got[f] = scene_hash(renderers, size, false);
    EXPECT_EQ(scene_hash(renderers, size, true), got[f])
        << names[f] << " at " << size << ": display lists and one draw differ";
    for (TextRenderer* r : renderers) r->Release();
  }
  auto it = expected.find(size);
  bool same = it != expected.end() && it->second.plain == got[0] &&
              it->second.shadow == got[1] && it->second.gradient == got[2];
  EXPECT_TRUE(same) << Format("got {%d, 0x%016llxull, 0x%016llxull, 0x%016llxull},", size,
                              (unsigned long long)got[0], (unsigned long long)got[1],
                              (unsigned long long)got[2]);
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextPixelHashTest, testing::ValuesIn(PinnedSizes()),
                         [](const testing::TestParamInfo<int>& info) {
                           return "px" + std::to_string(info.param);
                         });

// The red channel of the window, row 0 at the top.
std::vector<unsigned char> ReadRed() {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::vector<unsigned char> red(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      red[size_t(y) * kWidth + x] = rgb[(size_t(kHeight - 1 - y) * kWidth + x) * 3];
    }
  }
  return red;
}

class LargeTextTest : public FontDrawingTest, public testing::WithParamInterface<int> {
 protected:
  // A text drawn white on black with each of its glyphs in turn at the
  // middle of the window (at 2,048 pixels one glyph is about the window's
  // size). The window must show FreeType's glyph of every code the atlas
  // holds, at its pen position, over its neighbours where they reach in, and
  // nothing else: the ink boxes of the glyphs left out stay dark. Returns
  // the codes that showed.
  std::string DrawEachGlyph(TextRenderer* r, const std::string& text) {
    const bool italic = r->GetFlags() & kFontItalic;
    FT_Face face = ReferenceFace();
    FT_Set_Char_Size(face, 0, FT_F26Dot6(r->GetSize()) * 80, 0, 0);
    std::map<int, ReferenceGlyph> glyphs;
    std::vector<int> pens;  // each glyph's pen position from the text's
    int pen = 0;
    for (char ch : text) {
      const int c = static_cast<unsigned char>(ch);
      if (!glyphs.count(c)) glyphs[c] = RenderReferenceGlyph(face, c, italic);
      pens.push_back(pen);
      pen += glyphs[c].advance;
    }
    FT_Done_Face(face);

    const FontBitmap* atlas = r->GetBitmap();
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
      const int c = static_cast<unsigned char>(text[i]);
      const ReferenceGlyph& g = glyphs[c];
      if (g.width == 0 || g.rows == 0) continue;
      SCOPED_TRACE(testing::Message() << "glyph " << i << " '" << text[i] << "'");
      // Render's corner: the first glyph's ink starts at x, the line's
      // ascent lies below y.
      const int x = kWidth / 2 - (pens[i] + g.left + g.width / 2) + r->GetFont()->GetCharLeft(atlas, text[0]);
      const int y = kHeight / 2 - (r->GetFont()->GetAscent(atlas) + g.top + g.rows / 2);
      BeginPixelDrawing(kWidth, kHeight);
      r->Render(x, y, text, kWhite);
      const std::vector<unsigned char> red = ReadRed();
      if (i == 0) {
        BeginPixelDrawing(kWidth, kHeight);
        r->RenderPerGlyph(x, y, text, kWhite);
        EXPECT_EQ(ReadRed(), red) << "display lists and one draw differ";
      }

      std::vector<float> expected(red.size(), 0);
      const int origin = x - r->GetFont()->GetCharLeft(atlas, text[0]);
      const int baseline = y + r->GetFont()->GetAscent(atlas);
      for (size_t j = 0; j < text.size(); ++j) {
        const int cj = static_cast<unsigned char>(text[j]);
        if (!atlas->IsPlaced(cj)) continue;
        const ReferenceGlyph& gj = glyphs[cj];
        const int left = origin + pens[j] + gj.left, top = baseline + gj.top;
        for (int row = std::max(0, -top); row < gj.rows && top + row < kHeight; ++row) {
          for (int col = std::max(0, -left); col < gj.width && left + col < kWidth; ++col) {
            float& v = expected[size_t(top + row) * kWidth + left + col];
            const float a = gj.pixels[size_t(row) * gj.width + col] / 255.0f;
            v = v * (1 - a) + a;
          }
        }
      }
      int wrong = 0;
      for (size_t p = 0; p < red.size(); ++p) {
        wrong += std::abs(int(red[p]) - int(expected[p] * 255 + 0.5f)) > 1;
      }
      EXPECT_EQ(wrong, 0);
      if (atlas->IsPlaced(c)) shown += text[i];
    }
    return shown;
  }
};

TEST_P(LargeTextTest, GlyphsShowWhereFreeTypePlacesThemOrNotAtAll) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(OpenWindow("large-text-test", kWidth, kHeight));
  const int size = GetParam();
  // Some 30 different glyphs: more than one atlas holds at these sizes.
  const std::string text = "Quick brown fox, jumps: (0123) yg_ {} over!";
  for (int flags : {0, int(kFontItalic)}) {
    SCOPED_TRACE(testing::Message() << "size " << size << " flags " << flags);
    TextRenderer* r = font_->AddRefRenderer(size, flags);
    const std::string shown = DrawEachGlyph(r, text);
    std::string inked;
    for (char ch : text) inked += ch == ' ' ? "" : std::string(1, ch);
    EXPECT_LT(shown.size(), inked.size()) << "every glyph drew: " << shown;
    if (size < 3000) {
      // Gaps near the text's end only.
      EXPECT_EQ(shown.substr(0, 5), "Quick") << shown;
    }
    // A text of few glyphs draws them all, also where one of them ("u")
    // holds a page that the text before filled.
    EXPECT_EQ(DrawEachGlyph(r, "AgWu"), "AgWu");
    r->Release();
  }
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeTextTest, testing::Values(2048, 4096),
                         [](const testing::TestParamInfo<int>& info) {
                           return "px" + std::to_string(info.param);
                         });

}  // namespace
