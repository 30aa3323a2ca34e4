// Drawing text into a real window (needs an X display) and reading it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/glew.h>

#include <algorithm>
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

constexpr int kWidth = 256, kHeight = 128;

class FontRenderTest : public FontDrawingTest {
 protected:
  static bool OpenWindow() { return FontDrawingTest::OpenWindow("font-test", kWidth, kHeight); }

  static void BeginDrawing() { BeginPixelDrawing(kWidth, kHeight); }

  // Red channel of the whole window, row 0 at the top.
  static std::vector<unsigned char> ReadRed() {
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<unsigned char> red(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) red[size_t(y) * kWidth + x] = rgb[(size_t(kHeight - 1 - y) * kWidth + x) * 3];
    }
    return red;
  }

  // What a white text at (x, y) should leave on black: each glyph's coverage
  // at its place (shifted by (dx, dy) and scaled by brightness for a layer).
  static void AddGlyphs(const TextRenderer* r, int x, int y, const std::string& text, int dx,
                        int dy, float brightness, std::vector<float>* out) {
    const FontBitmap* bm = r->GetBitmap();
    int pen = x - r->GetFont()->GetCharLeft(bm, static_cast<unsigned char>(text[0]));
    int baseline = y + r->GetFont()->GetAscent(bm);
    const GlyphPixels glyph = FreeTypeGlyphs(r->GetSize());
    for (char ch : text) {
      int c = static_cast<unsigned char>(ch);
      if (c >= kFontBitmapChars) continue;
      std::vector<unsigned char> cell = glyph(c);
      int w = bm->GetRight(c) - bm->GetLeft(c) + 1;
      for (size_t i = 0; i < cell.size(); ++i) {
        int px = pen + bm->GetLeft(c) + int(i % w) + dx;
        int py = baseline + bm->GetTop(c) + int(i / w) + dy;
        float& v = (*out)[size_t(py) * kWidth + px];
        float a = cell[i] / 255.0f;
        v = v * (1 - a) + brightness * a;  // drawn over what lies below
      }
      pen += bm->GetAdvance(c);
    }
  }

  // Pixels whose value differs from the expectation by more than tolerance.
  static int CountDifferences(const std::vector<unsigned char>& red,
                              const std::vector<float>& expected, int tolerance) {
    int wrong = 0;
    for (size_t i = 0; i < red.size(); ++i) {
      if (std::abs(int(red[i]) - int(expected[i] * 255 + 0.5f)) > tolerance) ++wrong;
    }
    return wrong;
  }
};

TEST_F(FontRenderTest, TextLightsItsGlyphsAndLeavesTheFogAsItWas) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  TextRenderer* r = font_->AddRefRenderer(19, 0);
  BeginDrawing();
  glDisable(GL_FOG);
  r->Render(10, 20, "Hi, Wexel!", kWhite);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  std::vector<float> expected(size_t(kWidth) * kHeight, 0);
  AddGlyphs(r, 10, 20, "Hi, Wexel!", 0, 0, 1, &expected);
  EXPECT_EQ(CountDifferences(ReadRed(), expected, 1), 0);

  // Fog already on keeps its own settings.
  const GLfloat fog_color[4] = {0.25f, 0.5f, 0.75f, 1};
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, fog_color);
  glFogf(GL_FOG_START, 5);
  glFogf(GL_FOG_END, 50);
  glFogi(GL_FOG_MODE, GL_EXP2);
  r->Render(10, 20, "Hi", kWhite);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat color[4], start = 0, end = 0;
  GLint fog_mode = 0;
  glGetFloatv(GL_FOG_COLOR, color);
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetIntegerv(GL_FOG_MODE, &fog_mode);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], fog_color[i]);
  EXPECT_FLOAT_EQ(start, 5);
  EXPECT_FLOAT_EQ(end, 50);
  EXPECT_EQ(fog_mode, GL_EXP2);

  // The empty text touches nothing.
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  r->Render(10, 20, "", kWhite);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_FLOAT_EQ(current[2], 0.3f);
  glDisable(GL_TEXTURE_2D);
  r->Release();
}

