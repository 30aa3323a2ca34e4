#include "Wexel/OpenGl.h"

#include <GL/glew.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/GlObjects.h"
#include "Wexel/GlTestSupport.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/images/Image.h"

// Every level a 2D texture gets, with the minification filter in force as
// it arrives, while a test listens. Defined here, this glTexImage2D is the
// one GLU's mipmap builder calls too.
struct LevelArrival {
  GLint level;
  GLint min_filter;
};
std::vector<LevelArrival>* gLevelArrivals = nullptr;

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels) {
  using Real = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexImage2D"));
  if (gLevelArrivals && target == GL_TEXTURE_2D) {
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    gLevelArrivals->push_back({level, min_filter});
  }
  real(target, level, internal_format, width, height, border, format, type, pixels);
}

namespace {

#define REQUIRE_DISPLAY() \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

void FatalToStderr(const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); }

constexpr int kSize = 128;

// A picture whose pixel (x, y) is (x * 16 + y, 255 - x, y * 40 + 1, ...),
// so every position of the padded block tells where it came from.
std::vector<unsigned char> Gradient(int width, int height, int bpp) {
  int bytes = bpp / 8;
  std::vector<unsigned char> pixels(size_t(width) * height * bytes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytes; ++b)
        pixels[(size_t(y) * width + x) * bytes + b] =
            static_cast<unsigned char>(b == 0 ? x * 16 + y : b == 1 ? 255 - x : y * 40 + b);
  return pixels;
}

Image* MakeImage(int width, int height, int bpp) {
  std::vector<unsigned char> pixels = Gradient(width, height, bpp);
  return new Image(pixels.data(), width, height, bpp);
}

// 2 x 2 visible pixels, red green / blue white, in a 4 x 4 block.
Image* MakeQuadrants() {
  const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return new Image(pixels, 2, 2, 24);
}

class OpenGlTest : public testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(FatalToStderr, false);
    InitSystem();
  }
  void TearDown() override { ShutDownSystem(); }

  static bool OpenWindow() {
    window()->SetTitle("opengl-test " + std::to_string(getpid()));
    return window()->Create(kSize, kSize, false, WindowSettings());
  }

  // The window's own pixel projection on a black back buffer.
  static void BeginDrawing() {
    BeginPixelDrawing(kSize, kSize);
    glColor4f(1, 1, 1, 1);
  }

  // Window pixel (x, y), y down.
  static std::vector<unsigned char> Pixel(int x, int y) {
    std::vector<unsigned char> rgb(3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  // The top-left width x height pixels, '#' where anything is lit.
  static std::vector<std::string> LitMask(int width, int height) {
    glFinish();
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        std::vector<unsigned char> p = Pixel(x, y);
        row += (p[0] | p[1] | p[2]) > 64 ? '#' : '.';
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Level 0 of the bound texture, read back as format.
  static std::vector<unsigned char> TextureLevel0(const WexelTexture& texture, GLenum format,
                                                  int bytes_per_pixel) {
    const Image* image = texture.GetImage();
    std::vector<unsigned char> pixels(size_t(image->GetInternalWidth()) *
                                      image->GetInternalHeight() * bytes_per_pixel);
    glBindTexture(GL_TEXTURE_2D, texture.GetGlId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static std::vector<unsigned char> ImageBlock(const Image& image) {
    size_t size = size_t(image.GetInternalWidth()) * image.GetInternalHeight() * image.GetBpp() / 8;
    return std::vector<unsigned char>(image.GetPixels(), image.GetPixels() + size);
  }
};

// ---- Textures ----

TEST_F(OpenGlTest, UploadsThePaddedImageWithMipmapsInTheFormatOfItsDepth) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  struct Case {
    int width, height, bpp;
    GLenum format;
    int bytes;
    int internal_width, internal_height, last_level;
  };
  const Case cases[] = {
      {3, 5, 24, GL_RGB, 3, 4, 8, 3},
      {3, 5, 8, GL_ALPHA, 1, 4, 8, 3},
      {9, 2, 16, GL_LUMINANCE_ALPHA, 2, 16, 4, 4},
      {4, 4, 32, GL_RGBA, 4, 4, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
    std::unique_ptr<Image> image(MakeImage(c.width, c.height, c.bpp));
    WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST);
    ASSERT_NE(texture.GetGlId(), 0u);
    glBindTexture(GL_TEXTURE_2D, texture.GetGlId());
    GLint width = 0, height = 0, internal_format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal_format);
    EXPECT_EQ(width, c.internal_width);
    EXPECT_EQ(height, c.internal_height);
    EXPECT_EQ(internal_format, GLint(c.format));
    // The whole chain down to 1 x 1 exists even with a non-mipmap filter.
    GLint last_width = 0, last_height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, c.last_level, GL_TEXTURE_WIDTH, &last_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, c.last_level, GL_TEXTURE_HEIGHT, &last_height);
    EXPECT_EQ(last_width, 1);
    EXPECT_EQ(last_height, 1);
    EXPECT_EQ(TextureLevel0(texture, c.format, c.bytes), ImageBlock(*image));
    GLint mag = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_NEAREST);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  }
}

