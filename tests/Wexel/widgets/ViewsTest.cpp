/*
 * Checks the default views that draw frames: the set that InitSystem and InitDefaultFrameStyle
 * build, how those views are wired to one another and how long they live, the text styles they
 * carry, the sizes they take from the window and their drawing, read back pixel by pixel from a
 * real OpenGL window. Every view, including one an application makes, counts toward
 * CountViewsForTesting; re-initialising or clearing the style deletes all counted views and sets
 * the default pointers anew. The drawing tests need an X display: ViewsGlTest opens the window in
 * SetUp, and each test skips without a display or fails if the window was not created.
 * TextPromptViewTest adds a loaded font so that prompt text and the cursor mark can be measured
 * and drawn.
 */
#include "Wexel/frames/FrameStyle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/GlTestSupport.h"
#include "Wexel/OpenGl.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"
#include "Wexel/text/TextFrame.h"

namespace {

// Both an unset and an empty DISPLAY skip the test.
#define REQUIRE_DISPLAY() \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

// Never dereferenced by the views: they only hand it on in their styles.
Font* const kSomeFont = reinterpret_cast<Font*>(0x1000);

class ViewsTest : public testing::Test {
 protected:
  void SetUp() override { InitSystem(); }
  void TearDown() override {
    // Resetting the default style here leaves no default view holding kSomeFont after the test.
    InitDefaultFrameStyle(nullptr);  // no made-up font left in the default style
    ShutDownSystem();
  }
};

// An application's own view, counting its deletions.
class CountingArrowView : public ArrowView {
 public:
  // The counter belongs to the test, so it must outlive the view.
  explicit CountingArrowView(int* deleted) : deleted_(deleted) {}
  ~CountingArrowView() override { ++*deleted_; }
  // The empty overrides only make the class concrete; its deletion counter is all the tests need.
  void GetSize(int, int, int, int*, int*) const override {}
  void Render(int, int, int, int, int) const override {}

