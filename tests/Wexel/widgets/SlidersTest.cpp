#include "Wexel/widgets/Sliders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/PingRecorder.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/WidgetFixture.h"

namespace {

constexpr int kFar = 1000000000;

void Layout(WexelFrame* frame, int rec_width, int rec_height) {
  frame->UpdateSize(rec_width, rec_height);
  frame->SetPosition(0, 0, -kFar, -kFar, kFar, kFar);
}

// PixelToPosition as first described: from one below the first guess, up
// one position at a time.
int LiteralPixelToPosition(const DummySliderFrame& s, int pixel) {
  const int64_t bar = int64_t(s.GetBarLength()) - s.GetTabLength();
  const int64_t range = int64_t(s.GetTotalSize()) - s.GetTabSize();
  if (bar <= 0 || range <= 0) return 0;
  int64_t r = int64_t(pixel) * range / bar - 1;
  while (s.PositionToPixel(int(r + 1)) <= pixel) ++r;
  return int(r);
}

// With the 1000 x 700 window and the default views: a horizontal slider
// offered 200 pixels, total 1000, tab 250.
class SliderGeometryTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    slider_ = std::make_unique<SliderFrame>(false, 250, 1000, 0, gDefaultSliderView);
    Layout(slider_.get(), 200, 500);
  }
  void TearDown() override {
    slider_.reset();
    WidgetTest::TearDown();
  }
  DummySliderFrame& s() { return *slider_->GetSlider(); }
  std::vector<int> Tab() {
    int x1, y1, x2, y2;
    s().GetTabCoords(&x1, &y1, &x2, &y2);
    return {x1, y1, x2, y2};
  }

  std::unique_ptr<SliderFrame> slider_;
};

TEST_F(SliderGeometryTest, SizesAndTheTab) {
  EXPECT_EQ(slider_->GetWidth(), 200);
  EXPECT_EQ(slider_->GetHeight(), 20);
  EXPECT_EQ(s().GetDecButton()->GetWidth(), 20);
  EXPECT_EQ(s().GetDecButton()->GetHeight(), 20);
  EXPECT_EQ(s().GetIncButton()->GetX(), 180);
  EXPECT_EQ(s().GetBarLength(), 160);
  EXPECT_EQ(s().GetTabLength(), 39);
  EXPECT_EQ(Tab(), (std::vector<int>{20, 0, 58, 19}));
  s().SetTabPosition(750);
  EXPECT_EQ(Tab(), (std::vector<int>{141, 0, 179, 19}));
}

TEST_F(SliderGeometryTest, PositionsAndPixels) {
  EXPECT_EQ(s().PositionToPixel(100), 16);
  EXPECT_EQ(s().PixelToPosition(0), 6);
  EXPECT_EQ(s().PixelToPosition(121), 756);  // past the end; the caller clamps
  struct Case {
    int to, position;
  } cases[] = {{-5, 0}, {900, 750}, {300, 300}, {INT_MIN, 0}, {INT_MAX, 750}};
  for (const Case& c : cases) {
    s().SetTabPosition(c.to);
    EXPECT_EQ(s().GetPosition(), c.position) << c.to;
  }
  // A tab larger than the whole: the position goes negative and the tab
  // fills the bar.
  s().SetTotalSize(100);
  EXPECT_EQ(s().GetPosition(), -150);
  EXPECT_EQ(s().GetTabLength(), 160);
  EXPECT_EQ(s().PixelToPosition(50), 0);
}

TEST_F(SliderGeometryTest, PixelToPositionMatchesTheStepwiseSearch) {
  const int shapes[][2] = {{250, 1000}, {95, 4000}, {1, 3}, {299, 300}, {7, 1000000}};
  for (const auto& shape : shapes) {
    s().SetTotalSize(shape[1]);
    s().SetTabSize(shape[0]);
    for (int pixel = -30; pixel <= 200; ++pixel)
      ASSERT_EQ(s().PixelToPosition(pixel), LiteralPixelToPosition(s(), pixel))
          << shape[0] << "/" << shape[1] << " at " << pixel;
  }
}

TEST_F(SliderGeometryTest, SizesBeyond32BitProducts) {
  s().SetTotalSize(2000000000);
  s().SetTabSize(500000000);
  EXPECT_EQ(s().GetTabLength(), 39);  // 500000000 * 159 / 2000000000
  EXPECT_EQ(s().PositionToPixel(1500000000), 121);
  EXPECT_EQ(s().PixelToPosition(60), 756198347);  // the last r with r * 121 / 1.5e9 < 61
  s().SetTabPosition(s().PixelToPosition(121));
  EXPECT_EQ(s().GetPosition(), 1500000000);
}