// Mesa sizes a texture's storage by the filter in force when its first level
// arrives: under a plain one it would hold that level a second time, beside
// the chain, until the texture is first drawn. So every level arrives under
// a mipmap filter, and the texture's own filter is set after.
TEST_F(OpenGlTest, MipmapChainArrivesUnderAMipmapFilterThenTakesItsOwn) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  const std::vector<GLint> mipmap_filters = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                             GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
  for (GLint own : {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR}) {
    SCOPED_TRACE(testing::Message() << "own filter 0x" << std::hex << own);
    std::unique_ptr<Image> image(MakeImage(9, 2, 24));
    std::vector<LevelArrival> arrivals;
    gLevelArrivals = &arrivals;
    WexelTexture texture(image.get(), GL_NEAREST, own);
    gLevelArrivals = nullptr;
    ASSERT_NE(texture.GetGlId(), 0u);
    ASSERT_EQ(arrivals.size(), 5u) << "levels 0 to 4 of a 16 x 4 block";
    for (const LevelArrival& a : arrivals) {
      EXPECT_THAT(mipmap_filters, testing::Contains(a.min_filter))
          << "level " << a.level << " arrived under filter 0x" << std::hex << a.min_filter;
    }
    glBindTexture(GL_TEXTURE_2D, texture.GetGlId());
    GLint min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(min, own);
  }
}

// Below the first level rows are 1 to 6 bytes long: each level must be made
// from its own rows, not from where a 4-byte row stride would put them.
TEST_F(OpenGlTest, SmallMipLevelsAverageTheirOwnRows) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  struct Case {
    int bpp;
    GLenum format;
  };
  const Case cases[] = {{8, GL_ALPHA}, {16, GL_LUMINANCE_ALPHA}, {24, GL_RGB}};
  struct Level {
    int level, width;
    std::vector<int> rows;  // every byte of a row holds this
  };
  // 4 x 8 pixels whose row y holds 30 * y in every byte.
  const Level levels[] = {{1, 2, {15, 75, 135, 195}}, {2, 1, {45, 165}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    const int bytes = c.bpp / 8;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 8; ++y) pixels.insert(pixels.end(), 4 * bytes, static_cast<unsigned char>(30 * y));
    Image image(pixels.data(), 4, 8, c.bpp);
    WexelTexture texture(&image, GL_NEAREST, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, texture.GetGlId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const Level& l : levels) {
      std::vector<unsigned char> want;
      for (int row : l.rows) want.insert(want.end(), l.width * bytes, static_cast<unsigned char>(row));
      std::vector<unsigned char> got(want.size());
      glGetTexImage(GL_TEXTURE_2D, l.level, c.format, GL_UNSIGNED_BYTE, got.data());
      EXPECT_EQ(got, want) << "level " << l.level;
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);  // the caller's setting is left as it was
  }
}

