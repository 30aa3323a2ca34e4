// Text drawn the fast way must leave exactly the pixels that the per-glyph
// display lists leave: every style, every layer and every tag of the tagged
// text, compared in one run so that the driver's own rounding is the same on
// both sides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/GlTestSupport.h"
#include "Wexel/OpenGl.h"
#include "Wexel/text/FancyTextFrame.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"
#include "Wexel/text/TextFrame.h"

namespace {

#define REQUIRE_DISPLAY() \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

// The game's own window size.
constexpr int kWidth = 1024, kHeight = 768;

using Pixels = std::vector<unsigned char>;

class TextPixelsTest : public FontDrawingTest {
 protected:
  void SetUp() override {
    FontDrawingTest::SetUp();
    shadow_.reset(new ShadowFont(font_->GetOutline(), false, 0.1f, 0.1f, 0.4f));
    left_shadow_.reset(new ShadowFont(font_->GetOutline(), false, -0.1f, -0.15f, 0.6f));
    gradient_.reset(new GradientFont(font_->GetOutline(), 1.0f, 0.3f, 0.0f, 0.6f));
  }
  void TearDown() override {
    gradient_.reset();
    left_shadow_.reset();
    shadow_.reset();
    FontDrawingTest::TearDown();
  }

  static bool OpenWindow() { return FontDrawingTest::OpenWindow("text-pixels-test", kWidth, kHeight); }

  static Pixels ReadPixels() {
    Pixels rgb(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  // Where the two pictures first differ, for the failure message.
  static std::string FirstDifference(const Pixels& a, const Pixels& b) {
    int count = 0;
    size_t first = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i] && count++ == 0) first = i;
    }
    if (count == 0) return "none";
    size_t pixel = first / 3;
    return Format("%d channel values, first at x %d, y %d (%d against %d)", count,
                  int(pixel % kWidth), kHeight - 1 - int(pixel / kWidth), a[first], b[first]);
  }

  // Draws text either through the renderers' own path or glyph by glyph.
  using DrawText = std::function<void(const TextRenderer*, int, int, const std::string&,
                                      const Color&)>;

  static void DrawFast(const TextRenderer* r, int x, int y, const std::string& text,
                       const Color& color) {
    r->Render(x, y, text, color);
  }
  static void DrawPerGlyph(const TextRenderer* r, int x, int y, const std::string& text,
                           const Color& color) {
    r->RenderPerGlyph(x, y, text, color);
  }

  // A text frame drawn as its Render draws it, or its text glyph by glyph.
  static void DrawFrame(const TextFrame& frame, bool fast) {
    if (fast) {
      frame.Render();
    } else if (frame.GetRenderer() && !frame.GetText().empty()) {
      frame.GetRenderer()->RenderPerGlyph(frame.GetX(), frame.GetY(), frame.GetText(),
                                          frame.GetStyle().color);
    }
  }

  std::unique_ptr<ShadowFont> shadow_;
  std::unique_ptr<ShadowFont> left_shadow_;
  std::unique_ptr<GradientFont> gradient_;
};