 private:
  int* deleted_;
};

// Returns the globals' values at the time of the call, so each check must call it again after the
// defaults change.
std::vector<const void*> DefaultPointers() {
  return {gDefaultDialogView, gDefaultMenuView,   gDefaultWindowView,     gDefaultSliderView,
          gDefaultButtonView, gDefaultArrowView, gDefaultTextPromptView, gDefaultInputBoxView};
}

// ---------------------------------------------------------------------------
// Lists and lifetimes

TEST_F(ViewsTest, InitReplacesEveryViewWithOneWiredDefaultSet) {
  EXPECT_EQ(CountViewsForTesting(), 9);  // the set InitSystem built
  int deleted = 0;
  // The view is never stored anywhere, yet it still joins the count, so the style can delete it
  // later.
  new CountingArrowView(&deleted);
  EXPECT_EQ(CountViewsForTesting(), 10);

  // Re-initialising deletes every counted view, including the application's one, and builds a new
  // default set.
  InitDefaultFrameStyle(kSomeFont);
  EXPECT_EQ(deleted, 1);
  // A second call still leaves exactly 9 views, since the deleted application view is not rebuilt.
  InitDefaultFrameStyle(kSomeFont);
  EXPECT_EQ(CountViewsForTesting(), 9);

  for (const void* p : DefaultPointers()) EXPECT_NE(p, nullptr);
  // The slider draws with the default arrow and button views rather than copies of its own.
  EXPECT_EQ(gDefaultSliderView->GetArrowView(), gDefaultArrowView);
  EXPECT_EQ(gDefaultSliderView->GetButtonView(), gDefaultButtonView);
  EXPECT_EQ(gDefaultDialogView->GetInputBoxView(), gDefaultInputBoxView);
  EXPECT_EQ(gDefaultDialogView->GetButtonView(), gDefaultButtonView);
  EXPECT_EQ(gDefaultDialogView->GetSliderView(), gDefaultSliderView);
  EXPECT_EQ(gDefaultDialogView->GetTextPromptView(), gDefaultTextPromptView);
  EXPECT_EQ(gDefaultDialogView->GetWindowView(), gDefaultWindowView);
  // The menu has a prompt view of its own.
  ASSERT_NE(gDefaultMenuView->GetTextPromptView(), nullptr);
  EXPECT_NE(gDefaultMenuView->GetTextPromptView(), gDefaultTextPromptView);
}

TEST_F(ViewsTest, ClearDeletesEachViewOnceAndLeavesNoDanglingDefault) {
  int deleted = 0;
  new CountingArrowView(&deleted);
  // Clearing deletes the application's view as well as the defaults and sets every default pointer
  // to null.
  ClearFrameStyle();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(CountViewsForTesting(), 0);
  for (const void* p : DefaultPointers()) EXPECT_EQ(p, nullptr);

  // A second clear finds no views left, so the count of deletions stays at 1.
  ClearFrameStyle();
  EXPECT_EQ(deleted, 1);
}

TEST_F(ViewsTest, ViewDeletedByHandIsNotDeletedAgain) {
  int deleted = 0;
  delete new CountingArrowView(&deleted);
  // Deleting a default view by hand nulls its global and takes it out of the count: 9 less the
  // button leaves 8.
  delete gDefaultButtonView;
  EXPECT_EQ(gDefaultButtonView, nullptr);
  EXPECT_EQ(CountViewsForTesting(), 8);
  ClearFrameStyle();
  // The hand-deleted counting view is not deleted a second time by the clear.
  EXPECT_EQ(deleted, 1);
}

TEST_F(ViewsTest, StylesCarryTheFontAndTheirColours) {
  InitDefaultFrameStyle(kSomeFont);
  struct Case {
    const char* name;
    const GuiTextStyle& style;
    Color color;
  } cases[] = {
      {"default", gDefaultTextStyle, Color(0, 0, 0, 1)},
      {"window title", gDefaultWindowView->GetTitleStyle(), Color(0, 0, 0, 1)},
      {"dialog prompt", gDefaultTextPromptView->GetTextStyle(), Color(0, 0, 0.5f, 1)},
      {"menu prompt", gDefaultMenuView->GetTextPromptView()->GetTextStyle(), Color(0, 0, 0.5f, 1)},
      {"menu", gDefaultMenuView->GetTextStyle(), Color(0, 0, 0, 1)},
      {"dialog", gDefaultDialogView->GetTextStyle(), Color(0, 0, 0, 1)},
      {"dialog button", gDefaultDialogView->GetButtonTextStyle(), Color(0, 0, 0.25f, 1)},
  };
  for (const Case& c : cases) {
    // Every style in the list carries the font that the style was initialised with, size 0.025 and
    // no flags; only the colours differ.
    EXPECT_EQ(c.style.font, kSomeFont) << c.name;
    EXPECT_EQ(c.style.color, c.color) << c.name;
    EXPECT_FLOAT_EQ(c.style.size, 0.025f) << c.name;
    EXPECT_EQ(c.style.flags, 0) << c.name;
  }
  // A style made from a colour alone also picks up the default font.
  EXPECT_EQ(GuiTextStyle(kRed).font, kSomeFont);
}

// ---------------------------------------------------------------------------
// Sizes

TEST_F(ViewsTest, SizesFollowTheSmallerWindowSideAtEachCall) {
  struct Case {
    int width, height;
    std::vector<int> up, down;  // left, top, right, bottom
    int slider;
  } cases[] = {
      // 0.03 of 700 is just below 21 once the float constant is widened.
      {1000, 700, {3, 3, 4, 4}, {4, 4, 3, 3}, 20},
      {700, 1000, {3, 3, 4, 4}, {4, 4, 3, 3}, 20},
      {50, 50, {1, 1, 2, 2}, {2, 2, 1, 1}, 2},
      {1024, 768, {3, 3, 4, 4}, {4, 4, 3, 3}, 23},
      {2000, 1500, {5, 5, 6, 6}, {6, 6, 5, 5}, 44},  // 0.03 of 1500 likewise
  };
  for (const Case& c : cases) {
    // The window is recreated for each case, and the views read its size at every call, so no
    // value carries over from the previous case.
    window()->CreateHeadlessForTesting(c.width, c.height);
    std::vector<int> up(4), down(4);
    gDefaultButtonView->GetPadding(0, 0, false, &up[0], &up[1], &up[2], &up[3]);
    gDefaultButtonView->GetPadding(0, 0, true, &down[0], &down[1], &down[2], &down[3]);
    // The down padding mirrors the up padding, with left and top swapped for right and bottom.
    EXPECT_EQ(up, c.up) << c.width << "x" << c.height;
    EXPECT_EQ(down, c.down) << c.width << "x" << c.height;
    EXPECT_EQ(gDefaultSliderView->GetWidth(7, 9, true), c.slider) << c.width << "x" << c.height;
  }
}

TEST_F(ViewsTest, FixedSizesIgnoreTheWindow) {
  window()->CreateHeadlessForTesting(1000, 700);
  int w = 0, h = 0;
  gDefaultArrowView->GetSize(30, 12, 1, &w, &h);
  EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({12, 12}));