// The library's names are known for what they are in every context, and
// only while a texture holds them.
TEST_F(OpenGlTest, TextureWaitsForTheWindowAndComesBackWithEveryNewContext) {
  REQUIRE_DISPLAY();
  std::unique_ptr<Image> image(MakeImage(3, 5, 24));
  unsigned last = 0;
  {
    WexelTexture texture(image.get(), GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture.GetGlId(), 0u);

    ASSERT_TRUE(OpenWindow());
    unsigned first = texture.GetGlId();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_TRUE(IsLibraryTextureName(first));
    EXPECT_EQ(TextureLevel0(texture, GL_RGB, 3), ImageBlock(*image));

    window()->Destroy();
    EXPECT_EQ(texture.GetGlId(), 0u);
    EXPECT_FALSE(IsLibraryTextureName(first));

    ASSERT_TRUE(OpenWindow());
    last = texture.GetGlId();
    ASSERT_NE(last, 0u);
    EXPECT_TRUE(glIsTexture(last));
    EXPECT_TRUE(IsLibraryTextureName(last));
    EXPECT_EQ(TextureLevel0(texture, GL_RGB, 3), ImageBlock(*image));
  }
  EXPECT_FALSE(IsLibraryTextureName(last));
}

TEST_F(OpenGlTest, TextureMadeBetweenBeginAndEndIsUploadedAtItsFirstBindAfterThem) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  std::unique_ptr<Image> image(MakeImage(3, 5, 24));
  glBegin(GL_QUADS);
  ASSERT_EQ(glGetString(GL_VERSION), nullptr);  // OpenGL answers nothing here
  WexelTexture texture(image.get(), GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(texture.GetGlId(), 0u);
  GlBindTexture(&texture);  // binds nothing inside, and makes nothing
  EXPECT_EQ(texture.GetGlId(), 0u);
  glEnd();
  ASSERT_NE(glGetString(GL_VERSION), nullptr);

  GlBindTexture(&texture);
  ASSERT_NE(texture.GetGlId(), 0u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<unsigned>(bound), texture.GetGlId());
  EXPECT_EQ(TextureLevel0(texture, GL_RGB, 3), ImageBlock(*image));
  glDisable(GL_TEXTURE_2D);
}

// A changed rectangle goes to GL alone, at once where GL takes uploads and
// at the next bind outside Begin and End otherwise; the caller's binding
// stays.
TEST_F(OpenGlTest, UpdatedRectanglesReachTheTextureNowOrAtTheNextBind) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  std::unique_ptr<Image> image(MakeImage(16, 8, 8));
  WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST, false);
  ASSERT_NE(texture.GetGlId(), 0u);
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);

  for (int y = 2; y < 5; ++y)
    for (int x = 3; x < 9; ++x) *image->GetPixel(x, y) = 200;
  texture.UpdateRect(3, 2, 6, 3);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), other);
  EXPECT_EQ(TextureLevel0(texture, GL_ALPHA, 1), ImageBlock(*image));

  glBegin(GL_QUADS);
  *image->GetPixel(0, 0) = 7;
  *image->GetPixel(15, 7) = 9;
  texture.UpdateRect(0, 0, 1, 1);
  texture.UpdateRect(15, 7, 1, 1);
  GlBindTexture(&texture);
  glEnd();
  EXPECT_NE(TextureLevel0(texture, GL_ALPHA, 1), ImageBlock(*image));
  GlBindTexture(&texture);
  EXPECT_EQ(TextureLevel0(texture, GL_ALPHA, 1), ImageBlock(*image));
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &other);
}