// Every size down to nothing, with tabs and totals that leave nothing to
// scroll (an empty or negative total, a negative tab): the tab fills the
// bar and no conversion divides by zero.
using SliderSizesTest = WidgetTest;

TEST_F(SliderSizesTest, AnySizeLaysOutAndNothingToScrollFillsTheBar) {
  struct Numbers {
    int tab, total;
  } numbers[] = {{-1, 0}, {0, 0}, {-5, -3}, {INT_MIN, 0}, {10, 0}, {INT_MIN, -1}, {0, 1}, {5, 10}};
  const int lengths[] = {0, 1, 2, 10, 39, 40, 41, 200};
  for (bool vertical : {false, true}) {
    for (const Numbers& n : numbers) {
      for (int length : lengths) {
        SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << "tab "
                                        << n.tab << " of " << n.total << " in " << length);
        // As a scrolling frame does it: a new bar sized, then its numbers set.
        SliderFrame slider(vertical, 0, 0, 0, gDefaultSliderView);
        Layout(&slider, length, length);
        DummySliderFrame* s = slider.GetSlider();
        s->SetTabSize(n.tab);
        s->SetTotalSize(n.total);
        s->SetTabPosition(5);
        Layout(&slider, length + 1, length + 1);
        const bool scrolls = n.total > 0 && n.tab < n.total;
        if (!scrolls) {
          EXPECT_EQ(s->GetTabLength(), s->GetBarLength());
        }
        for (int pixel : {-1, 0, 1, 50}) s->PixelToPosition(pixel);
        s->PositionToPixel(s->GetPosition());
      }
    }
  }
}

// Far past the last pixel every position fits; the answer comes at once
// rather than after climbing through the whole int range.
TEST_F(SliderGeometryTest, PixelsAtTheEndsOfTheIntRange) {
  s().SetTotalSize(10);
  s().SetTabSize(5);
  EXPECT_EQ(s().PixelToPosition(INT_MAX), INT_MAX);
  EXPECT_EQ(s().PixelToPosition(INT_MAX - 1), LiteralPixelToPosition(s(), INT_MAX - 1));
  EXPECT_EQ(s().PixelToPosition(INT_MIN), LiteralPixelToPosition(s(), INT_MIN));
  s().SetTotalSize(INT_MAX);
  s().SetTabSize(0);
  EXPECT_EQ(s().PixelToPosition(INT_MAX), INT_MAX);
}

TEST(DummySlider, IsDefinedBeforeItsFirstSizing) {
  InitSystem();
  window()->CreateHeadlessForTesting(1000, 700);
  {
    DummySliderFrame s(true, 10, 100, 50, MakeSliderButton, gDefaultSliderView);
    EXPECT_EQ(s.GetBarLength(), 0);
    EXPECT_EQ(s.GetTabLength(), 0);
    EXPECT_EQ(s.PositionToPixel(50), 0);
    EXPECT_EQ(s.PixelToPosition(5), 0);
    s.SetTabPosition(200);
    EXPECT_EQ(s.GetPosition(), 90);
    EXPECT_EQ(s.GetType(), "DummySliderFrame");
  }
  ShutDownSystem();
}

// ---------------------------------------------------------------------------
// Behaviour, through the input system: the same slider at the window's
// top-left corner, inside a focus frame.

class SliderTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    slider_ = new SliderFrame(false, 250, 1000, 0, gDefaultSliderView);
    slider_->GetDecrementPageKeys().AddHotKey(kGuiKeyPageUp);
    slider_->GetIncrementPageKeys().AddHotKey(kGuiKeyPageDown);
    pings_ = new PingRecorder(new RecWidthFrame(slider_, 0.2f, -1));
    Add(new FocusFrame(pings_));
    Frame();
    ASSERT_EQ(slider_->GetWidth(), 200);
  }
  DummySliderFrame& s() { return *slider_->GetSlider(); }
  int Position() { return s().GetPosition(); }
  void Hold(int ms) {
    for (int t = 0; t < ms; t += 16) Frame();
  }

  SliderFrame* slider_ = nullptr;
  PingRecorder* pings_ = nullptr;
};

TEST_F(SliderTest, PageKeysPageByNineTenthsAndPing) {
  s().SetTabPosition(100);
  Tap(kKeyPageUp);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(pings_->pings, 1);
  Tap(kKeyPageUp);  // nothing left to page
  EXPECT_EQ(pings_->pings, 1);
  Tap(kKeyPageDown);
  EXPECT_EQ(Position(), 225);
  EXPECT_EQ(pings_->pings, 2);
}