  // The third argument picks between 6 and 4 here, and with a first argument of 3 the result is 3.
  EXPECT_EQ(gDefaultSliderView->GetMinTabLength(100, 4, true), 6);
  EXPECT_EQ(gDefaultSliderView->GetMinTabLength(100, 4, false), 4);
  EXPECT_EQ(gDefaultSliderView->GetMinTabLength(3, 100, true), 3);

  std::vector<int> p(8);
  gDefaultWindowView->GetPadding(10, 10, false, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                                 &p[7]);
  // The window view fills eight paddings through its pointers, unlike the four of the button and
  // input box views.
  EXPECT_EQ(p, std::vector<int>({2, 2, 0, 0, 3, 3, 3, 3}));
  p.assign(4, 0);
  gDefaultInputBoxView->GetPadding(10, 10, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_EQ(p, std::vector<int>({1, 1, 1, 1}));

  const DialogView& d = *gDefaultDialogView;
  std::vector<float> pad(4);
  d.GetPadding(&pad[0], &pad[1], &pad[2], &pad[3]);
  EXPECT_EQ(pad, std::vector<float>(4, 0.02f));
  EXPECT_EQ(std::vector<float>({d.GetVertPosition(), d.GetRecWidth(), d.GetRecHeight(),
                                d.GetTextHorzJustify(), d.GetButtonsHorzJustify(),
                                d.GetButtonSpacing(), d.GetSectionSpacing()}),
            std::vector<float>({0.4f, 0.7f, 0.6f, 0, 0.5f, 0.03f, 0.03f}));
}

// ---------------------------------------------------------------------------
// Drawing, read back from a real window

constexpr int kWindowSize = 400;  // smaller side 400: button border 1

// Window pixel (x, y), y down.
Rgb ReadPixel(int x, int y) { return ReadWindowPixel(x, y, kWindowSize); }

class ViewsGlTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // Without a display the window is not created and created_ stays false; REQUIRE_WINDOW then
    // skips before created_ is checked.
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) return;
    // The process id keeps the titles apart when several test processes run at once.
    window()->SetTitle("views-test " + std::to_string(getpid()));
    created_ = window()->Create(kWindowSize, kWindowSize, false, WindowSettings());
  }

  static void BeginDrawing() { BeginPixelDrawing(kWindowSize, kWindowSize); }

  // The block from (x1, y1) to (x2, y2), '#' where anything is lit.
  static std::vector<std::string> LitMask(int x1, int y1, int x2, int y2) {
    // A pixel counts as lit when its brightest channel is above 64; the rows run from top to
    // bottom.
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) {
      std::string row;
      for (int x = x1; x <= x2; ++x) {
        Rgb p = ReadPixel(x, y);
        row += std::max({p.r, p.g, p.b}) > 64 ? '#' : '.';
      }
      rows.push_back(row);
    }
    return rows;
  }

  bool created_ = false;
};

// A leaf of a fixed size placed at (x, y).
LayoutLeaf* PlacedLeaf(int x, int y, int width, int height) {
  auto* leaf = new LayoutLeaf(width, height);
  // The leaf is sized before it is placed, and it is clipped to the whole window; the caller owns
  // it.
  leaf->UpdateSize(width, height);
  leaf->SetPosition(x, y, 0, 0, kWindowSize - 1, kWindowSize - 1);
  return leaf;
}

struct Probe {
  int x, y;
  Rgb color;
};

void ExpectProbes(const std::vector<Probe>& probes, const std::string& what) {
  for (const Probe& p : probes) {
    Rgb got = ReadPixel(p.x, p.y);
    // Near allows for small colour differences, and the message gives the place, the colour read
    // and the colour wanted.
    EXPECT_TRUE(Near(got, p.color))
        << what << " at " << p.x << "," << p.y << ": " << got << " wanted " << p.color;
  }
}