// The application's pixel transfer (scales, biases, colour maps) changes
// none of the pixels the textures send, by any road, and stays as it was set.
TEST_F(OpenGlTest, UploadsPassThePixelTransferAndMapsByAndLeaveThemSet) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  struct Mode {
    GLenum name;
    float value, identity;
  };
  const Mode modes[] = {{GL_RED_SCALE, 0, 1},   {GL_GREEN_BIAS, 0.5f, 0},  {GL_BLUE_SCALE, 2, 1},
                        {GL_ALPHA_SCALE, 0, 1}, {GL_ALPHA_BIAS, 0.25f, 0}, {GL_MAP_COLOR, 1, 0}};
  auto set_modes = [&](bool on) {
    for (const Mode& m : modes) glPixelTransferf(m.name, on ? m.value : m.identity);
  };
  const GLfloat nothing = 0;
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 1, &nothing);
  glPixelMapfv(GL_PIXEL_MAP_A_TO_A, 1, &nothing);
  set_modes(true);

  std::unique_ptr<Image> picture(MakeImage(3, 5, 24));
  WexelTexture mipmapped(picture.get(), GL_NEAREST, GL_NEAREST);
  std::unique_ptr<Image> cells(MakeImage(16, 8, 8));
  WexelTexture updated(cells.get(), GL_NEAREST, GL_NEAREST, false);
  for (int x = 0; x < 16; ++x) *cells->GetPixel(x, 3) = 99;
  updated.UpdateRect(0, 3, 16, 1);
  WexelTexture page(16, 8, GL_NEAREST, nullptr);
  page.SendRect(0, 0, 16, 8, cells->GetPixels());
  for (const Mode& m : modes) {
    GLfloat now = -1;
    glGetFloatv(m.name, &now);
    EXPECT_EQ(now, m.value) << std::hex << m.name;
  }

  // Read back with the transfer off: it applies to reading too.
  set_modes(false);
  EXPECT_EQ(TextureLevel0(mipmapped, GL_RGB, 3), ImageBlock(*picture));
  EXPECT_EQ(TextureLevel0(updated, GL_ALPHA, 1), ImageBlock(*cells));
  std::vector<unsigned char> page_pixels(16 * 8);
  glBindTexture(GL_TEXTURE_2D, page.GetGlId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, page_pixels.data());
  EXPECT_EQ(page_pixels, ImageBlock(*cells));
  // GLU's smaller levels, as the same picture sent without a transfer has them.
  WexelTexture plain(picture.get(), GL_NEAREST, GL_NEAREST);
  for (int level = 1; level <= 3; ++level) {
    std::vector<unsigned char> got(4 * 8 * 3), want(4 * 8 * 3);
    glBindTexture(GL_TEXTURE_2D, mipmapped.GetGlId());
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, got.data());
    glBindTexture(GL_TEXTURE_2D, plain.GetGlId());
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, want.data());
    EXPECT_EQ(got, want) << "level " << level;
  }
}

TEST_F(OpenGlTest, DeletingATextureFreesItsNameAndOwnedImage) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  // A 1 x 1 24-bit bitmap of (30, 20, 10), stored blue first.
  static const unsigned char kBmp[] = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                               // file
      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0,  // info
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 0};
  auto stream = [](const unsigned char* data, int size) {
    return InputStream(new MemoryInputStreamController(data, size, false));
  };
  // A loaded texture owns its image; deleting it must free both.
  WexelTexture* texture = WexelTexture::Load(stream(kBmp, sizeof(kBmp)), GL_NEAREST, GL_NEAREST);
  ASSERT_NE(texture, nullptr);
  unsigned id = texture->GetGlId();
  ASSERT_NE(id, 0u);
  std::vector<unsigned char> texel = TextureLevel0(*texture, GL_RGB, 3);
  EXPECT_EQ(texel[0], 30);
  EXPECT_EQ(texel[2], 10);
  delete texture;
  EXPECT_FALSE(glIsTexture(id));

  EXPECT_EQ(WexelTexture::Load(stream(kBmp, 20), GL_NEAREST, GL_NEAREST), nullptr);
  // The key turns the picture 32-bit; here its one pixel is keyed out.
  texture = WexelTexture::LoadWithColorKey(stream(kBmp, sizeof(kBmp)),
                                           Color(30 / 255.0f, 20 / 255.0f, 10 / 255.0f), 3,
                                           GL_NEAREST, GL_NEAREST);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetImage()->GetBpp(), 32);
  EXPECT_EQ(TextureLevel0(*texture, GL_RGBA, 4)[3], 0);
  delete texture;
}