// Every font and flag combination, over a grey ground so that blending
// shows, and overlapping texts in half-transparent colours.
TEST_F(TextPixelsTest, StyledTextMatchesThePerGlyphPath) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  struct Case {
    Font* font;
    int size, flags;
  };
  std::vector<Case> cases;
  for (Font* font : {font_.get(), static_cast<Font*>(shadow_.get()),
                     static_cast<Font*>(left_shadow_.get()), static_cast<Font*>(gradient_.get())}) {
    for (int flags = 0; flags < 8; ++flags) cases.push_back({font, flags < 4 ? 19 : 24, flags});
  }
  cases.push_back({font_.get(), 7, kFontUnderline});
  cases.push_back({gradient_.get(), 41, kFontBold | kFontUnderline});

  std::vector<TextRenderer*> renderers;
  for (const Case& c : cases) renderers.push_back(c.font->AddRefRenderer(c.size, c.flags));
  const std::string text = "Quick brown fox, jumps: (0123) yg_ {\xe9} over!";

  auto scene = [&](const DrawText& draw) {
    BeginPixelDrawing(kWidth, kHeight);
    glColor4f(0.3f, 0.3f, 0.35f, 1);
    FillRectangle(0, 0, kWidth / 2, kHeight - 1);
    int y = 4;
    for (size_t i = 0; i < renderers.size(); ++i) {
      int x = 3 + int(i % 2) * (kWidth / 2 - 40);
      draw(renderers[i], x, y, text, i % 3 ? kWhite : Color(1, 0.6f, 0.2f, 1));
      draw(renderers[i], x + 7, y + 3, "ov", Color(0.2f, 0.4f, 1, 0.5f));
      if (i % 2) y += 22;
    }
    draw(renderers[0], 600, 700, "", kWhite);
    draw(renderers[0], 600, 700, "\xf0\xff", kWhite);
    draw(renderers[0], 600, 720, "\xc0x\xc0", kWhite);
  };

  scene(DrawPerGlyph);
  Pixels reference = ReadPixels();
  scene(DrawFast);
  Pixels fast = ReadPixels();
  EXPECT_EQ(FirstDifference(fast, reference), "none");
  // And again, now that everything has been built once.
  scene(DrawFast);
  EXPECT_EQ(FirstDifference(ReadPixels(), reference), "none");
  for (TextRenderer* r : renderers) r->Release();
}

TEST_F(TextPixelsTest, FramesWithEveryTagMatchThePerGlyphPath) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  GuiTextStyle style(kWhite, 0.025f, font_.get());
  std::string tagged =
      "plain \1B\1bold\1/B\1 \1I\1italic \1B\1both\1/I/B\1 \1U\1under\1/U\1 "
      "\1Cff8000\1orange \1C33ccff80\1half\1Cffffff\1\n"
      "\1J0\1\1S1.6\1big \1S0.6\1small\1S1\1 \1F" + Format("%x", shadow_->GetHandle()) +
      "\1shadow \1U\1lined\1/U\1 \1F" + Format("%x", gradient_->GetHandle()) +
      "\1gradient \1BU\1both\1/B/U\1\1F" + Format("%x", font_->GetHandle()) + "\1 end\n"
      "\1J1\1right\1\1";
  FancyTextFrame fancy(tagged, false, 0.5f, style);
  FancyTextFrame wrapped("wrapping \1I\1a long line of text\1/I\1 to a narrow width", true,
                         0.5f, style);
  TextFrame plain("A plain text frame", style);
  GuiTextStyle bold = style;
  bold.flags = kFontBold | kFontUnderline;
  TextFrame underlined("A bold underlined frame", bold);

  fancy.UpdateSize(kWidth, kHeight);
  fancy.SetPosition(20, 30, 0, 0, kWidth - 1, kHeight - 1);
  wrapped.UpdateSize(160, kHeight);
  wrapped.SetPosition(700, 30, 0, 0, kWidth - 1, kHeight - 1);
  plain.UpdateSize(kWidth, kHeight);
  plain.SetPosition(20, 300, 0, 0, kWidth - 1, kHeight - 1);
  underlined.UpdateSize(kWidth, kHeight);
  underlined.SetPosition(20, 340, 0, 0, kWidth - 1, kHeight - 1);
  ASSERT_GE(fancy.GetNumChildren(), 20);  // one run per style: the tags all took

  auto scene = [&](bool fast) {
    BeginPixelDrawing(kWidth, kHeight);
    for (const FancyTextFrame* f : {&fancy, &wrapped}) {
      for (auto it = f->ChildrenBegin(); it != f->ChildrenEnd(); ++it) {
        DrawFrame(*static_cast<const TextFrame*>(*it), fast);
      }
    }
    DrawFrame(plain, fast);
    DrawFrame(underlined, fast);
  };
  scene(false);
  Pixels reference = ReadPixels();
  scene(true);
  EXPECT_EQ(FirstDifference(ReadPixels(), reference), "none");
  // The fancy frame's own Render draws its runs the same way.
  BeginPixelDrawing(kWidth, kHeight);
  fancy.Render();
  wrapped.Render();
  plain.Render();
  underlined.Render();
  EXPECT_EQ(FirstDifference(ReadPixels(), reference), "none");

  // A frame's kept glyphs follow its text and its size.
  plain.SetText("Another text");
  underlined.SetTextSize(0.04f);
  plain.UpdateSize(kWidth, kHeight);
  underlined.UpdateSize(kWidth, kHeight);
  scene(false);
  reference = ReadPixels();
  scene(true);
  EXPECT_EQ(FirstDifference(ReadPixels(), reference), "none");
}