// The display check comes first, so that created_ is only asserted where a window could have been
// made.
#define REQUIRE_WINDOW() \
  REQUIRE_DISPLAY();     \
  ASSERT_TRUE(created_)

TEST_F(ViewsGlTest, ButtonFacesBevelsAndFocus) {
  REQUIRE_WINDOW();
  auto* leaf = new LayoutLeaf;
  // The padded frame stands in for the button's content, and its padding is reset from the view
  // for each state so the face and bevel match.
  PaddedFrame content(leaf);
  const Rgb border{51, 51, 51}, highlight{255, 255, 255}, shadow{128, 128, 128},
      face{230, 230, 230}, down_face{191, 191, 196}, focus{0, 0, 255};
  // Button from (10, 10) to (49, 29); up padding 2, 2, 3, 3 and down 3, 3, 2, 2.
  struct Case {
    bool is_down, is_focus;
    std::vector<Probe> probes;
  } cases[] = {
      {false,
       false,
       {{10, 10, border}, {49, 29, border}, {11, 11, highlight}, {11, 27, highlight},
        {12, 12, face}, {46, 26, face}, {30, 20, face}, {30, 27, shadow}, {48, 28, shadow},
        {47, 12, shadow}, {12, 28, shadow},
        // the mitred corners of the shadow
        {11, 28, shadow}, {11, 27, highlight}, {48, 11, shadow}, {47, 11, highlight}}},
      {true,
       false,
       {{10, 10, border}, {11, 11, shadow}, {12, 12, shadow}, {13, 13, down_face},
        {47, 27, down_face}, {48, 28, shadow}}},
      {false, true, {{10, 10, focus}, {49, 29, focus}, {30, 20, face}}},
  };
  for (const Case& c : cases) {
    int l, t, r, b;
    gDefaultButtonView->GetPadding(40, 20, c.is_down, &l, &t, &r, &b);
    content.SetPadding(l, t, r, b);
    BeginDrawing();
    int renders = leaf->renders;
    // A button from (10, 10) to (49, 29) in the up state draws a border, a white highlight at its
    // top-left and a grey shadow at its bottom-right; the down state draws shadow on both inner
    // rings.
    gDefaultButtonView->Render(10, 10, 49, 29, c.is_down, c.is_focus, &content);
    // Each Render draws the content exactly once.
    EXPECT_EQ(leaf->renders, renders + 1);
    ExpectProbes(c.probes, std::string(c.is_down ? "down" : "up") + (c.is_focus ? " focus" : ""));
  }
  // The focus also dots the face's edge, and leaves the stipple off.
  int dots = 0;
  // Row 11 from x = 20 to 27 has 4 of its 8 pixels in the focus colour, so the focus edge is
  // dotted.
  for (int x = 20; x < 28; ++x) dots += Near(ReadPixel(x, 11), focus);
  EXPECT_EQ(dots, 4);
  // Line stipple is off again with a solid pattern, so lines drawn after the button are not
  // dotted.
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
  GLint pattern = 0;
  glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
  EXPECT_EQ(pattern, 0xFFFF);
}