// ---- Display lists ----

// Fills pixel (index * 2, 0) for each list, counting how often it compiles.
class CountingLists : public DisplayLists {
 public:
  explicit CountingLists(int n) : DisplayLists(n) {}
  void Render(int index) override {
    ++renders;
    FillRectangle(index * 2, 0, index * 2, 0);
  }
  int renders = 0;
};

class CountingList : public DisplayList {
 public:
  void Render() override {
    ++renders;
    FillRectangle(1, 1, 2, 2);
  }
  int renders = 0;
};

TEST_F(OpenGlTest, DisplayListDrawsWhileCompilingAndReplaysUntilTheContextGoes) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  CountingList list;
  const std::vector<std::string> drawn = {"....", ".##.", ".##.", "...."};

  BeginDrawing();
  list.Call();
  EXPECT_EQ(list.renders, 1);
  EXPECT_EQ(LitMask(4, 4), drawn);

  BeginDrawing();
  list.Call();
  EXPECT_EQ(list.renders, 1);
  EXPECT_EQ(LitMask(4, 4), drawn);

  window()->Destroy();
  ASSERT_TRUE(OpenWindow());
  BeginDrawing();
  list.Call();
  EXPECT_EQ(list.renders, 2);
  EXPECT_EQ(LitMask(4, 4), drawn);
}

TEST_F(OpenGlTest, DisplayListBlockSelectsListsByIndexAndCompilesOnce) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  CountingLists lists(4);
  const unsigned char pick[] = {0, 3};
  BeginDrawing();
  lists.Call(2, GL_UNSIGNED_BYTE, pick);
  EXPECT_EQ(lists.renders, 4);
  EXPECT_EQ(LitMask(8, 1), std::vector<std::string>{"#.....#."});

  const unsigned char other[] = {1};
  BeginDrawing();
  lists.Call(1, GL_UNSIGNED_BYTE, other);
  EXPECT_EQ(lists.renders, 4);
  EXPECT_EQ(LitMask(8, 1), std::vector<std::string>{"..#....."});

  DeleteGlObjects();
  BeginDrawing();
  lists.Call(1, GL_UNSIGNED_BYTE, other);
  EXPECT_EQ(lists.renders, 8);
}

TEST_F(OpenGlTest, DestroyedListsGiveTheirNamesBack) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  BeginDrawing();
  auto* list = new CountingList;
  list->Call();
  auto* lists = new CountingLists(3);
  const unsigned char pick[] = {0};
  lists->Call(1, GL_UNSIGNED_BYTE, pick);
  GLint base = 0;
  glGetIntegerv(GL_LIST_BASE, &base);
  ASSERT_NE(base, 0);
  EXPECT_TRUE(glIsList(base + 2));
  delete list;
  delete lists;
  EXPECT_FALSE(glIsList(base));
  EXPECT_FALSE(glIsList(base + 2));
}

// Kept vertices draw from their own arrays, whatever the application's
// client arrays and array buffer hold, and leave those as they were; a kept
// array dropped inside Begin lives until OpenGL takes its deletion.
TEST_F(OpenGlTest, KeptVerticesDrawAloneAndGoOnceOutsideBegin) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  BeginDrawing();
  // A 4 x 2 rectangle at the top left, texture coordinates unused.
  const std::vector<float> quad = {0, 0, 0, 0, 0, 0, 0, 4, 0, 0,
                                   0, 0, 4, 2, 0, 0, 0, 0, 2, 0};
  // The application's own arrays: vertices far off, a colour that would
  // paint the rectangle black, and a buffer of its own bound.
  const GLfloat elsewhere[8] = {100, 100, 101, 100, 101, 101, 100, 101};
  const GLubyte black[16] = {};
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glVertexPointer(2, GL_FLOAT, 0, elsewhere);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, black);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const unsigned kept = GlKeepVertices(quad);
  ASSERT_NE(kept, 0u);
  glBindVertexArray(kept);
  glDrawArrays(GL_QUADS, 0, 4);
  glBindVertexArray(0);
  EXPECT_EQ(LitMask(6, 3), (std::vector<std::string>{"####..", "####..", "......"}));
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), buffer);
  GLvoid* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, elsewhere);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &buffer);

  glBegin(GL_POINTS);
  GlDropVertices(kept);
  GlDeleteDroppedVertices();
  glEnd();
  glGetError();  // asking OpenGL whether it is inside Begin, there, is one
  EXPECT_TRUE(glIsVertexArray(kept));
  GlDeleteDroppedVertices();
  EXPECT_FALSE(glIsVertexArray(kept));
}