// Where the application announces its own calls, a text leaves texturing on
// for the next (a run of texts changes no driver state between them); the
// library's other drawing and the application's next call find it off.
TEST_F(FontRenderTest, TextRunsOnIntoTheNextTextAndSettlesForAnythingElse) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  TextRenderer* r = font_->AddRefRenderer(19, 0);
  SetGlForeignCallsAnnounced(true);
  BeginDrawing();
  r->Render(10, 20, "Hi", kWhite);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  r->Render(10, 60, "Hi", kWhite);
  // A plain rectangle after the texts is plain, and leaves texturing off.
  glColor4f(0.5f, 0.5f, 0.5f, 1);
  FillRectangle(100, 20, 139, 59);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  std::vector<float> expected(size_t(kWidth) * kHeight, 0);
  AddGlyphs(r, 10, 20, "Hi", 0, 0, 1, &expected);
  AddGlyphs(r, 10, 60, "Hi", 0, 0, 1, &expected);
  for (int y = 20; y < 60; ++y) {
    for (int x = 100; x < 140; ++x) expected[size_t(y) * kWidth + x] = 0.5f;
  }
  EXPECT_EQ(CountDifferences(ReadRed(), expected, 1), 0);

  r->Render(10, 20, "Hi", kWhite);
  GlForeignCall();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  SetGlForeignCallsAnnounced(false);
  r->Render(10, 20, "Hi", kWhite);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  r->Release();
}

TEST_F(FontRenderTest, UnderlineRunsUnderTheTextAndHighBytesDrawNothing) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  TextRenderer* plain = font_->AddRefRenderer(19, 0);
  TextRenderer* underlined = font_->AddRefRenderer(19, kFontUnderline);
  const FontBitmap* bm = plain->GetBitmap();

  // Bytes above 127 leave the picture as it is without them, in both paths
  // and under the underline, also where they come first: the ink still
  // starts at x.
  for (TextRenderer* r : {plain, underlined}) {
    BeginDrawing();
    r->Render(10, 20, "Hi", kWhite);
    const std::vector<unsigned char> hi = ReadRed();
    for (const char* text : {"H\xe9i\xff", "\xc3\x89Hi", "\xe9H\xe9i\xe9"}) {
      BeginDrawing();
      r->Render(10, 20, text, kWhite);
      EXPECT_EQ(ReadRed(), hi) << "one draw, flags " << r->GetFlags();
      BeginDrawing();
      r->RenderPerGlyph(10, 20, text, kWhite);
      EXPECT_EQ(ReadRed(), hi) << "per glyph, flags " << r->GetFlags();
    }
  }

  BeginDrawing();
  underlined->Render(10, 20, "Hi", kWhite);
  std::vector<float> expected(size_t(kWidth) * kHeight, 0);
  int x0 = 10 - bm->GetLeft('H'), y0 = 20 + bm->GetAscent();
  int width = plain->GetTextWidth("Hi", true, true);
  for (int y = y0 + bm->GetUnderlinePos();
       y < y0 + bm->GetUnderlinePos() + bm->GetUnderlineThickness(); ++y) {
    for (int x = x0; x < x0 + width; ++x) expected[size_t(y) * kWidth + x] = 1;
  }
  AddGlyphs(plain, 10, 20, "Hi", 0, 0, 1, &expected);
  EXPECT_EQ(CountDifferences(ReadRed(), expected, 1), 0);
  plain->Release();
  underlined->Release();
}

TEST_F(FontRenderTest, LayersReadBackAtTheirBrightness) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  for (float b : {0.25f, 0.5f, 0.8f}) {
    SCOPED_TRACE(b);
    GradientFont gradient(font_->GetOutline(), b, b);
    TextRenderer* r = gradient.AddRefRenderer(19, 0);
    BeginDrawing();
    r->Render(10, 20, "Wexel", kWhite);
    std::vector<float> expected(size_t(kWidth) * kHeight, 0);
    AddGlyphs(r, 10, 20, "Wexel", 0, 0, b, &expected);
    EXPECT_EQ(CountDifferences(ReadRed(), expected, 1), 0);
    r->Release();
  }

  // A shadow one pixel right and down at half brightness, under the glyphs.
  ShadowFont shadow(font_->GetOutline(), false, 0, 0, 0.5f);
  TextRenderer* r = shadow.AddRefRenderer(19, 0);
  BeginDrawing();
  r->Render(10, 20, "Wexel", kWhite);
  std::vector<float> expected(size_t(kWidth) * kHeight, 0);
  // Each character's shadow goes down just before its own glyph.
  const FontBitmap* bm = r->GetBitmap();
  int pen = 10 - shadow.GetCharLeft(bm, 'W');
  for (char c : std::string("Wexel")) {
    int x = pen + shadow.GetCharLeft(bm, c);
    AddGlyphs(r, x, 20, std::string(1, c), 1, 1, 0.5f, &expected);
    AddGlyphs(r, x, 20, std::string(1, c), 0, 0, 1, &expected);
    pen += bm->GetAdvance(c);
  }
  EXPECT_EQ(CountDifferences(ReadRed(), expected, 1), 0);
  r->Release();
}

