// Script textures in a real window: where Texture looks, what the object
// reports, and the GL state SetTexture and SetNoTexture leave.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>

#include "Orvane/WindowLuaFixture.h"
#include "Orvane/script/script_textures.h"
#include "FifoGuard.h"
#include "PictureFiles.h"

namespace {

// A PNG whose pixel (x, y) is (x, y, 7, 200).
void WritePng(const std::string& path, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      png_byte pixel[4] = {png_byte(x), png_byte(y), 7, 200};
      std::copy(pixel, pixel + 4, row.begin() + x * 4);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// A 24-bit TGA, every pixel red 29, green 19, blue 7.
void WriteFlatTga(const std::string& path, int width, int height) {
  std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      static_cast<unsigned char>(width), 0,
                                      static_cast<unsigned char>(height), 0, 24, 0};
  for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), {7, 19, 29});
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class ScriptTextures : public WindowLuaFixture {
 protected:
  ScriptTextures() : WindowLuaFixture(320, 240, false) {}
  void SetUp() override {
    WindowLuaFixture::SetUp();
    if (IsReady()) Start();
  }
};
using ScriptTexturesDeathTest = ScriptTextures;

TEST_F(ScriptTextures, SearchOrderAndNames) {
  WritePng("data/stone.png", 30, 20);
  WritePng("stone.png", 8, 8);
  WritePng("data/pebble.jpg", 16, 4);  // found by its content, not its name
  WritePng("pebble.png", 8, 8);
  WritePng("rock.jpg", 5, 5);
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"Texture('stone'):GetWidth()", "30"},
      {"Texture('pebble'):GetWidth()", "16"},
      {"Texture('rock'):GetWidth()", "5"},
      {"Texture('stone.png')", "nil"},
      {"Texture('')", "nil"},
      {"tostring(Texture('stone'))", "<texture \"stone\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(std::string("return ") + c.call), c.result) << c.call;
  // Only whole names of regular files: "data/stone.png" before a 0 byte is not
  // that file, and a FIFO gives nil at once instead of waiting for a writer.
  EXPECT_EQ(Run("return Texture('stone.png\\0')"), "nil");
  FifoGuard fifo(tree_.Path("data/pipe.png"));
  ASSERT_TRUE(fifo.made());
  std::string pipe;
  EXPECT_TRUE(fifo.ReturnsAlone(FifoGuard::kReads, [&] { pipe = Run("return Texture('pipe')"); }));
  EXPECT_EQ(pipe, "nil");
  EXPECT_EQ(Run("return Texture(1)"),
            "No matching overload found, candidates:\n"
            "WrappedTex_Internal* Texture(std::string const&)\n"
            "bad argument #1 to 'Texture' (string expected, got number)");
}

// A picture that is there but cut short gives nil and a line naming the
// file, never the end of the game; the search goes on to the next file.
TEST_F(ScriptTextures, ACutPictureGivesNilAndALineNamingTheFile) {
  WriteFlatTga("data/cut.png", 4, 4);
  WritePng("data/cut.jpg", 6, 6);
  for (const char* path : {"data/cut.png", "data/cut.jpg"}) {
    const long size = 30;  // inside the TGA's pixels and the PNG's header
    ASSERT_EQ(truncate(path, size), 0) << path;
  }
  WriteFlatTga("cut.png", 3, 3);
  EXPECT_EQ(Run("return Texture('cut'):GetWidth()"), "3");
  EXPECT_TRUE(Logged("Texture(\"cut\"): data/cut.png is cut short or damaged; not loaded\n"));
  EXPECT_TRUE(Logged("Texture(\"cut\"): data/cut.jpg is cut short or damaged; not loaded\n"));
  remove("cut.png");
  // Cut inside the 18-byte header, which once ended the game.
  ASSERT_EQ(truncate("data/cut.png", 13), 0);
  EXPECT_EQ(Run("return Texture('cut')"), "nil");
}

TEST_F(ScriptTextures, SizesAndPixels) {
  WritePng("data/rgba.png", 30, 20);
  WriteFlatTga("data/flat.png", 30, 20);
  tree_.File("data/bitmap.png", picturetest::Bmp24(30, 20, [](int x, int y) {
               return picturetest::Rgba{x, y, 7, 255};
             }));
  Run("rgba, flat, bitmap = Texture('rgba'), Texture('flat'), Texture('bitmap')");
  EXPECT_EQ(Run("return rgba:GetWidth() .. ' ' .. rgba:GetHeight() .. ' ' .. "
                "rgba:GetInternalWidth() .. ' ' .. rgba:GetInternalHeight()"),
            "30 20 32 32");
  // Red lowest, alpha highest. Pictures of three bytes a pixel have no
  // alpha and draw opaque: theirs reads 255 (only their three bytes are
  // read), as an opaque PNG's does.
  const struct {
    const char* picture;
    double red, green, blue, alpha;
  } kPixels[] = {
      {"rgba", 29, 19, 7, 200},
      {"flat", 29, 19, 7, 255},
      {"bitmap", 29, 19, 7, 255},
  };
  for (const auto& p : kPixels) {
    const double value = p.red + 256 * p.green + 65536 * p.blue + 16777216 * p.alpha;
    EXPECT_EQ(Run(std::string("return ") + p.picture + ":GetPixel(29, 19)"),
              Run("return " + std::to_string(value)))
        << p.picture;
  }
}

TEST_F(ScriptTexturesDeathTest, PixelsOutsideThePictureFailTheCheck) {
  WritePng("data/stone.png", 30, 20);
  Run("stone = Texture('stone')");
  for (const char* call : {"stone:GetPixel(30, 0)", "stone:GetPixel(0, -1)"}) {
    EXPECT_EXIT(Run(call), testing::ExitedWithCode(1),
                "Error at Orvane/core:[0-9]+ - x >= 0 && x < tex->GetWidth\\(\\) && y >= 0 && "
                "y < tex->GetHeight\\(\\)");
  }
}

TEST_F(ScriptTextures, BindingStateAndCollection) {
  WritePng("data/stone.png", 30, 20);
  Run("a, b = Texture('stone'), Texture('stone')");
  glMatrixMode(GL_PROJECTION);
  Run("b:SetTexture()");
  GLint mode = 0, bound = 0, mag = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_NE(bound, 0);
  EXPECT_EQ(mag, GL_NEAREST);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat texture_matrix[16];
  glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
  EXPECT_FLOAT_EQ(texture_matrix[12], -0.5f / 32);

  // The other texture of the same file goes with its object; this one stays.
  Run("a = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(glIsTexture(GLuint(bound)));

  glMatrixMode(GL_PROJECTION);
  Run("SetNoTexture()");
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FLOAT_EQ(texture_matrix[12], 0);

  Run("b = nil collectgarbage() collectgarbage()");
  EXPECT_FALSE(glIsTexture(GLuint(bound)));
}

}  // namespace