TEST_F(ViewsGlTest, ArrowsPointTheirWayWithTheRadiusOfTheirWidth) {
  REQUIRE_WINDOW();
  // A black arrow in the box from (1, 1) to (size, size) on white; '.' is
  // the arrow. Width 10 gives radius 3 and 11 gives 4.
  struct Case {
    int size, direction;
    std::vector<std::string> unlit;
  } cases[] = {
      {10, 0, {"############", "############", "#####..#####", "#####..#####", "####....####",
               "####....####", "###......###", "###......###", "##........##", "############",
               "############", "############"}},
      {10, 1, {"############", "############", "##.#########", "##...#######", "##.....#####",
               "##.......###", "##.......###", "##.....#####", "##...#######", "##.#########",
               "############", "############"}},
      {10, 2, {"############", "############", "##........##", "###......###", "###......###",
               "####....####", "####....####", "#####..#####", "#####..#####", "############",
               "############", "############"}},
      {10, 3, {"############", "############", "########.###", "######...###", "####.....###",
               "##.......###", "##.......###", "####.....###", "######...###", "########.###",
               "############", "############"}},
      {11, 0, {"#############", "#############", "######..#####", "######..#####",
               "#####....####", "#####....####", "####......###", "####......###",
               "###........##", "###........##", "##..........#", "#############",
               "#############"}},
      {10, 4, std::vector<std::string>(12, "############")},
      {10, -1, std::vector<std::string>(12, "############")},
  };
  for (const Case& c : cases) {
    BeginDrawing();
    glColor3f(1, 1, 1);
    // The white square covers the arrow's box plus a one-pixel ring, which is the block that
    // LitMask reads.
    FillRectangle(0, 0, c.size + 1, c.size + 1);
    gDefaultArrowView->Render(1, 1, c.size, c.size, c.direction);
    EXPECT_EQ(LitMask(0, 0, c.size + 1, c.size + 1), c.unlit)
        << "size " << c.size << " direction " << c.direction;
  }
}

TEST_F(ViewsGlTest, SliderBarRunsBetweenItsButtonsUnderABevelledTab) {
  REQUIRE_WINDOW();
  const Rgb black{0, 0, 0}, bar{179, 179, 179}, line{51, 51, 51}, highlight{255, 255, 255},
      shadow{128, 128, 128}, face{230, 230, 230};
  std::unique_ptr<LayoutLeaf> dec(PlacedLeaf(0, 0, 20, 20)), inc(PlacedLeaf(0, 0, 20, 20));

  // Horizontal, (10, 100) to (209, 119), tab (80, 100) to (119, 119): the
  // tab grows a pixel each way and its bevel is 1 + 2.
  BeginDrawing();
  gDefaultSliderView->Render(10, 100, 209, 119, true, false, 80, 100, 119, 119, dec.get(),
                             inc.get());
  // Render draws each end button exactly once.
  EXPECT_EQ(dec->renders, 1);
  EXPECT_EQ(inc->renders, 1);
  // The 20-pixel buttons cover x = 10 to 29 and 190 to 209, and the grey bar runs from 30 to 189
  // between them.
  ExpectProbes({{29, 110, black}, {30, 110, bar}, {189, 110, bar}, {190, 110, black},
                {50, 100, line}, {50, 119, line}, {79, 110, line}, {120, 110, line},
                {80, 101, highlight}, {81, 110, highlight}, {82, 110, face}, {117, 110, face},
                {100, 103, face}, {100, 116, face}, {100, 117, shadow}, {118, 110, shadow},
                {119, 110, shadow}},
               "horizontal");

  // Vertical, (300, 10) to (319, 209), tab rows 80 to 119.
  BeginDrawing();
  gDefaultSliderView->Render(300, 10, 319, 209, false, false, 300, 80, 319, 119, dec.get(),
                             inc.get());
  // The vertical slider keeps the same layout with the rows and columns swapped.
  ExpectProbes({{310, 29, black}, {310, 30, bar}, {310, 189, bar}, {310, 190, black},
                {300, 50, line}, {319, 50, line}, {310, 79, line}, {310, 120, line},
                {310, 100, face}, {310, 118, shadow}},
               "vertical");
}

TEST_F(ViewsGlTest, WindowFrameInsetsBelowItsTitleBar) {
  REQUIRE_WINDOW();
  const Rgb light{230, 230, 242}, dark{153, 153, 179}, fill{204, 204, 204};
  std::unique_ptr<LayoutLeaf> title(PlacedLeaf(12, 12, 50, 20)), inner(PlacedLeaf(0, 0, 5, 5));

  // (10, 10) to (109, 89) with a title 20 high: frame rings start below it.
  BeginDrawing();
  gDefaultWindowView->Render(10, 10, 109, 89, title.get(), inner.get());
  // Both the title and the inner frame are rendered once during the call.
  EXPECT_EQ(title->renders, 1);
  EXPECT_EQ(inner->renders, 1);
  ExpectProbes({{10, 50, dark}, {109, 20, dark}, {11, 50, light}, {50, 31, light},
                {12, 50, dark}, {50, 32, dark}, {13, 50, fill}, {50, 33, fill}, {106, 86, fill}},
               "with title");
  // The title bar darkens to a quarter of its height, then lightens again.
  Rgb top = ReadPixel(50, 11), quarter = ReadPixel(50, 15),
      bottom = ReadPixel(50, 30);
  // The title bar's blue channel dips at a quarter of its height, well below both its top and its
  // bottom, and comes within 6 of the dark ring.
  EXPECT_LT(quarter.b, top.b - 10);
  EXPECT_LT(quarter.b, bottom.b - 10);
  EXPECT_LE(std::abs(quarter.b - dark.b), 6) << quarter;

  BeginDrawing();
  // With no title, the rings start at the window's top-left corner.
  gDefaultWindowView->Render(10, 10, 109, 89, nullptr, inner.get());
  EXPECT_EQ(inner->renders, 2);
  ExpectProbes({{11, 11, light}, {12, 12, dark}, {13, 13, fill}}, "without title");
}