// ---- 2D drawing ----

TEST_F(OpenGlTest, ShapesCoverExactlyTheirPixels) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  struct Case {
    const char* name;
    void (*draw)();
    std::vector<std::string> lit;
  };
  const Case cases[] = {
      {"fill with corners swapped", [] { FillRectangle(5, 5, 2, 3); },
       {"........", "........", "........", "..####..", "..####..", "..####..", "........",
        "........"}},
      {"fill of one pixel", [] { FillRectangle(3, 2, 3, 2); },
       {"........", "........", "...#....", "........", "........", "........", "........",
        "........"}},
      {"outline", [] { DrawRectangle(1, 1, 6, 5); },
       {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........",
        "........"}},
      {"line of one pixel", [] { DrawLine(0, 0, 0, 0); },
       {"#.......", "........", "........", "........", "........", "........", "........",
        "........"}},
      {"line lights both ends", [] { DrawLine(6, 4, 1, 4); },
       {"........", "........", "........", "........", ".######.", "........", "........",
        "........"}},
  };
  for (const Case& c : cases) {
    BeginDrawing();
    c.draw();
    EXPECT_EQ(LitMask(8, 8), c.lit) << c.name;
  }
}

TEST_F(OpenGlTest, TexturedRectangleMapsTheCoordinatesAndRestoresState) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  std::unique_ptr<Image> image(MakeQuadrants());
  WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST);
  for (bool clamp : {false, true}) {
    BeginDrawing();
    // The visible 2 x 2 of the 4 x 4 block, corners given bottom-right first.
    DrawTexturedRectangle(7, 7, 0, 0, 0, 0, 0.5f, 0.5f, clamp, &texture, kWhite);
    glFinish();
    EXPECT_EQ(Pixel(1, 1), (std::vector<unsigned char>{255, 0, 0})) << clamp;
    EXPECT_EQ(Pixel(6, 1), (std::vector<unsigned char>{0, 255, 0})) << clamp;
    EXPECT_EQ(Pixel(1, 6), (std::vector<unsigned char>{0, 0, 255})) << clamp;
    EXPECT_EQ(Pixel(6, 6), (std::vector<unsigned char>{255, 255, 255})) << clamp;
    EXPECT_EQ(Pixel(8, 8), (std::vector<unsigned char>{0, 0, 0})) << clamp;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint wrap_s = 0, wrap_t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(wrap_s, GL_REPEAT);
    EXPECT_EQ(wrap_t, GL_REPEAT);
  }
  // The colour tints the texture.
  BeginDrawing();
  DrawTexturedRectangle(0, 0, 7, 7, 0, 0, 0.5f, 0.5f, false, &texture, Color(0, 1, 1, 1));
  glFinish();
  EXPECT_EQ(Pixel(6, 6), (std::vector<unsigned char>{0, 255, 255}));
}

