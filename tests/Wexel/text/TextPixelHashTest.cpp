// The pixels that text leaves, pinned: for sizes from 8 to 4,096 and every
// style flag, plain, shadowed and gradient text drawn over a half-grey ground
// must hash to what the glyph atlases of one full 128-code build drew. The
// atlas is free to hold fewer glyphs, in any place; what is drawn is not.
// The per-glyph display lists must leave the same pixels as the one-draw
// path.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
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
  for (int s : {47, 64, 97, 128, 200, 255, 256, 300, 463, 512, 562, 700, 1000, 2048, 4096}) {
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

}  // namespace