// At its last position a slider has nothing to page toward the end, also
// when its numbers lie at the ends of the int range.
TEST_F(SliderTest, PageKeyAtTheLastPositionOfExtremeNumbers) {
  const struct {
    int total, tab;
  } cases[] = {{INT_MIN, INT_MAX}, {INT_MAX, 0}, {0, INT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tab " << c.tab << " of " << c.total);
    s().SetTotalSize(c.total);
    s().SetTabSize(c.tab);
    s().SetTabPosition(INT_MAX);
    const int last = Position();
    const int pings = pings_->pings;
    Tap(kKeyPageDown);
    EXPECT_EQ(Position(), last);
    EXPECT_EQ(pings_->pings, pings);
  }
}

TEST_F(SliderTest, ClickBesideTheTabPagesUntilTheTabReachesTheMouse) {
  MoveMouse(100, 10);  // bar pixel 80, right of the tab (0..38)
  Key(kMouseLButton, true);
  Frame();
  EXPECT_EQ(Position(), 225);  // at once
  Hold(600);                   // the first repeat pages again...
  EXPECT_EQ(Position(), 450);
  Hold(300);                   // ...and later ones find the tab under the mouse
  EXPECT_EQ(Position(), 450);
  Key(kMouseLButton, false);
  Frame();
  EXPECT_EQ(pings_->pings, 0);  // mouse paging does not ping
}

TEST_F(SliderTest, DraggedTabFollowsTheMouse) {
  MoveMouse(30, 10);  // on the tab, bar pixel 10
  Key(kMouseLButton, true);
  Frame();
  EXPECT_EQ(Position(), 0);
  MoveMouse(60, 10);
  Frame();
  EXPECT_EQ(Position(), 192);
  MoveMouse(500, 300);  // anywhere, even off the slider
  Frame();
  EXPECT_EQ(Position(), 750);
  // Back on the pixel where the drag began, nothing moves.
  MoveMouse(30, 10);
  Frame();
  EXPECT_EQ(Position(), 750);
  MoveMouse(31, 10);
  Frame();
  EXPECT_EQ(Position(), 12);
  Key(kMouseLButton, false);
  Frame();
  MoveMouse(60, 10);
  Frame();
  EXPECT_EQ(Position(), 12);

  // Grabbing and letting go without moving changes nothing.
  s().SetTabPosition(300);
  Frame();
  MoveMouse(80, 10);
  Tap(kMouseLButton);
  EXPECT_EQ(Position(), 300);
}

TEST_F(SliderTest, HeldArrowStepsByATenthAtEachPressAndRepeat) {
  MoveMouse(190, 10);  // the increment button
  Key(kMouseLButton, true);
  Frame();
  Frame();  // the press is counted at the next frame's Think
  EXPECT_EQ(Position(), 25);
  Hold(600);  // 500 ms to the first repeat, then every 60 ms
  EXPECT_GE(Position(), 75);
  Key(kMouseLButton, false);
  Frame();
  const int released_at = Position();
  Hold(200);
  EXPECT_EQ(Position(), released_at);
}

TEST_F(SliderTest, BothArrowsHeldMoveNothing) {
  s().SetTabPosition(500);
  Key(kKeyLeft, true);
  Key(kKeyRight, true);
  Frame();
  Hold(800);
  EXPECT_EQ(Position(), 500);
  Key(kKeyLeft, false);
  Key(kKeyRight, false);
  Frame();
  // Confirm never presses an arrow: their focus frame is larger than they.
  Key(kKeyEnter, true);
  Frame();
  EXPECT_FALSE(s().GetDecButton()->GetDummy()->IsDown());
  EXPECT_FALSE(s().GetIncButton()->GetDummy()->IsDown());
}

TEST_F(SliderTest, ArrowAtTheEndOfTheRangeGoesDownButClaimsNothing) {
  const KeyEvent left{{kKeyLeft, kGuiKeyLeft}, KeyEvent::Press, 0};
  const KeyEvent release{{kKeyLeft, kGuiKeyLeft}, KeyEvent::Release, 0};
  SliderButtonFrame* dec = s().GetDecButton();
  EXPECT_FALSE(dec->OnKeyEvent(left, false));
  EXPECT_TRUE(dec->GetDummy()->IsDown());
  EXPECT_EQ(PingsOf(dec), 0);
  dec->OnKeyEvent(release, false);

  s().SetTabPosition(100);
  EXPECT_TRUE(dec->OnKeyEvent(left, false));
  EXPECT_EQ(PingsOf(dec), 1);
}

}  // namespace
