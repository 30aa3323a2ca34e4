// The widget gallery run as a user would run it, clicked and typed at with
// xdotool, its state read from what it prints. These tests move the shared
// X server's focus and pointer, so they never run beside other tests.
#include "widget_gallery/GalleryDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "TempTree.h"

namespace {

TEST_F(GalleryTest, ClickAndHotKeysCountEachPressOnce) {
  ASSERT_TRUE(Click(gallery_.RectOf("beta.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("beta.presses", "1"));
  EXPECT_EQ(gallery_.Value("focus"), "beta");

  // Hot keys: the 1 drives a derived key of the gallery's own.
  ASSERT_TRUE(Type("1"));
  ASSERT_TRUE(gallery_.WaitForValue("alpha.presses", "1"));
  ASSERT_TRUE(Type("g"));
  ASSERT_TRUE(gallery_.WaitForValue("gamma.presses", "1"));
  EXPECT_EQ(gallery_.Value("focus"), "gamma");
  // Later presses counted, the first click still counted once.
  EXPECT_EQ(gallery_.Value("beta.presses"), "1");
  EXPECT_EQ(gallery_.Value("alpha.presses"), "1");
}

TEST_F(GalleryTest, HeldArrowButtonScrolls) {
  const GalleryRect down = gallery_.RectOf("scroll.vbar.inc");
  const int step = (gallery_.RectOf("scroll.view").height + 9) / 10;
  ASSERT_TRUE(MoveTo(down.CenterX(), down.CenterY()));
  ASSERT_TRUE(Press());
  // One step at the press, then one at every repeat while it is held.
  const bool repeated = gallery_.WaitFor([&] { return gallery_.Int("scroll.y") >= 3 * step; });
  ASSERT_TRUE(Release());
  ASSERT_TRUE(repeated);
  EXPECT_EQ(gallery_.Int("scroll.y") % step, 0);
  EXPECT_EQ(gallery_.Value("focus"), "scroll");
}

TEST_F(GalleryTest, DraggedTabMovesTheScrollPosition) {
  const GalleryRect tab = gallery_.RectOf("scroll.vbar.tab");
  const GalleryRect bar = gallery_.RectOf("scroll.vbar.rect");
  const GalleryRect up = gallery_.RectOf("scroll.vbar.dec");
  const GalleryRect down = gallery_.RectOf("scroll.vbar.inc");
  const int range = gallery_.Int("scroll.vbar.range");
  const int free_pixels = bar.height - up.height - down.height - tab.height;
  ASSERT_GT(free_pixels, 200);

  ASSERT_TRUE(MoveTo(tab.CenterX(), tab.CenterY()));
  ASSERT_TRUE(Press());
  for (int dy = 50; dy <= 200; dy += 50) ASSERT_TRUE(MoveTo(tab.CenterX(), tab.CenterY() + dy));
  const bool moved = gallery_.WaitFor([&] {
    return gallery_.RectOf("scroll.vbar.tab").y == tab.y + 200;
  });
  ASSERT_TRUE(Release());
  ASSERT_TRUE(moved) << gallery_.Value("scroll.vbar.tab");
  // 200 of the bar's free pixels, in content pixels.
  const int expected = 200 * range / free_pixels;
  EXPECT_NEAR(gallery_.Int("scroll.y"), expected, range / free_pixels + 1);
}

// The page keeps its width and place while the sliders, and the text that
// shows their values, change: a slider never slides under the pointer.
TEST_F(GalleryTest, PageKeepsItsPlaceWhileTheSlidersMove) {
  const std::string page = gallery_.Value("page.rect");
  const std::string slider = gallery_.Value("hslider.rect");
  const std::string scrolling = gallery_.Value("scroll.rect");
  ASSERT_FALSE(page.empty());
  const GalleryRect tab = gallery_.RectOf("hslider.tab");
  const GalleryRect inc = gallery_.RectOf("hslider.inc");
  // Right of the tab, just before the arrow: each click pages at least
  // once, and again at each repeat when a busy machine holds it for more
  // than half a second.
  const GalleryRect bar{inc.x - 3, tab.y, 1, tab.height};
  const int step = (9 * 10 + 9) / 10;
  const int range = gallery_.Int("hslider.range");
  int position = gallery_.Int("hslider.position");
  for (int clicks = 1; clicks <= 3 && position < range; ++clicks) {
    const int before = position;
    ASSERT_TRUE(Click(bar));
    ASSERT_TRUE(gallery_.WaitFor([&] { return gallery_.Int("hslider.position") > before; }));
    position = gallery_.Int("hslider.position");
    EXPECT_TRUE(position % step == 0 || position == range) << position;
    EXPECT_EQ(gallery_.Value("page.rect"), page) << clicks;
    EXPECT_EQ(gallery_.Value("hslider.rect"), slider) << clicks;
    EXPECT_EQ(gallery_.Value("scroll.rect"), scrolling) << clicks;
  }
}

TEST_F(GalleryTest, PageDownPagesByNineTenthsOfTheView) {
  const GalleryRect view = gallery_.RectOf("scroll.view");
  // A click on the content gives the scrolling frame the focus.
  ASSERT_TRUE(Click(view));
  ASSERT_TRUE(gallery_.WaitForValue("focus", "scroll"));
  ASSERT_EQ(gallery_.Int("scroll.y"), 0);
  ASSERT_TRUE(Type("Next"));
  const int page = (9 * view.height + 9) / 10;
  EXPECT_TRUE(gallery_.WaitForValue("scroll.y", std::to_string(page)));
  ASSERT_TRUE(Type("Prior"));
  EXPECT_TRUE(gallery_.WaitForValue("scroll.y", "0"));
}

TEST_F(GalleryTest, PingedRowIsScrolledIntoView) {
  ASSERT_EQ(gallery_.Value("row150.visible"), "0");
  ASSERT_TRUE(Click(gallery_.RectOf("showrow.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("row150.visible", "1"));
  EXPECT_GT(gallery_.Int("scroll.y"), 0);
  // Paged away, then shown again by the button's hot key.
  ASSERT_TRUE(Click(gallery_.RectOf("scroll.view")));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(gallery_.WaitForValue("row150.visible", "0"));
  ASSERT_TRUE(Type("p"));
  EXPECT_TRUE(gallery_.WaitForValue("row150.visible", "1"));
}

TEST_F(GalleryTest, F1ShowsTheNextPage) {
  ASSERT_TRUE(Type("F1"));
  ASSERT_TRUE(gallery_.WaitForValue("page", "widgets-two"));
  EXPECT_TRUE(gallery_.WaitForValue("string.text", "Hello"));
  ASSERT_TRUE(Type("F1"));
  EXPECT_TRUE(gallery_.WaitForValue("page", "widgets-one")) << gallery_.Value("page");
}

TEST(GalleryPages, UnknownPageNameListsThePages) {
  std::string output;
  EXPECT_EQ(RunProgramForOutput({WIDGET_GALLERY_PATH, "--page=nowhere"}, &output), 2);
  EXPECT_NE(output.find("no page named nowhere"), std::string::npos) << output;
  EXPECT_NE(output.find("widgets-one"), std::string::npos) << output;
  EXPECT_NE(output.find("widgets-two"), std::string::npos) << output;
}

TEST(GalleryScreenshot, WritesTheSettledPage) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  TempTree dir;
  const std::string path = dir.Path("gallery.png");
  Gallery gallery;
  ASSERT_TRUE(gallery.Start({"--screenshot=" + path}));
  ASSERT_TRUE(gallery.WaitFor([&] { return !gallery.Value("screenshot").empty(); }));
  EXPECT_EQ(gallery.Value("screenshot"), path);
  EXPECT_EQ(gallery.Wait(), 0);

  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  auto at = [&](int x, int y) {
    const stbi_uc* p = pixels + (size_t(y) * width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The face of a button (0.9 grey) just inside its bevel.
  const GalleryRect alpha = gallery.RectOf("alpha.rect");
  EXPECT_EQ(at(alpha.x + 3, alpha.y + 3), (std::vector<int>{230, 230, 230}));
  // The scrolling frame's white content, left of the first row's text.
  const GalleryRect view = gallery.RectOf("scroll.view");
  EXPECT_EQ(at(view.x + 2, view.y + 2), (std::vector<int>{255, 255, 255}));
  stbi_image_free(pixels);
}

}  // namespace