// Frames of one size share an atlas that grows by pages as they are drawn: a
// frame whose glyphs were gathered before the atlas grew, and the per-glyph
// lists made then, still draw what the others draw.
TEST_F(TextPixelsTest, KeptGlyphsFollowTheGrowingAtlas) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  GuiTextStyle style(kWhite, 0.1f, font_.get());
  TextFrame first("ab", style), second("cdefghijklmnopqrstuvwxyz", style);
  TextFrame third("ABCDEFGHIJKLMNOPQRSTUVWXYZ{}", style);
  int y = 10;
  for (TextFrame* f : {&first, &second, &third}) {
    f->UpdateSize(kWidth, kHeight);
    f->SetPosition(10, y, 0, 0, kWidth - 1, kHeight - 1);
    y += 150;
  }
  const FontBitmap* atlas = first.GetRenderer()->GetBitmap();
  ASSERT_EQ(atlas, third.GetRenderer()->GetBitmap());

  BeginPixelDrawing(kWidth, kHeight);
  DrawFrame(first, true);
  DrawFrame(first, false);
  int pages = atlas->GetNumPages();
  DrawFrame(second, true);
  DrawFrame(third, true);
  EXPECT_GT(atlas->GetNumPages(), pages);

  auto scene = [&](bool fast) {
    BeginPixelDrawing(kWidth, kHeight);
    for (const TextFrame* f : {&first, &second, &third}) DrawFrame(*f, fast);
  };
  scene(false);
  Pixels reference = ReadPixels();
  scene(true);
  EXPECT_EQ(FirstDifference(ReadPixels(), reference), "none");
}

// Scripts keep client arrays and buffer bindings of their own across frames:
// text neither draws from them nor leaves them changed.
TEST_F(TextPixelsTest, ClientArraysOfOthersNeitherFeedTheTextNorChange) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  TextRenderer* r = shadow_->AddRefRenderer(24, kFontUnderline);
  BeginPixelDrawing(kWidth, kHeight);
  r->RenderPerGlyph(40, 50, "Arrays", kWhite);
  Pixels reference = ReadPixels();

  std::vector<float> script_vertices(300, 7.0f), script_colors(400, 0.25f);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);  // from the buffer
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glColorPointer(4, GL_FLOAT, 0, script_colors.data());
  glEnableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);

  BeginPixelDrawing(kWidth, kHeight);
  r->Render(40, 50, "Arrays", kWhite);
  Pixels fast = ReadPixels();

  GLint bound = 0, vertex_buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &vertex_buffer);
  void* colors = nullptr;
  glGetPointerv(GL_COLOR_ARRAY_POINTER, &colors);
  EXPECT_EQ(bound, GLint(buffer));
  EXPECT_EQ(vertex_buffer, GLint(buffer));
  EXPECT_EQ(colors, script_colors.data());
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  glDisableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  EXPECT_EQ(FirstDifference(fast, reference), "none");
  r->Release();
}

}  // namespace