TEST_F(FontRenderTest, FramesDrawTheirTextInTheirBox) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  GuiTextStyle style(kWhite, 0.15f, font_.get());  // 19 pixels at height 128
  TextFrame text("Hi", style);
  FancyTextFrame fancy("\1B\1bold\1/B\1 and\nplain", false, 0, style);
  for (WexelFrame* frame : std::vector<WexelFrame*>{&text, &fancy}) {
    SCOPED_TRACE(frame->GetType());
    frame->UpdateSize(kWidth, kHeight);
    frame->SetPosition(30, 40, 0, 0, kWidth - 1, kHeight - 1);
    BeginDrawing();
    frame->Render();
    std::vector<unsigned char> red = ReadRed();
    int lit = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!red[size_t(y) * kWidth + x]) continue;
        ++lit;
        bool inside = x >= 30 && y >= 40 && x < 30 + frame->GetWidth() && y < 40 + frame->GetHeight();
        if (!inside) ++outside;
      }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
  }
}

// Every page's texture holds what drawing its glyphs again gives: new glyphs
// reach it cell by cell; what a script's list compile keeps back arrives at
// the next draw outside it; a page that makes way is clear before it takes
// new glyphs; and a new context renders every page again from the face.
TEST_F(FontRenderTest, AtlasTexturesHoldWhatTheirGlyphsDraw) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  // Each page's texture against a page made here: every glyph the atlas
  // records on it, as glyph(c) gives it, at the atlas's place for it, and
  // nothing elsewhere.
  auto textures_match = [](const FontBitmap& atlas, const GlyphPixels& glyph) {
    for (int p = 0; p < atlas.GetNumPages(); ++p) {
      const WexelTexture* texture = atlas.GetPageTexture(p);
      if (!texture) continue;
      int misplaced = 0;
      const std::vector<unsigned char> expected = ExpectedPage(atlas, p, glyph, &misplaced);
      std::vector<unsigned char> pixels(expected.size());
      glBindTexture(GL_TEXTURE_2D, texture->GetGlId());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      if (texture->GetGlId() == 0 || misplaced || pixels != expected) {
        return testing::AssertionFailure() << "page " << p << " of " << atlas.GetNumPages()
                                           << ", " << misplaced << " cells out of place";
      }
    }
    return testing::AssertionSuccess();
  };
  auto freetype = [](int size) { return FreeTypeGlyphs(size); };
  TextRenderer* r = font_->AddRefRenderer(30, 0);
  const FontBitmap* atlas = r->GetBitmap();
  BeginDrawing();
  std::string printable;
  for (int c = 32; c < 127; ++c) printable += char(c);
  for (const std::string& text : {std::string("H"), std::string("HI"), std::string("Hello, World!"), printable}) {
    SCOPED_TRACE(text);
    unsigned generation = atlas->GetGeneration();
    r->Render(10, 20, text, kWhite);
    EXPECT_TRUE(textures_match(*atlas, freetype(30)));
    if (text == "HI") {
      EXPECT_EQ(atlas->GetGeneration(), generation);  // room beside the H
    }
  }

  TextRenderer* big = font_->AddRefRenderer(60, 0);
  const FontBitmap* big_atlas = big->GetBitmap();
  big->Render(0, 0, "Hi", kWhite);
  GLuint list = glGenLists(1);
  unsigned generation = big_atlas->GetGeneration();
  glNewList(list, GL_COMPILE);
  big->Render(0, 0, "HiI", kWhite);  // room for the I: its cell waits
  glEndList();
  ASSERT_EQ(big_atlas->GetGeneration(), generation);
  ASSERT_TRUE(big_atlas->IsPlaced('I'));
  EXPECT_FALSE(textures_match(*big_atlas, freetype(60)));
  big->Render(0, 0, "H", kWhite);
  EXPECT_TRUE(textures_match(*big_atlas, freetype(60)));
  glDeleteLists(list, 1);

  // The page of the a and b leaves too little of the budget for the lower c,
  // which takes that page, cleared.
  GlyphSet set;
  set.Add('a', 5000, 3000, -3000);
  set.Add('b', 5000, 3000, -3000);
  set.Add('c', 5000, 2500, -2500);
  set.Add('d', 10, 10, -10);
  std::unique_ptr<FontBitmap> grown = set.BuildGrowing();
  const GlyphPixels set_pixels = [&set](int c) { return set.Pixels(c); };
  grown->AddGlyphs("ab");
  EXPECT_TRUE(textures_match(*grown, set_pixels));
  generation = grown->GetGeneration();
  grown->AddGlyphs("c");
  grown->AddGlyphs("dc");
  ASSERT_NE(grown->GetGeneration(), generation);
  ASSERT_TRUE(grown->IsPlaced('c') && grown->IsPlaced('d') && !grown->IsPlaced('a'));
  EXPECT_TRUE(textures_match(*grown, set_pixels));

  // A buffer the application left bound for unpacking is not where the
  // glyphs come from.
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
  const std::vector<unsigned char> junk(8 << 20, 0xAB);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
  TextRenderer* other = font_->AddRefRenderer(45, 0);
  other->Render(0, 0, "Hello", kWhite);
  GLint still_bound = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &still_bound);
  EXPECT_EQ(GLuint(still_bound), buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  EXPECT_TRUE(textures_match(*other->GetBitmap(), freetype(45)));
  other->Release();

  // At 400 pixels the glyphs outgrow what the measuring pass keeps and are
  // rendered again for the atlas; italic shears them, and bold smears each
  // row of the plain glyph by one pixel for every 30 rows of the tallest.
  std::string all;
  for (int c = 0; c < kFontBitmapChars; ++c) all += char(c);
  for (int size : {12, 400}) {
    SCOPED_TRACE(size);
    for (bool italic : {false, true}) {
      TextRenderer* styled = font_->AddRefRenderer(size, italic ? kFontItalic : 0);
      styled->Render(0, 0, all, kWhite);
      EXPECT_TRUE(textures_match(*styled->GetBitmap(), FreeTypeGlyphs(size, italic))) << italic;
      styled->Release();
    }
    const GlyphPixels plain = FreeTypeGlyphs(size);
    int tallest = 0;
    FT_Face face = ReferenceFace();
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 80, 0, 0);
    for (int c = 0; c < kFontBitmapChars; ++c) {
      tallest = std::max(tallest, RenderReferenceGlyph(face, c, false).rows - 1);
    }
    FT_Done_Face(face);
    const GlyphPixels smeared = [&](int c) {
      FT_Face f = ReferenceFace();
      FT_Set_Char_Size(f, 0, FT_F26Dot6(size) * 80, 0, 0);
      const ReferenceGlyph g = RenderReferenceGlyph(f, c, false);
      FT_Done_Face(f);
      return SmearGlyphRows(g.pixels.data(), g.width, g.rows, tallest / 30 + 1);
    };
    TextRenderer* bold = font_->AddRefRenderer(size, kFontBold);
    bold->Render(0, 0, all, kWhite);
    EXPECT_TRUE(textures_match(*bold->GetBitmap(), smeared));
    bold->Release();
  }

  // A new context (another size makes the window anew): every page drawn
  // again.
  ASSERT_TRUE(window()->Create(kWidth, kHeight + 16, false, WindowSettings()));
  EXPECT_TRUE(textures_match(*atlas, freetype(30)));
  EXPECT_TRUE(textures_match(*big_atlas, freetype(60)));
  EXPECT_TRUE(textures_match(*grown, set_pixels));
  grown.reset();
  big->Release();
  r->Release();
}

}  // namespace
