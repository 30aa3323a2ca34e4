/*
 * Tests the widgets of fixed shape: boxes that size around a child, the window frame, image,
 * tiled-texture and arrow frames, and who owns a texture. The first fixture sizes and places each
 * frame directly with Layout instead of running the window's frame loop. A second fixture opens a
 * real X window, draws frames into it and reads pixels back to check which part of a texture
 * appears; it skips itself when no display is set. A death test checks that a picture that cannot
 * be read stops the program.
 */
#include "Wexel/widgets/Boxes.h"
#include "Wexel/widgets/Pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/glew.h>

#include <memory>
#include <string>

#include "Wexel/GlTestSupport.h"
#include "Wexel/OpenGl.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/images/Image.h"
#include "Wexel/widgets/WidgetFixture.h"

namespace {

// Bounds passed to SetPosition that lie far beyond any frame in these tests.
constexpr int kFar = 1000000000;

class SimpleWidgetsTest : public WidgetTest {
 protected:
  // One sizing and placing pass at (x, y), as the window runs it.
  static void Layout(WexelFrame* frame, int rec_width, int rec_height, int x = 0, int y = 0) {
    // The frame gets the window first, then sizing, then placing, which uses the size just
    // computed.
    frame->SetWindow(window());
    frame->UpdateSize(rec_width, rec_height);
    frame->SetPosition(x, y, -kFar, -kFar, kFar, kFar);
  }
};

struct BoxCase {
  const char* name;
  // Builds the box around the given child and returns it.
  std::unique_ptr<WexelFrame> (*make)(LayoutLeaf* child);
  int rec_width, rec_height;
  int width, height;  // the box's size
  // Where the 10 x 10 child lands with the box placed at (100, 200).
  int child_x, child_y;
};

TEST_F(SimpleWidgetsTest, BoxesSizeAroundTheirChild) {
  const BoxCase cases[] = {
      {"solid box with a border",
       [](LayoutLeaf* c) -> std::unique_ptr<WexelFrame> {
         // One pixel of border on each side makes 12 x 12 and puts the child at (101, 201).
         return std::make_unique<SolidBoxFrame>(c, kWhite, kBlack);
       },
       50, 50, 12, 12, 101, 201},
      {"solid box without a border",
       [](LayoutLeaf* c) -> std::unique_ptr<WexelFrame> {
         // Without a border color, the box is the child's own size and the child sits at the box's
         // corner.
         return std::make_unique<SolidBoxFrame>(c, kWhite);
       },
       50, 50, 10, 10, 100, 200},
      {"hollow box",
       [](LayoutLeaf* c) -> std::unique_ptr<WexelFrame> {
         return std::make_unique<HollowBoxFrame>(c, kRed);
       },
       50, 50, 12, 12, 101, 201},
      // The default view's margin is one pixel all round.
      {"input box",
       [](LayoutLeaf* c) -> std::unique_ptr<WexelFrame> {
         return std::make_unique<InputBoxFrame>(c, gDefaultInputBoxView);
       },
       50, 50, 12, 12, 101, 201},
      // Content 3 pixels in from the border on every side.
      {"untitled window",
       [](LayoutLeaf* c) -> std::unique_ptr<WexelFrame> {
         return std::make_unique<WindowFrame>(c, gDefaultWindowView);
       },
       50, 50, 16, 16, 103, 203},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* child = new LayoutLeaf(10, 10);
    std::unique_ptr<WexelFrame> box = c.make(child);
    Layout(box.get(), c.rec_width, c.rec_height, 100, 200);
    EXPECT_EQ(box->GetWidth(), c.width);
    EXPECT_EQ(box->GetHeight(), c.height);
    EXPECT_EQ(child->GetX(), c.child_x);
    EXPECT_EQ(child->GetY(), c.child_y);
    // Each box offers its child the offer less its own frame: 50 - 2 = 48 for the one-pixel boxes,
    // 50 - 6 = 44 for the window frame and 50 for the borderless box.
    EXPECT_EQ(child->asked_width, c.rec_width - (c.width - 10));
  }
}

TEST_F(SimpleWidgetsTest, ChildlessBoxesTakeTheOfferedSize) {
  // Without a child, each box takes the whole offered size.
  SolidBoxFrame solid(nullptr, kWhite, kBlack);
  HollowBoxFrame hollow(nullptr, kWhite);
  for (WexelFrame* box : {static_cast<WexelFrame*>(&solid), static_cast<WexelFrame*>(&hollow)}) {
    Layout(box, 40, 30);
    EXPECT_EQ(box->GetWidth(), 40);
    EXPECT_EQ(box->GetHeight(), 30);
  }
  EXPECT_EQ(solid.GetType(), "SolidBoxFrame");
  EXPECT_EQ(hollow.GetType(), "SingleParentFrame");  // it never named itself
}

TEST_F(SimpleWidgetsTest, UntitledWindowFrameAroundContent) {
  WindowFrame frame(new LayoutLeaf(100, 20), gDefaultWindowView);
  Layout(&frame, 500, 500);
  // 100 + 3 + 3 = 106 wide and 20 + 6 = 26 high; offered 500 x 500, it does not grow.
  EXPECT_EQ(frame.GetWidth(), 106);
  EXPECT_EQ(frame.GetHeight(), 26);
  EXPECT_EQ(frame.GetType(), "WindowFrame");
}

// A picture of the given size whose pixels do not matter here.
std::unique_ptr<Image> Picture(int width, int height) {
  return std::make_unique<Image>(width, height, 32);
}

TEST_F(SimpleWidgetsTest, ImageFrameKeepsThePicturesProportions) {
  // The frame takes the largest size of the picture's shape that fits the offer. For a 64 x 32
  // picture, 200 x 150 is bound by width, giving 200 x 100, while 200 x 50 is bound by height,
  // giving 100 x 50. For 100 x 64 in 300 x 300, 64 * 300 / 100 = 192.
  struct Case {
    int image_width, image_height, rec_width, rec_height, width, height;
  } cases[] = {
      {64, 32, 200, 150, 200, 100},
      {64, 32, 200, 50, 100, 50},
      // 100 / 64 is 1.5625: an integer ratio of 1 would make it square.
      {100, 64, 300, 300, 300, 192},
      {50, 100, 300, 300, 150, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image_width << "x" << c.image_height << " in "
                                    << c.rec_width << "x" << c.rec_height);
    std::unique_ptr<Image> picture = Picture(c.image_width, c.image_height);
    ImageFrame frame(picture.get(), kWhite);
    Layout(&frame, c.rec_width, c.rec_height);
    EXPECT_EQ(frame.GetWidth(), c.width);
    EXPECT_EQ(frame.GetHeight(), c.height);
  }
}

TEST_F(SimpleWidgetsTest, TiledFrameTakesTheOfferedSizeAndArrowsAreSquare) {
  std::unique_ptr<Image> picture = Picture(32, 32);
  TiledTextureFrame tiled(picture.get(), kWhite);
  // The tiled frame fills the whole 100 x 40 offer.
  Layout(&tiled, 100, 40);
  EXPECT_EQ(tiled.GetWidth(), 100);
  EXPECT_EQ(tiled.GetHeight(), 40);
  EXPECT_EQ(tiled.GetType(), "TiledTextureFrame");

  for (int direction = 0; direction < 4; ++direction) {
    ArrowFrame arrow(direction, gDefaultArrowView);
    // Offered 30 x 13, every direction makes a 13-pixel square from the shorter side.
    Layout(&arrow, 30, 13);
    EXPECT_EQ(arrow.GetWidth(), 13);
    EXPECT_EQ(arrow.GetHeight(), 13);
  }
}

TEST_F(SimpleWidgetsTest, TextureOwnership) {
  std::unique_ptr<Image> picture = Picture(8, 8);
  // The caller's texture stays the caller's...
  WexelTexture texture(picture.get(), 0, 0);
  { ImageFrame frame(&texture, kWhite); }
  { TiledTextureFrame frame(&texture, kWhite); }
  // Destroying both frames leaves the caller's texture holding its image.
  EXPECT_EQ(texture.GetImage(), picture.get());
  // ...and a texture the frame made from an image leaves the image alone.
  { ImageFrame frame(picture.get(), kWhite); }
  // The picture is still intact after the frame that built a texture from it is gone.
  EXPECT_EQ(picture->GetWidth(), 8);
}

// ---------------------------------------------------------------------------
// Pictures drawn into a real window

class PicturesGlTest : public testing::Test {
 protected:
  // The window's side in pixels.
  static constexpr int kSize = 200;
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    InitSystem();
    // The title carries the process id, so each test process's window has a title of its own.
    window()->SetTitle("pictures-test " + std::to_string(getpid()));
    ASSERT_TRUE(window()->Create(kSize, kSize, false, WindowSettings()));
    BeginPixelDrawing(kSize, kSize);
  }
  void TearDown() override {
    // The system is shut down only when it exists, as a skipped SetUp never starts it.
    if (system() != nullptr) ShutDownSystem();
  }
  static void Draw(WexelFrame* frame, int rec_width, int rec_height, int x, int y) {
    frame->UpdateSize(rec_width, rec_height);
    // Placed and clipped within the window's pixels, 0..199 each way.
    frame->SetPosition(x, y, 0, 0, kSize - 1, kSize - 1);
    frame->Render();
  }
  static Rgb At(int x, int y) { return ReadWindowPixel(x, y, kSize); }
};