TEST_F(ViewsGlTest, MenuSelectionShowsTheFocusAndEveryItemDraws) {
  REQUIRE_WINDOW();
  List<WexelFrame*> items;
  std::unique_ptr<LayoutLeaf> a(PlacedLeaf(0, 0, 5, 5)), b(PlacedLeaf(0, 0, 5, 5));
  items.push_back(a.get());
  items.push_back(b.get());
  for (bool in_focus : {true, false}) {
    BeginDrawing();
    // The selection rectangle runs from (20, 30) to (39, 34); the pixels just past its right and
    // bottom edges stay black.
    gDefaultMenuView->Render(0, 0, 99, 99, 20, 30, 39, 34, in_focus, items);
    Rgb want = in_focus ? Rgb{140, 140, 230} : Rgb{179, 179, 242};
    ExpectProbes({{20, 30, want}, {39, 34, want}, {40, 34, {0, 0, 0}}, {39, 35, {0, 0, 0}}},
                 in_focus ? "in focus" : "out of focus");
  }
  // Each of the two Render calls draws every item once.
  EXPECT_EQ(a->renders, 2);
  EXPECT_EQ(b->renders, 2);
}

// The prompt's text frame in the dialog prompt style, sized and placed with
// the view's padding at (x1, y1).
class TextPromptViewTest : public ViewsGlTest {
 protected:
  void SetUp() override {
    ViewsGlTest::SetUp();
    font_.reset(Font::Load(InputStream(kDejaVuSans)));
    // If the font does not load, the styles are left as they are, and each test then fails on its
    // font_ assert.
    if (font_ != nullptr) InitDefaultFrameStyle(font_.get());
  }
  void TearDown() override {
    InitDefaultFrameStyle(nullptr);  // the styles must not outlive the font
    font_.reset();
    ViewsGlTest::TearDown();
  }

  // Returns the prompt's rectangle.
  std::vector<int> Place(TextFrame* text, int x1, int y1) {
    // The text is sized first, because the prompt view's padding depends on it.
    text->UpdateSize(kWindowSize, kWindowSize);
    int l, t, r, b;
    gDefaultTextPromptView->GetPadding(kWindowSize, kWindowSize, text, &l, &t, &r, &b);
    text->SetPosition(x1 + l, y1 + t, 0, 0, kWindowSize - 1, kWindowSize - 1);
    // The rectangle is inclusive: it spans the left padding, the text and the right padding.
    return {x1, y1, x1 + l + text->GetWidth() + r - 1, y1 + t + text->GetHeight() + b - 1};
  }

  void Render(const std::vector<int>& rect, int cursor, int* timer, int sel_start, int sel_end,
              bool in_focus, const TextFrame* text) {
    BeginDrawing();
    gDefaultTextPromptView->Render(rect[0], rect[1], rect[2], rect[3], cursor, timer, sel_start,
                                   sel_end, in_focus, text);
  }

  // The brightest blue in the rectangle and the column it is in.
  static std::pair<int, int> BrightestBlue(const std::vector<int>& rect) {
    std::pair<int, int> best{0, -1};
    for (int y = rect[1]; y <= rect[3]; ++y)
      for (int x = rect[0]; x <= rect[2]; ++x) best = std::max(best, {ReadPixel(x, y).b, x});
    return best;
  }

  std::unique_ptr<Font> font_;
};