// A program or generated coordinates the application left on would paint
// the rectangles or sample them elsewhere: they draw without, and find both
// on again after.
TEST_F(OpenGlTest, TexturedRectanglesDrawWithoutTheProgramAndGeneratedCoordinatesLeftOn) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  std::unique_ptr<Image> image(MakeQuadrants());
  WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST);
  // Paints everything magenta.
  const char* sources[] = {"void main() { gl_Position = ftransform(); }",
                           "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }"};
  const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  const GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    const GLuint shader = glCreateShader(kinds[i]);
    glShaderSource(shader, 1, &sources[i], nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  const struct {
    const char* name;
    std::function<void()> draw;
  } draws[] = {
      {"upright", [&] { DrawTexturedRectangle(0, 0, 7, 7, 0, 0, 0.5f, 0.5f, false, &texture, kWhite); }},
      {"rotated", [&] { DrawRotatedTexturedRectangle(0, 0, 7, 7, 0, false, &texture, kWhite); }},
  };
  for (const auto& d : draws) {
    SCOPED_TRACE(d.name);
    BeginDrawing();
    glUseProgram(program);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    d.draw();
    GLint in_use = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(GLuint(in_use), program);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    glUseProgram(0);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glFinish();
    EXPECT_EQ(Pixel(1, 1), (std::vector<unsigned char>{255, 0, 0}));
    EXPECT_EQ(Pixel(6, 1), (std::vector<unsigned char>{0, 255, 0}));
    EXPECT_EQ(Pixel(1, 6), (std::vector<unsigned char>{0, 0, 255}));
    EXPECT_EQ(Pixel(6, 6), (std::vector<unsigned char>{255, 255, 255}));
  }
  glDeleteProgram(program);
}

TEST_F(OpenGlTest, RotatedRectangleTurnsClockwiseMirrorsAndStaysSquare) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(OpenWindow());
  std::unique_ptr<Image> image(MakeQuadrants());
  WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST);
  const char R = 'R', G = 'G', B = 'B', W = 'W';
  struct Case {
    int x1, y1, x2, y2;
    float degrees;
    bool mirror;
    int top;       // the square's top row on screen
    char quads[4];  // top-left, top-right, bottom-left, bottom-right
  };
  const Case cases[] = {
      {0, 0, 9, 9, 0, false, 0, {R, G, B, W}},
      {0, 0, 9, 9, 90, false, 0, {B, R, W, G}},
      {0, 0, 9, 9, 0, true, 0, {G, R, W, B}},
      {0, 0, 9, 9, -90, false, 0, {G, W, R, B}},
      // Only the width sets the side; the height moves the centre down.
      {0, 0, 9, 19, 0, false, 5, {R, G, B, W}},
  };
  auto colour = [](int x, int y) {
    std::vector<unsigned char> p = Pixel(x, y);
    if (p == std::vector<unsigned char>{255, 0, 0}) return 'R';
    if (p == std::vector<unsigned char>{0, 255, 0}) return 'G';
    if (p == std::vector<unsigned char>{0, 0, 255}) return 'B';
    if (p == std::vector<unsigned char>{255, 255, 255}) return 'W';
    if (p == std::vector<unsigned char>{0, 0, 0}) return '.';
    return '?';
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << (c.mirror ? " mirrored" : "") << " over "
                                    << c.x2 + 1 << "x" << c.y2 + 1);
    BeginDrawing();
    DrawRotatedTexturedRectangle(c.x1, c.y1, c.x2, c.y2, c.degrees, c.mirror, &texture, kWhite);
    glFinish();
    EXPECT_EQ(colour(2, c.top + 2), c.quads[0]);
    EXPECT_EQ(colour(7, c.top + 2), c.quads[1]);
    EXPECT_EQ(colour(2, c.top + 7), c.quads[2]);
    EXPECT_EQ(colour(7, c.top + 7), c.quads[3]);
    // Nothing outside the square.
    EXPECT_EQ(colour(10, c.top + 2), '.');
    EXPECT_EQ(colour(2, c.top + 10), '.');
    if (c.top > 0) {
      EXPECT_EQ(colour(2, c.top - 1), '.');
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint wrap_s = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    EXPECT_EQ(wrap_s, GL_REPEAT);
  }
}

// ---- Registries ----

