// The gallery's pages in windows of other shapes than the one it opens
// with, resized from outside as a window manager would: tall, wide and
// tiny, out to the aspect limits and down to the smallest size the window
// accepts. Every page must stay inside the window, and its scrolling views
// must keep some room.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "widget_gallery/GalleryDriver.h"

namespace {

struct Shape {
  int width, height;
};

// The window keeps width / height between 0.4 and 4.44 and both at least
// 128 pixels; it snaps a size outside them to the nearest one inside.
const Shape kShapes[] = {
    {600, 1500},   // as narrow as it gets
    {1161, 2643},  // narrow, and taller than the screen
    {1800, 410},   // as wide as it gets
    {128, 320},    // the narrowest of the smallest
    {568, 128},    // the widest of the smallest
    {128, 128},    // the smallest
    {1024, 768},   // back to where it started
};

struct PageCase {
  const char* name;  // of the test
  const char* page;
  const char* view;  // the scrolling view in the right half
};

const PageCase kPages[] = {
    {"One", "widgets-one", "scroll.view"},
    {"Two", "widgets-two", "menu.view"},
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.page; }

std::string Describe(const GalleryRect& r) {
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}

class GalleryShapesTest : public GalleryTest, public testing::WithParamInterface<PageCase> {
 protected:
  std::vector<std::string> Arguments() const override {
    return {std::string("--page=") + GetParam().page};
  }

  // Resizes the window and waits for the first layout at its new size;
  // that size (perhaps snapped to the limits) as a rectangle at (0, 0).
  bool Resize(const Shape& shape, GalleryRect* window) {
    const std::string before = gallery_.Value("window.size");
    if (!Xdotool({"windowsize", std::to_string(window_), std::to_string(shape.width),
                  std::to_string(shape.height)}))
      return false;
    const bool laid_out = gallery_.WaitFor([&] {
      const std::string size = gallery_.Value("window.size");
      return size != before && gallery_.Value("window.layout") == size;
    });
    std::istringstream(gallery_.Value("window.size")) >> window->width >> window->height;
    return laid_out;
  }
};

TEST_P(GalleryShapesTest, PageFitsEveryWindowShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
    GalleryRect window;
    ASSERT_TRUE(Resize(shape, &window)) << gallery_.Value("window.size");
    // Snapped at most a few pixels: the shape is one the window accepts.
    EXPECT_NEAR(window.width, shape.width, 2);
    EXPECT_NEAR(window.height, shape.height, 2);

    const GalleryRect page = gallery_.RectOf("page.rect");
    EXPECT_TRUE(window.Contains(page)) << "page " << Describe(page);
    for (const char* half : {"left.rect", "right.rect"}) {
      const GalleryRect r = gallery_.RectOf(half);
      EXPECT_TRUE(page.Contains(r)) << half << " " << Describe(r);
    }
    const GalleryRect view = gallery_.RectOf(GetParam().view);
    EXPECT_TRUE(gallery_.RectOf("right.rect").Contains(view))
        << GetParam().view << " " << Describe(view);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, GalleryShapesTest, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
