#include "Wexel/widgets/ScrollingFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/frames/PingRecorder.h"
#include "Wexel/widgets/Sliders.h"
#include "Wexel/widgets/WidgetFixture.h"

namespace {

// Offers its child a fixed size, whatever it is offered itself.
class FixedRequest : public SingleParentFrame {
 public:
  FixedRequest(WexelFrame* child, int width, int height)
      : SingleParentFrame(child), width_request_(width), height_request_(height) {}
  void SetRequest(int width, int height) {
    width_request_ = width;
    height_request_ = height;
    MarkSizeDirty();
  }
  void RecomputeSize(int, int) override {
    child_->UpdateSize(width_request_, height_request_);
    width_ = child_->GetWidth();
    height_ = child_->GetHeight();
  }

 private:
  int width_request_, height_request_;
};

class ScrollingFrameTest : public WidgetTest {
 protected:
  // content in a scrolling frame offered width x height, at the window's
  // top-left corner, with a ping recorder above it.
  ScrollingFrame* AddScrolling(WexelFrame* content, int width, int height) {
    scrolling_ = new ScrollingFrame(content, gDefaultSliderView);
    request_ = new FixedRequest(scrolling_, width, height);
    pings_ = new PingRecorder(request_);
    Add(pings_);
    Frame();
    return scrolling_;
  }
  UnfocusableScrollingFrame* inner() { return scrolling_->GetInner(); }