TEST_F(OpenGlTest, RegistriesFollowTheLivesOfTheirObjects) {
  std::unique_ptr<Image> image(MakeImage(2, 2, 32));
  int textures = gTextureRegistry.size();
  int lists_before = gDisplayListRegistry.size();
  int blocks_before = gDisplayListsRegistry.size();
  {
    WexelTexture a(image.get(), GL_NEAREST, GL_NEAREST);
    WexelTexture b(image.get(), GL_NEAREST, GL_NEAREST);
    EXPECT_EQ(gTextureRegistry.size(), textures + 2);
    EXPECT_EQ(gTextureRegistry[gTextureRegistry.last()], &b);
    CountingList list;
    CountingLists lists(2);
    EXPECT_EQ(gDisplayListRegistry.size(), lists_before + 1);
    EXPECT_EQ(gDisplayListsRegistry.size(), blocks_before + 1);
    // With no window nothing holds a name, so there is nothing to delete.
    DeleteGlObjects();
    EXPECT_EQ(a.GetGlId(), 0u);
  }
  EXPECT_EQ(gTextureRegistry.size(), textures);
  EXPECT_EQ(gDisplayListRegistry.size(), lists_before);
  EXPECT_EQ(gDisplayListsRegistry.size(), blocks_before);
}

TEST_F(OpenGlTest, HeadlessWindowLeavesTexturesUnuploaded) {
  std::unique_ptr<Image> image(MakeImage(2, 2, 24));
  window()->CreateHeadlessForTesting(kSize, kSize);
  WexelTexture texture(image.get(), GL_NEAREST, GL_NEAREST);
  EXPECT_EQ(texture.GetGlId(), 0u);
}

// ---- Failures ----

using OpenGlDeathTest = OpenGlTest;

TEST_F(OpenGlDeathTest, MisuseEndsTheProcessWithTheAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(WexelTexture(nullptr, GL_NEAREST, GL_NEAREST),
               "Assertion failed on line #33 of file Wexel/OpenGl:\n\nimage != 0\\.");
  EXPECT_DEATH(
      {
        Image image(4, 4, 24);
        WexelTexture texture(&image, GL_NEAREST, GL_NEAREST);
        DrawTexturedRectangle(0, 0, 3, 3, 0, 0, 1, 1, false, &texture, kWhite);
      },
      "Assertion failed on line #126 of file Wexel/OpenGl.h:\n\ntexture->gl_id_\\.");
  if (getenv("DISPLAY") && *getenv("DISPLAY")) {
    EXPECT_DEATH(
        {
          OpenWindow();
          Image image(4, 4, 24);
          WexelTexture texture(&image, GL_NEAREST, GL_NEAREST);
          texture.GlInit();
        },
        "Assertion failed on line #48 of file Wexel/OpenGl:\n\ngl_id_ == 0\\.");
  }
}

// ---- FreeType ----

std::vector<unsigned char> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(FreeTypeLibrary, SharedUntilReleasedAndNeverReleasedUnderAnOpenFace) {
  FT_Library library = GetFreeTypeLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(GetFreeTypeLibrary(), library);
  ReleaseFreeTypeLibrary();
  ReleaseFreeTypeLibrary();  // a second release does nothing
  ASSERT_NE(GetFreeTypeLibrary(), nullptr);

  std::vector<unsigned char> font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (font.empty()) GTEST_SKIP() << "needs DejaVu Sans";
  FT_Face face = nullptr;
  ASSERT_EQ(OpenFreeTypeFace(font.data(), FT_Long(font.size()), &face), 0);
  ASSERT_NE(face, nullptr);

  // The release waits for the face: it still renders afterwards.
  ReleaseFreeTypeLibrary();
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 20), 0);
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
  EXPECT_GT(face->glyph->bitmap.rows, 0u);
  CloseFreeTypeFace(face);

  // Closing the last face finished the release; a new library starts.
  ASSERT_NE(GetFreeTypeLibrary(), nullptr);
  const unsigned char garbage[16] = {};
  EXPECT_NE(OpenFreeTypeFace(garbage, sizeof(garbage), &face), 0);
  EXPECT_EQ(face, nullptr);
  ASSERT_EQ(OpenFreeTypeFace(font.data(), FT_Long(font.size()), &face), 0);
  CloseFreeTypeFace(face);
  ReleaseFreeTypeLibrary();
}

}  // namespace