TEST_F(TextPromptViewTest, CursorBlinksOnASecondCycleAtThePromptsEdge) {
  REQUIRE_WINDOW();
  ASSERT_NE(font_, nullptr);
  TextFrame text("", gDefaultTextPromptView->GetTextStyle());
  std::vector<int> rect = Place(&text, 100, 50);
  int bar = text.GetRenderer()->GetCharWidth('|', true, true);
  // With no text the prompt is one bar wide: a left padding of 1 and a right padding of bar - 1.
  EXPECT_EQ(rect[2], 100 + bar - 1);  // left 1, right bar - 1, no text
  // The two extra columns on each side take in any part of the mark that falls outside the
  // rectangle.
  std::vector<int> around = {rect[0] - 2, rect[1], rect[2] + 2, rect[3]};

  int timer = 0;
  Render(rect, 0, &timer, 0, 0, true, &text);
  int opaque = BrightestBlue(around).first;
  ASSERT_GT(opaque, 100);  // 0.75 blue, less what the bar's edges lose

  struct Case {
    int timer, stored;
    float alpha;
  } cases[] = {{450, 450, 0.5f}, {700, 700, 0},     {950, 950, 0.5f},
               {1400, 400, 1},   {-300, -300, 1},   {2500, 500, 0}};
  // The timer wraps above 1000 (1400 becomes 400 and 2500 becomes 500), while -300 is left as it
  // is and draws at full strength.
  for (const Case& c : cases) {
    timer = c.timer;
    Render(rect, 0, &timer, 0, 0, true, &text);
    EXPECT_EQ(timer, c.stored) << c.timer;
    // The brightest blue is expected to scale with the alpha, give or take 3.
    EXPECT_NEAR(BrightestBlue(around).first, opaque * c.alpha, 3) << c.timer;
  }
  timer = 0;
  Render(rect, 0, &timer, 0, 0, false, &text);
  // Out of focus, no cursor mark is drawn at all.
  EXPECT_EQ(BrightestBlue(around).first, 0) << "no cursor out of focus";
}

TEST_F(TextPromptViewTest, SelectionCoversItsCharactersFromTheTextsEdge) {
  REQUIRE_WINDOW();
  ASSERT_NE(font_, nullptr);
  // Lower-case letters leave the line box's top row to the selection.
  TextFrame text("aaa", gDefaultTextPromptView->GetTextStyle());
  std::vector<int> rect = Place(&text, 100, 50);
  const TextRenderer* r = text.GetRenderer();
  int tx = text.GetX();
  // end1 is the first column past the first 'a', and end2 is the first column past the second.
  int end1 = tx + r->GetCharWidth('a', true, false);
  int end2 = end1 + r->GetCharWidth('a', false, false);
  int y = rect[1];
  const Rgb selected{153, 153, 255}, black{0, 0, 0};

  int timer = 0;
  // A selection of 1..2 covers only the second 'a', from end1 up to end2 - 1, on every row down to
  // the bottom.
  Render(rect, 0, &timer, 1, 2, false, &text);
  EXPECT_TRUE(Near(ReadPixel(end1 - 1, y), black)) << ReadPixel(end1 - 1, y);
  EXPECT_TRUE(Near(ReadPixel(end1, y), selected)) << ReadPixel(end1, y);
  EXPECT_TRUE(Near(ReadPixel(end2 - 1, y), selected)) << ReadPixel(end2 - 1, y);
  EXPECT_TRUE(Near(ReadPixel(end2, y), black)) << ReadPixel(end2, y);
  EXPECT_TRUE(Near(ReadPixel(end1, rect[3]), selected)) << "to the bottom row";

  Render(rect, 0, &timer, 2, 2, false, &text);
  EXPECT_TRUE(Near(ReadPixel(end1, y), black)) << "an empty selection draws nothing";

  // A cursor past the end stays at the end.
  std::vector<int> right = {end2, rect[1], rect[2] + 2, rect[3]};
  Render(rect, 3, &timer, 0, 0, true, &text);
  std::pair<int, int> at_end = BrightestBlue(right);
  // A cursor at 9, past the 3 characters, is drawn exactly like the cursor at 3.
  Render(rect, 9, &timer, 0, 0, true, &text);
  EXPECT_EQ(BrightestBlue(right), at_end);
}

}  // namespace