  ScrollingFrame* scrolling_ = nullptr;
  FixedRequest* request_ = nullptr;
  PingRecorder* pings_ = nullptr;
};

TEST_F(ScrollingFrameTest, BarsAppearExactlyWhenTheContentDoesNotFit) {
  UseWindow(1000, 340);  // bars 10 pixels thick
  struct Case {
    const char* name;
    int content_width, content_height;
    bool horz, vert;
    int view_width, view_height, width, height;
  } cases[] = {
      {"fits", 200, 100, false, false, 200, 100, 200, 100},
      // The view shrinks to the content's height under the bar.
      {"too wide", 400, 100, true, false, 300, 100, 300, 110},
      {"too high", 100, 1000, false, true, 100, 300, 110, 300},
      // The horizontal bar leaves 290 < 295, so both come in one pass.
      {"both", 310, 295, true, true, 290, 290, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window()->ClearFrames();
    AddScrolling(new LayoutLeaf(c.content_width, c.content_height), 300, 300);
    EXPECT_EQ(inner()->GetHorzBar() != nullptr, c.horz);
    EXPECT_EQ(inner()->GetVertBar() != nullptr, c.vert);
    EXPECT_EQ(inner()->GetViewWidth(), c.view_width);
    EXPECT_EQ(inner()->GetViewHeight(), c.view_height);
    EXPECT_EQ(scrolling_->GetWidth(), c.width);
    EXPECT_EQ(scrolling_->GetHeight(), c.height);
    EXPECT_EQ(inner()->GetNumChildren(), 1 + c.horz + c.vert);
    if (c.horz && c.vert) {
      // Neither bar runs into the other's corner.
      EXPECT_EQ(inner()->GetHorzBar()->GetWidth(), 290);
      EXPECT_EQ(inner()->GetVertBar()->GetHeight(), 290);
      EXPECT_EQ(inner()->GetVertBar()->GetX(), 290);
      EXPECT_EQ(inner()->GetHorzBar()->GetY(), 290);
    }
  }
}

// Offered less room than a bar is thick, the view is empty rather than
// negative, and scrolling it does nothing harmful.
TEST_F(ScrollingFrameTest, RoomSmallerThanABarLaysOutAndScrolls) {
  const struct {
    int width, height;
  } requests[] = {{0, 0},   {1, 1},     {5, 5},     {19, 19}, {20, 20},
                  {25, 25}, {10, 300}, {300, 10}, {-7, -7}};
  for (const auto& r : requests) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    window()->ClearFrames();
    AddScrolling(new LayoutLeaf(400, 400), r.width, r.height);
    scrolling_->ScrollDown();
    scrolling_->PageRight();
    scrolling_->ScrollToView(0, 390, 10, 399, false);
    scrolling_->ScrollToView(0, 390, 10, 399, true);
    scrolling_->ScrollToRelative(1, 1, 1, 1, false);
    Frame();
    request_->SetRequest(r.width + 1, r.height + 1);
    Frame();
    EXPECT_GE(inner()->GetViewWidth(), 0);
    EXPECT_GE(inner()->GetViewHeight(), 0);
    EXPECT_GE(inner()->GetScrollX(), 0);
    EXPECT_GE(inner()->GetScrollY(), 0);
    EXPECT_NE(inner()->GetVertBar(), nullptr);
  }
}

TEST_F(ScrollingFrameTest, BarComesAndGoesWithTheContent) {
  auto* content = new LayoutLeaf(100, 1000);
  AddScrolling(content, 300, 300);
  SliderFrame* bar = inner()->GetVertBar();
  ASSERT_NE(bar, nullptr);
  scrolling_->ScrollToView(0, 600, 10, 650, false);
  ASSERT_EQ(inner()->GetScrollY(), 351);

  // Re-sized while still needed: the same bar, kept once among the children.
  for (int height : {250, 280, 300}) {
    request_->SetRequest(300, height);
    Frame();
    EXPECT_EQ(inner()->GetVertBar(), bar);
    EXPECT_EQ(inner()->GetNumChildren(), 2);
  }

  content->SetFixedSize(100, 200);
  Frame();
  EXPECT_EQ(inner()->GetVertBar(), nullptr);
  EXPECT_EQ(inner()->GetNumChildren(), 1);
  EXPECT_EQ(inner()->GetScrollY(), 0);
  EXPECT_EQ(content->GetY(), 0);

  content->SetFixedSize(100, 1000);
  Frame();
  EXPECT_NE(inner()->GetVertBar(), nullptr);
  EXPECT_EQ(inner()->GetNumChildren(), 2);
}

TEST_F(ScrollingFrameTest, ScrollAndPageStepsAreTenthsOfTheView) {
  auto* content = new LayoutLeaf(50, 1000);
  AddScrolling(content, 300, 95);
  ASSERT_EQ(inner()->GetViewHeight(), 95);
  scrolling_->ScrollDown();
  EXPECT_EQ(inner()->GetScrollY(), 10);
  scrolling_->PageDown();
  EXPECT_EQ(inner()->GetScrollY(), 96);
  scrolling_->PageUp();
  scrolling_->ScrollUp();
  EXPECT_EQ(inner()->GetScrollY(), 0);
  scrolling_->ScrollRight();  // no horizontal bar: nothing
  scrolling_->PageLeft();
  EXPECT_EQ(inner()->GetScrollX(), 0);
  // The content follows at the next placing pass.
  scrolling_->PageDown();
  EXPECT_EQ(content->GetY(), 0);
  Frame();
  EXPECT_EQ(content->GetY(), -86);
}

TEST_F(ScrollingFrameTest, PingedRowIsScrolledIntoViewAndPassedOnMoved) {
  auto* row = new LayoutLeaf(100, 21);
  auto* rows = new PaddedFrame(row);
  rows->SetPadding(0, 500, 0, 479);  // the row spans 500..520 of 1000
  AddScrolling(rows, 300, 300);
  row->AddPing(new WexelFrame::RelativePing(row, 0, 0, 1, 1, false));
  Frame();
  EXPECT_EQ(inner()->GetScrollY(), 221);
  EXPECT_EQ(row->GetY(), 500 - 221);
  EXPECT_EQ(pings_->last_ping, (std::vector<int>{0, 279, 99, 299}));
}

TEST_F(ScrollingFrameTest, RelativeRequestsWaitForThePlacingPass) {
  AddScrolling(new LayoutLeaf(100, 1000), 300, 300);
  scrolling_->ScrollToRelative(0, 0.5f, 0, 0.6f, false);
  EXPECT_EQ(inner()->GetScrollY(), 0);
  Frame();
  EXPECT_EQ(inner()->GetScrollY(), 301);  // rows 500..600 end the view
}

TEST_F(ScrollingFrameTest, ResizedViewKeepsTheScrolledFraction) {
  AddScrolling(new LayoutLeaf(100, 1000), 300, 300);
  scrolling_->ScrollToView(0, 350, 0, 350 + 299, false);
  ASSERT_EQ(inner()->GetScrollY(), 350);  // half of 700
  request_->SetRequest(300, 600);
  Frame();
  EXPECT_EQ(inner()->GetScrollY(), 200);  // half of 400
}

TEST_F(ScrollingFrameTest, KeysAndWheelScrollWhileItHoldsTheFocus) {
  // Another focus frame holds the focus first.
  auto* other = Add(new FocusFrame(new LayoutLeaf(10, 10)));
  window()->MoveFrame(1, 0.9f, 0.9f);
  AddScrolling(new LayoutLeaf(100, 1000), 300, 300);
  ASSERT_EQ(window()->GetFocusFrame(), other);

  // Page keys do not pull the focus...
  Tap(kKeyPageDown);
  EXPECT_EQ(inner()->GetScrollY(), 0);
  // ...the wheel does (its arrow's hot key), and scrolls a tenth.
  MoveMouse(50, 50);
  Key(kMouseWheelDown, true);
  Frame();
  EXPECT_EQ(window()->GetFocusFrame(), scrolling_);
  Key(kMouseWheelDown, false);
  Frame();
  EXPECT_EQ(inner()->GetScrollY(), 30);
  Tap(kKeyPageDown);
  EXPECT_EQ(inner()->GetScrollY(), 300);
  Tap(kKeyDown);
  EXPECT_EQ(inner()->GetScrollY(), 330);
}

}  // namespace