// Red on the left half, blue on the right.
std::unique_ptr<Image> HalfAndHalf(int width, int height) {
  // Four bytes a pixel, all 255 to start, so the fourth byte stays 255.
  std::vector<unsigned char> pixels(size_t(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
      // For a width of 100, x 0..49 is red and 50..99 is blue.
      p[0] = x < width / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  }
  return std::make_unique<Image>(pixels.data(), width, height, 32);
}

TEST_F(PicturesGlTest, ImageShowsOnlyThePictureOfItsPaddedTexture) {
  // Stored 128 x 64: the frame draws texture coordinates 0 to 0.78125.
  std::unique_ptr<Image> picture = HalfAndHalf(100, 50);
  ImageFrame frame(picture.get(), kWhite);
  Draw(&frame, 100, 50, 0, 0);
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  // Stretched over the whole stored width, pixel 45 would show texel 57.
  EXPECT_PRED2(Near, At(45, 25), red);
  // When only the 100-pixel picture is stretched over the 100-pixel frame, pixel 54 falls in the
  // blue half.
  EXPECT_PRED2(Near, At(54, 25), blue);
  EXPECT_PRED2(Near, At(98, 48), blue);
}

TEST_F(PicturesGlTest, TiledTextureRepeatsAtItsNaturalSize) {
  std::unique_ptr<Image> picture = HalfAndHalf(32, 32);
  TiledTextureFrame frame(picture.get(), kWhite);
  // The frame is drawn 100 x 40 at y 100, covering rows 100..139.
  Draw(&frame, 100, 40, 0, 100);
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  for (int tile = 0; tile < 3; ++tile) {
    // In each 32-pixel tile, offset 8 lies in the red half and offset 24 in the blue half.
    EXPECT_PRED2(Near, At(32 * tile + 8, 110), red) << tile;
    EXPECT_PRED2(Near, At(32 * tile + 24, 110), blue) << tile;
  }
  EXPECT_PRED2(Near, At(96 + 2, 135), red);  // a fourth tile begins at 96
}

using SimpleWidgetsDeathTest = SimpleWidgetsTest;

TEST_F(SimpleWidgetsDeathTest, PictureThatCannotBeReadStopsTheProgram) {
  const std::string missing = "/nonexistent/picture.png";
  // A file that cannot be read gives no texture, and the check on the texture stops the program
  // with the quoted message.
  EXPECT_DEATH(ImageFrame(InputStream(missing), kWhite),
               "line #175 of file Wexel/WexelFrameWidgets:\n\ntexture != 0\\.");
  EXPECT_DEATH(TiledTextureFrame(InputStream(missing), kBlack, 0, kWhite),
               "line #209 of file Wexel/WexelFrameWidgets:\n\ntexture != 0\\.");
}

}  // namespace
