// Script textures: the search through four paths, sizes and pixels, the text
// form, and the GL state SetTexture and SetNoTexture leave.
#include <GL/glew.h>

#include <gmock/gmock.h>

#include "LuaFixture.h"
#include "PictureFiles.h"
#include "Wexel/GlObjects.h"
#include "Wexel/OpenGl.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

namespace {

using picturetest::Bmp24;
using picturetest::Png;
using picturetest::Rgba;

using ScriptTextures = LuaFixture;
using ScriptTexturesDeathTest = LuaFixture;

// Every pixel different, and alpha too.
Rgba Gradient(int x, int y) { return {x * 8, y * 12, 200 - x - y, 255 - x}; }

// Packs a pixel the way GetPixel reports it, red in the lowest byte and alpha in the highest. The
// arithmetic is unsigned 64-bit because an alpha of 255 already gives 4278190080, which is above
// INT_MAX. For example, Gradient(0, 0) = {0, 0, 200, 255} packs to 200·65536 + 255·16777216 =
// 4291297280.
std::string Packed(Rgba p) {
  return std::to_string(p.r + 256ull * p.g + 65536ull * p.b + 16777216ull * p.a);
}

// GetWidth and GetHeight report the picture's own size. The internal size is the padded one: here
// 30 and 20 both round up to 32.
TEST_F(ScriptTextures, SizesPixelsAndTextOfALoadedPicture) {
  tree_.File("data/stone.png", Png(30, 20, Gradient));
  Start();
  Run("t = Texture('stone')");
  EXPECT_EQ(Run("return t:GetWidth() .. ' ' .. t:GetHeight()"), "30 20");
  EXPECT_EQ(Run("return t:GetInternalWidth() .. ' ' .. t:GetInternalHeight()"), "32 32");
  EXPECT_EQ(Run("return tostring(t)"), "<texture \"stone\">");
  // Two opposite corners, one inner point, and (29, 0) as well. That last point has x ≠ y at an
  // edge, so it catches swapped or transposed coordinates.
  for (auto [x, y] : {std::pair{0, 0}, {29, 19}, {7, 13}, {29, 0}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(Run(Format("return t:GetPixel(%d, %d)", x, y)), Packed(Gradient(x, y)));
  }
}

// The search order is data/stone.png, then data/stone.jpg, then stone.png, then stone.jpg. Each
// case keeps only some of the four files and checks which width comes back.
TEST_F(ScriptTextures, SearchTakesTheFirstOfFourPathsThatHoldsAPicture) {
  // Each candidate is told apart by its width.
  struct Candidate {
    const char* path;
    int width;
  };
  const Candidate kAll[] = {
      {"data/stone.png", 1}, {"data/stone.jpg", 2}, {"stone.png", 3}, {"stone.jpg", 4}};
  struct Case {
    const char* name;
    std::vector<int> present;  // indexes into kAll
    std::string width;         // "nil" when nothing loads
  };
  const Case cases[] = {
      {"all four", {0, 1, 2, 3}, "1"},
      {"data jpg before working folder png", {1, 2}, "2"},
      {"working folder png before its jpg", {2, 3}, "3"},
      {"working folder jpg last", {3}, "4"},
      {"none", {}, "nil"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a clean tree, so a file written for an earlier case cannot answer
    // this one. remove on a file that does not exist fails quietly, and its result is ignored.
    for (const Candidate& candidate : kAll) remove(candidate.path);
    for (int i : c.present) tree_.File(kAll[i].path, Png(kAll[i].width, 1, Gradient));
    // `t and t:GetWidth()` turns a failed load into nil instead of a script error. That is why the
    // "none" case expects the text "nil".
    EXPECT_EQ(Run("local t = Texture('stone') return t and t:GetWidth()"), c.width);
  }
}

// Each call misses by exactly one: x equal to the width, y equal to the height, or a negative y.
// This pins the check to half-open ranges [0, width) and [0, height).
TEST_F(ScriptTexturesDeathTest, PixelOutsideThePictureFailsTheCheck) {
  tree_.File("data/stone.png", Png(30, 20, Gradient));
  Start();
  Run("t = Texture('stone')");
  for (const char* call : {"t:GetPixel(30, 0)", "t:GetPixel(0, -1)", "t:GetPixel(0, 20)"}) {
    SCOPED_TRACE(call);
    // A failed check ends the process with code 1 and prints the condition's source text. That is
    // why the expected message is a regex with its parentheses escaped.
    EXPECT_EXIT(Run(call), testing::ExitedWithCode(1),
                "Error at Orvane/core:[0-9]+ - x >= 0 && x < tex->GetWidth\\(\\) && y >= 0 && "
                "y < tex->GetHeight\\(\\)\n");
  }
}

TEST_F(ScriptTextures, FilesAreKnownByContentAndMissesAreNil) {
  // A BMP behind a .png name; a damaged file before it is passed over.
  tree_.File("data/stone.png", "not a picture");
  // Loading picks the decoder from the bytes, not the extension. The text file under
  // data/stone.png is rejected, so the search goes on to data/stone.jpg and decodes the 24-bit BMP
  // stored there.
  tree_.File("data/stone.jpg", Bmp24(3, 3, Gradient));
  tree_.File("data/pebble.png", Png(2, 2, Gradient));
  Start();
  Run("t = Texture('stone')");
  EXPECT_EQ(Run("return t:GetWidth()"), "3");
  // Three bytes a pixel: nothing of the next pixel or the padding leaks in.
  EXPECT_EQ(Run("return t:GetPixel(0, 0)"), "13107200");  // b=200
  // The last pixel, (2, 2), is r=16, g=24, b=196, which gives 16 + 6144 + 12845056 = 12851216. In
  // a 3-wide BMP each row of 9 bytes is padded to 12, so a wrong row stride would show up here.
  Rgba last = Gradient(2, 2);
  EXPECT_EQ(Run("return t:GetPixel(2, 2)"),
            std::to_string(last.r + 256 * last.g + 65536 * last.b));

  // A name that matches none of the four paths gives nil rather than an error.
  EXPECT_EQ(Run("return Texture('missing')"), "nil");
  EXPECT_EQ(Run("return Texture('pebble.png')"), "nil");  // looks for pebble.png.png
  // A number matches no binding of Texture. The resulting luabind error is returned by Run as
  // text.
  EXPECT_THAT(Run("return Texture(5)"), testing::HasSubstr("No matching overload found"));
  // None of the misses above logged anything.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// Each Texture call adds its own registry entry even for the same file. Collecting a handle
// removes its entry, and the surviving handle still reads correct pixels.
TEST_F(ScriptTextures, EachCallMakesItsOwnTextureAndCollectionFreesIt) {
  tree_.File("data/stone.png", Png(4, 4, Gradient));
  Start();
  // The count is taken after Start, so whatever the state registered on its own is left out of the
  // comparison.
  const int before = gTextureRegistry.size();
  Run("a, b = Texture('stone'), Texture('stone')");
  EXPECT_EQ(gTextureRegistry.size(), before + 2);
  // collectgarbage is called twice before counting, so that the dropped handle's finaliser has
  // run.
  Run("a = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(gTextureRegistry.size(), before + 1);
  EXPECT_EQ(Run("return b:GetPixel(3, 3)"), Packed(Gradient(3, 3)));
  CloseLua();  // the state's last textures go with it
  EXPECT_EQ(gTextureRegistry.size(), before);
}

// Binding needs a GL context.
class ScriptTexturesInWindow : public LuaFixture {
 protected:
  // A test without a display is skipped from SetUp, so its body never runs. Skipping here also
  // means no window or GL context is ever created for it.
  void SetUp() override {
    LuaFixture::SetUp();
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    InitSystem();
    ASSERT_TRUE(window()->Create(64, 64, false, WindowSettings()));
  }
  void TearDown() override {
    // L is checked first because a skipped test never started the state.
    if (L) CloseLua();
    ShutDownSystem();
    LuaFixture::TearDown();
  }

  static int GetInt(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
  }
  // GL returns matrices column-major, so elements 12 and 13 are the x and y translation.
  static float TextureMatrix(int index) {
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    return m[index];
  }
};

TEST_F(ScriptTexturesInWindow, SetTextureBindsWithAHalfTexelShiftAndNearestMagnification) {
  tree_.File("data/stone.png", Png(30, 10, Gradient));  // padded to 32 x 16
  Start();
  Run("t = Texture('stone')");
  GLuint id = gTextureRegistry[gTextureRegistry.first()]->GetGlId();
  ASSERT_NE(id, 0u);
  // SetTexture is entered from each of the three matrix modes in turn. It must still leave
  // GL_MODELVIEW current and texturing enabled each time.
  for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glDisable(GL_TEXTURE_2D);
    Run("t:SetTexture()");
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<int>(id));
    // The shift is half a texel of the internal size, not the picture's: -0.5/32 = -0.015625
    // across and -0.5/16 = -0.03125 down.
    EXPECT_FLOAT_EQ(TextureMatrix(12), -0.5f / 32);
    EXPECT_FLOAT_EQ(TextureMatrix(13), -0.5f / 16);
    GLint mag = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_LINEAR);

    // The mode is changed again, so SetNoTexture is also checked from a mode other than
    // GL_MODELVIEW.
    glMatrixMode(mode);
    Run("SetNoTexture()");
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // SetNoTexture clears the half-texel shift, so a later untextured draw sees a zero
    // translation.
    EXPECT_FLOAT_EQ(TextureMatrix(12), 0);
    EXPECT_FLOAT_EQ(TextureMatrix(13), 0);
  }
  // None of the three rounds raised a GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Collecting the only handle deletes the GL texture. glIsTexture then reports that the name is
  // no longer in use.
  Run("t = nil collectgarbage() collectgarbage()");
  EXPECT_FALSE(glIsTexture(id));
}

}  // namespace
