/*
 * Tests how a text frame turns its style into a cached renderer and a size: the text size is a
 * fraction of the window height, the width follows the renderer's trimmed text width, and the
 * height follows its line box. The probe classes read old_rec_width_ == -1 as a pending
 * recomputation, so the tests can check that only real text or size changes trigger one. A frame
 * holds one reference to its renderer, swaps it when the size changes and releases it when
 * destroyed. The fixture's headless 1024x768 window supplies the height.
 */
#include "Wexel/text/TextFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"

namespace {

// Exposes whether the next UpdateSize will recompute.
class ProbedTextFrame : public TextFrame {
 public:
  using TextFrame::TextFrame;
  bool IsSizeDirty() const { return old_rec_width_ == -1; }
};

class ProbedFpsFrame : public FpsFrame {
 public:
  using FpsFrame::FpsFrame;
  bool IsSizeDirty() const { return old_rec_width_ == -1; }
};

class TextFrameTest : public FontWindowTest {};

TEST_F(TextFrameTest, PixelHeightIsAFractionOfTheWindowHeight) {
  struct Case {
    float size;
    int pixels;
  } cases[] = {{0.025f, 19}, {0.05f, 38}, {0, 0}, {1, 768}, {-0.025f, -19}};
  // Pixels are the size times the window's 768 rows, without the fraction: 0.025 gives 19.2 → 19,
  // 0.05 gives 38.4 → 38 and -0.025 gives -19.
  for (const Case& c : cases) EXPECT_EQ(GetFontPixelHeight(c.size), c.pixels) << c.size;
  // Absurd sizes saturate instead of overflowing.
  EXPECT_GT(GetFontPixelHeight(1e30f), kMaxFontPixelSize);
  EXPECT_EQ(GetFontPixelHeight(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(TextFrameTest, SizesToTheTextAndTheLineBox) {
  ProbedTextFrame frame("Hi", Style());
  // No renderer exists until the first UpdateSize. The width is the width of "Hi" trimmed at both
  // ends, and the height is ascent plus descent plus one, which an empty text keeps.
  EXPECT_EQ(frame.GetRenderer(), nullptr);
  frame.UpdateSize(500, 500);
  TextRenderer* r = frame.GetRenderer();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 19);
  const FontBitmap* bm = r->GetBitmap();
  int line_box = bm->GetAscent() + bm->GetDescent() + 1;
  EXPECT_EQ(frame.GetWidth(), bm->GetAdvance('H') - bm->GetLeft('H') +
                                  std::max(bm->GetAdvance('i'), bm->GetRight('i') + 1));
  EXPECT_EQ(frame.GetHeight(), line_box);

  frame.SetText("");
  frame.UpdateSize(500, 500);
  EXPECT_EQ(frame.GetWidth(), 0);
  EXPECT_EQ(frame.GetHeight(), line_box);
}

// Setting the same text or only the colour leaves the size clean, while SetTextSize dirties it
// even when given the current size.
TEST_F(TextFrameTest, OnlyRealChangesDirtyTheSize) {
  ProbedTextFrame frame("same", Style());
  frame.UpdateSize(500, 500);
  ASSERT_FALSE(frame.IsSizeDirty());
  frame.SetText("same");
  EXPECT_FALSE(frame.IsSizeDirty());
  frame.SetColor(kRed);
  EXPECT_FALSE(frame.IsSizeDirty());
  EXPECT_EQ(frame.GetStyle().color, kRed);
  frame.SetText("other");
  EXPECT_TRUE(frame.IsSizeDirty());
  frame.UpdateSize(500, 500);
  frame.SetTextSize(frame.GetStyle().size);
  EXPECT_TRUE(frame.IsSizeDirty());
}

TEST_F(TextFrameTest, RecomputingKeepsTheRendererAndReleasesItAtTheEnd) {
  auto frame = std::make_unique<ProbedTextFrame>("text", Style());
  frame->UpdateSize(500, 500);
  TextRenderer* r = frame->GetRenderer();
  frame->MarkSizeDirty();
  frame->UpdateSize(500, 500);
  // Recomputing at an unchanged size reuses the renderer without taking another reference.
  EXPECT_EQ(frame->GetRenderer(), r);
  EXPECT_EQ(r->GetRefCount(), 1);

  frame->SetTextSize(0.05f);
  frame->UpdateSize(500, 500);
  EXPECT_EQ(frame->GetRenderer()->GetSize(), 38);
  // A new size releases the old renderer, so the outline is left with a single bitmap.
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 1);
  // Half the window's height is drawn at just that, whatever the window holds.
  frame->SetTextSize(0.5f);
  frame->UpdateSize(500, 500);
  // 0.5 of the 768-row window gives 384 pixels; the 500 passed to UpdateSize does not set it.
  EXPECT_EQ(frame->GetRenderer()->GetSize(), 384);
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 1);
  frame.reset();
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
}

TEST_F(TextFrameTest, FpsFrameShowsTheRateAndStaysCleanWhileItHolds) {
  ProbedFpsFrame fps(Style());
  EXPECT_EQ(fps.GetType(), "FpsFrame");
  fps.Think(16);
  auto* text = static_cast<TextFrame*>(fps.GetChild());
  // The child text frame shows the system frame rate to two decimals.
  EXPECT_EQ(text->GetText(), Format("%.2f fps", double(system()->GetFrameRate())));
  fps.UpdateSize(500, 500);
  fps.Think(16);
  // A changed text would have dirtied the child and so its parent.
  EXPECT_FALSE(fps.IsSizeDirty());
}

TEST(TextFrameDeathTest, RefusesAStyleWithoutAFont) {
  SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s", m.c_str()); }, false);
  GuiTextStyle style(kBlack, 0.025f, nullptr);
  EXPECT_DEATH(TextFrame("x", style),
               "line #234 of file Wexel/WexelFrameWidgets:\n\nstyle.font != 0");
}

}  // namespace
