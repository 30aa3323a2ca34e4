/*
 * Exercises the single-child layout frames and the scrolling arithmetic they share. Each fixture
 * test wraps a LayoutLeaf, which records the request it was sized for, in the frame under test and
 * attaches it to a headless window of a chosen size. It then runs Layout, which sizes the tree
 * before placing it, and checks sizes, positions, clip rectangles and scroll offsets. Window
 * fractions are read from window_, so UseWindow comes first. The ClippedFrame GL tests also open a
 * real window and skip without an X display.
 */
#include "Wexel/frames/LayoutFrames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/glew.h>

#include <climits>
#include <string>

#include "Wexel/WexelWindow.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/frames/PingRecorder.h"
#include "Wexel/platform/Os.h"

namespace {

// Clip bound far past any test coordinate; Layout passes -kFar..kFar so a child's clip shows only
// what the frames under test narrowed.
constexpr int kFar = 1000000000;

// Frames under test are roots of their own small trees inside a headless
// window of a chosen size.
class LayoutFramesTest : public testing::Test {
 protected:
  void UseWindow(int width, int height) { window_.CreateHeadlessForTesting(width, height); }

  // One sizing and placing pass, as the window runs it.
  void Layout(WexelFrame* frame, int rec_width, int rec_height, int x = 0, int y = 0) {
    // Frames sized through Layout see window_; FramesSizedOutsideAWindowSeeAnEmptyWindow calls
    // UpdateSize directly to test the other case.
    if (frame->GetWindow() != &window_) frame->SetWindow(&window_);
    // Sizing comes first because placement and clip rectangles use the sizes it settles.
    frame->UpdateSize(rec_width, rec_height);
    frame->SetPosition(x, y, -kFar, -kFar, kFar, kFar);
  }

  WexelWindow window_;
};

// ---------------------------------------------------------------------------
// Padding

TEST_F(LayoutFramesTest, PaddedFrameAddsMarginsAroundATooSmallChild) {
  UseWindow(800, 600);
  auto* leaf = new LayoutLeaf;
  PaddedFrame frame(leaf);
  frame.SetPadding(5, 5, 5, 5);
  // With 5 pixels on every side, the 8 x 8 request leaves 8 - 10 = -2 each way for the child.
  Layout(&frame, 8, 8, 100, 200);
  // The child is asked for -2 x -2, which sizing raises to 1 x 1.
  EXPECT_EQ(leaf->asked_width, 1);
  EXPECT_EQ(leaf->asked_height, 1);
  // The frame wraps the child it got, not the request: 5 + 1 + 5 = 11.
  EXPECT_EQ(frame.GetWidth(), 11);
  EXPECT_EQ(frame.GetHeight(), 11);
  EXPECT_EQ(leaf->GetX(), 105);
  EXPECT_EQ(leaf->GetY(), 205);
}

TEST_F(LayoutFramesTest, PaddedFrameShiftOfTheSameTotalOnlyMovesTheChild) {
  UseWindow(800, 600);
  auto* leaf = new LayoutLeaf(10, 10);
  PaddedFrame frame(leaf);
  // The first value is the left margin and the third the right, as the GetX checks show; 2 pixels
  // on the right leave the child at x 0.
  frame.SetPadding(0, 0, 2, 0);
  Layout(&frame, 50, 50);
  int recomputes = leaf->recomputes;
  EXPECT_EQ(leaf->GetX(), 0);

  // Moving the 2 pixels to the left keeps the horizontal total, so the child's request is
  // unchanged and it is not recomputed.
  frame.SetPadding(2, 0, 0, 0);
  Layout(&frame, 50, 50);
  EXPECT_EQ(leaf->recomputes, recomputes);  // size stayed clean
  EXPECT_EQ(leaf->GetX(), 2);
  EXPECT_EQ(frame.GetWidth(), 12);

  // Margins 2 + 3 across and 1 down give 2 + 10 + 3 = 15 by 10 + 1 = 11.
  frame.SetPadding(2, 1, 3, 0);
  Layout(&frame, 50, 50);
  EXPECT_EQ(frame.GetWidth(), 15);
  EXPECT_EQ(frame.GetHeight(), 11);
}

TEST_F(LayoutFramesTest, ScalingPaddedFrameFollowsTheWindowsSmallerSide) {
  UseWindow(1024, 768);
  auto* leaf = new LayoutLeaf(100, 50);
  ScalingPaddedFrame frame(leaf, 0.02f, 0.02f, 0.02f, 0.02f);
  Layout(&frame, 500, 500);
  // 768 x 0.02 = 15.36
  EXPECT_EQ(frame.GetWidth(), 15 + 100 + 15);
  EXPECT_EQ(frame.GetHeight(), 15 + 50 + 15);
  EXPECT_EQ(leaf->GetX(), 15);
  EXPECT_EQ(leaf->GetY(), 15);
  EXPECT_EQ(leaf->asked_width, 500 - 30);

  // A narrower window makes its width the smaller side.
  window_.CreateHeadlessForTesting(400, 768);
  frame.OnWindowResize(400, 768);
  // Now 400 is the smaller side: left 0.1 x 400 = 40, right 0.05 x 400 = 20, and with no vertical
  // margins the height is the child's 50.
  frame.SetPadding(0.1f, 0, 0.05f, 0);
  Layout(&frame, 500, 500);
  EXPECT_EQ(leaf->GetX(), 40);
  EXPECT_EQ(frame.GetWidth(), 40 + 100 + 20);
  EXPECT_EQ(frame.GetHeight(), 50);
}

// Without a window every fraction is taken of 0: margins leave the 10-wide child alone, a minimum
// with no child gives 0, and a maximum caps the 500-high child to 0.
TEST_F(LayoutFramesTest, FramesSizedOutsideAWindowSeeAnEmptyWindow) {
  auto* leaf = new LayoutLeaf(10, 10);
  ScalingPaddedFrame padded(leaf, 0.1f, 0.1f, 0.1f, 0.1f);
  padded.UpdateSize(100, 100);
  EXPECT_EQ(padded.GetWidth(), 10);

  MinSizeFrame min(nullptr, 0.5f, 0.5f, 0, 0);
  min.UpdateSize(100, 100);
  EXPECT_EQ(min.GetWidth(), 0);

  MaxHeightFrame max(new LayoutLeaf(10, 500), 0.5f);
  max.UpdateSize(100, 100);
  EXPECT_EQ(max.GetHeight(), 0);
}

// ---------------------------------------------------------------------------
// Clipping

TEST_F(LayoutFramesTest, ClippedFrameNarrowsItsChildsClip) {
  struct Case {
    const char* name;
    bool fixed;
    int clip_x1, clip_y1, clip_x2, clip_y2;  // incoming
    int x1, y1, x2, y2;                      // given to the child
  };
  // The leaf takes its 20 x 20 request at (10, 10), so its own rectangle is 10..29 both ways,
  // inclusive, and the child gets its intersection with the incoming clip. A clip starting at 40
  // leaves x1 = 40 past x2 = 29, an empty rectangle. A fixed clip replaces the own rectangle in
  // absolute coordinates: (-5, 5, 14, 50) cut by 0..100 gives (0, 5, 14, 50).
  const Case cases[] = {
      {"own rectangle", false, 0, 0, 24, 100, 10, 10, 24, 29},
      {"clip inside", false, 12, 15, 20, 22, 12, 15, 20, 22},
      {"disjoint, left empty", false, 40, 0, 60, 100, 40, 10, 29, 29},
      {"fixed rectangle", true, 0, 0, 100, 100, 0, 5, 14, 50},
  };
  for (const Case& c : cases) {
    auto* leaf = new LayoutLeaf;
    ClippedFrame frame(leaf);
    if (c.fixed) frame.SetFixedClip(-5, 5, 14, 50);
    frame.UpdateSize(20, 20);
    frame.SetPosition(10, 10, c.clip_x1, c.clip_y1, c.clip_x2, c.clip_y2);
    EXPECT_EQ(leaf->GetX(), 10) << c.name;
    EXPECT_EQ(leaf->GetClipX1(), c.x1) << c.name;
    EXPECT_EQ(leaf->GetClipY1(), c.y1) << c.name;
    EXPECT_EQ(leaf->GetClipX2(), c.x2) << c.name;
    EXPECT_EQ(leaf->GetClipY2(), c.y2) << c.name;
  }
}

// Reads the scissor state while it renders.
class ScissorProbe : public LayoutLeaf {
 public:
  // Captures GL state during the child's Render, because after the frame's Render returns the
  // scissor has been restored.
  void Render() const override {
    LayoutLeaf::Render();
    scissor_on = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, box);
  }
  mutable bool scissor_on = false;
  mutable GLint box[4] = {0, 0, 0, 0};
};

class ClippedFrameGlTest : public LayoutFramesTest {
 protected:
  void SetUp() override {
    // A GL context from Os::CreateWindow needs an X display; an empty DISPLAY counts as none.
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    gl_ = Os::CreateWindow("layout-test " + std::to_string(getpid()), -1, -1, 200, 100, false, 0,
                           nullptr, false);
    ASSERT_NE(gl_, nullptr);
    // The layout window matches the GL window, so bottom-up scissor rows are counted against the
    // same 100-pixel height.
    UseWindow(200, 100);
  }
  void TearDown() override {
    if (gl_ != nullptr) Os::DestroyWindow(gl_);
  }

  static std::vector<GLint> Box() {
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return {box[0], box[1], box[2], box[3]};
  }

  OsWindowData* gl_ = nullptr;
};

TEST_F(ClippedFrameGlTest, ScissorBoxCountsRowsFromTheBottomAndIsRestored) {
  auto* probe = new ScissorProbe;
  ClippedFrame frame(probe);
  frame.SetWindow(&window_);
  frame.UpdateSize(20, 20);
  frame.SetPosition(10, 10, 0, 0, 24, 100);

  glDisable(GL_SCISSOR_TEST);
  frame.Render();
  EXPECT_EQ(probe->renders, 1);
  EXPECT_TRUE(probe->scissor_on);
  // GL counts scissor rows from the bottom: x 10, y 100 - (29 + 1) = 70, width 24 - 10 + 1 = 15,
  // height 29 - 10 + 1 = 20.
  EXPECT_EQ((std::vector<GLint>{probe->box[0], probe->box[1], probe->box[2], probe->box[3]}),
            (std::vector<GLint>{10, 70, 15, 20}));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

  // Inside an enclosing scissor the old box comes back afterwards.
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  frame.Render();
  // With an enclosing box set, the child's box row is still 70.
  EXPECT_EQ(probe->box[1], 70);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(Box(), (std::vector<GLint>{1, 2, 3, 4}));
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClippedFrameGlTest, EmptyClipDrawsNothingAndLeavesTheScissorAlone) {
  auto* probe = new ScissorProbe;
  ClippedFrame frame(probe);
  frame.SetWindow(&window_);
  frame.UpdateSize(20, 20);
  // The incoming clip 40..60 misses the frame's 10..29, so the child's clip is empty and it is not
  // rendered.
  frame.SetPosition(10, 10, 40, 0, 60, 100);

  glEnable(GL_SCISSOR_TEST);
  glScissor(5, 6, 7, 8);
  frame.Render();
  EXPECT_EQ(probe->renders, 0);
  EXPECT_EQ(Box(), (std::vector<GLint>{5, 6, 7, 8}));
  glDisable(GL_SCISSOR_TEST);
}

// ---------------------------------------------------------------------------
// EditableSingleParentFrame

TEST_F(LayoutFramesTest, EditableFrameHandsItsChildBackUndeleted) {
  UseWindow(800, 600);
  std::vector<std::string> deleted;
  // The leaf appends its name to deleted when destroyed, so an empty vector shows it survived
  // removal.
  auto* leaf = new LayoutLeaf(10, 10, &deleted, "leaf");
  EditableSingleParentFrame frame(leaf);
  Layout(&frame, 50, 50);

  WexelFrame* taken = frame.RemoveChildNoDelete();
  EXPECT_EQ(taken, leaf);
  // Removal detaches both ways: the child loses its parent and window, and the frame its child.
  EXPECT_EQ(leaf->GetParent(), nullptr);
  EXPECT_EQ(leaf->GetWindow(), nullptr);
  EXPECT_EQ(frame.GetChild(), nullptr);
  EXPECT_TRUE(deleted.empty());
  Layout(&frame, 50, 50);  // dirty: recomputed to the request
  EXPECT_EQ(frame.GetWidth(), 50);

  // Without a child: none, and still dirty.
  EXPECT_EQ(frame.RemoveChildNoDelete(), nullptr);
  frame.SetChild(leaf);
  // SetFixedSize marks the leaf dirty, so the next pass picks up 20 x 20 and the frame wraps it.
  leaf->SetFixedSize(20, 20);
  Layout(&frame, 50, 50);
  EXPECT_EQ(frame.GetWidth(), 20);
}

// ---------------------------------------------------------------------------
// Min frames

TEST_F(LayoutFramesTest, MinFramesGrowToTheMinimumAndJustifyTheChild) {
  struct Case {
    const char* name;
    int child_width, child_height;  // -1: no child
    float min_width, min_height, horz_justify, vert_justify;
    int width, height, offset_x, offset_y;
  };
  // Window 800 x 600; request 300 x 200.
  const Case cases[] = {
      {"small child", 100, 40, 0.5f, 0.5f, 0.5f, 1.0f, 400, 300, 150, 260},
      {"large child", 500, 400, 0.5f, 0.5f, 0.5f, 0.5f, 500, 400, 0, 0},
      {"no child", -1, -1, 0.5f, 0.25f, 0.5f, 0.5f, 400, 150, 0, 0},
      {"from the request", 100, 40, kUseRequest, kUseRequest, 1.0f, 0.0f, 300, 200, 200, 0},
  };
  // A 0.5 minimum in 800 x 600 is 400 by 300. "small child" 100 x 40 is offset 0.5 x (400 - 100) =
  // 150 across and 1.0 x (300 - 40) = 260 down. "large child" exceeds the minimum, so offsets are
  // 0. kUseRequest takes the 300 x 200 request as the minimum, and 1.0 puts the child at 300 - 100
  // = 200.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWindow(800, 600);
    bool has_child = c.child_width >= 0;
    // Lays the frame out at (7, 9) and checks its size and its child's place.
    auto check = [&](WexelFrame* frame, LayoutLeaf* leaf, int width, int height, int offset_x,
                     int offset_y) {
      Layout(frame, 300, 200, 7, 9);
      EXPECT_EQ(frame->GetWidth(), width) << frame->GetType();
      EXPECT_EQ(frame->GetHeight(), height) << frame->GetType();
      if (leaf != nullptr) {
        EXPECT_EQ(leaf->GetX(), 7 + offset_x) << frame->GetType();
        EXPECT_EQ(leaf->GetY(), 9 + offset_y) << frame->GetType();
      }
    };
    auto make_leaf = [&]() -> LayoutLeaf* {
      return has_child ? new LayoutLeaf(c.child_width, c.child_height) : nullptr;
    };

    LayoutLeaf* leaf = make_leaf();
    MinSizeFrame both(leaf, c.min_width, c.min_height, c.horz_justify, c.vert_justify);
    check(&both, leaf, c.width, c.height, c.offset_x, c.offset_y);

    leaf = make_leaf();
    MinWidthFrame wide(leaf, c.min_width, c.horz_justify);
    // A min-width frame takes its height from the child (0 without one) and justifies only across;
    // MinHeightFrame mirrors it.
    check(&wide, leaf, c.width, has_child ? c.child_height : 0, c.offset_x, 0);

    leaf = make_leaf();
    MinHeightFrame tall(leaf, c.min_height, c.vert_justify);
    check(&tall, leaf, has_child ? c.child_width : 0, c.height, 0, c.offset_y);
  }
}

// ---------------------------------------------------------------------------
// Rec frames

TEST_F(LayoutFramesTest, RecFramesAskForFractionsOfTheWindow) {
  UseWindow(800, 600);
  struct Case {
    const char* name;
    WexelFrame* (*make)(WexelFrame* child);
    int asked_width, asked_height;
  };
  // In 800 x 600 with a 55 x 77 request, RecWidthFrame(0.5, 2) asks 400 wide and 400 / 2 = 200
  // high, or keeps 77 with -1. RecHeightFrame(0.25, 1.5) asks 150 high and 150 x 1.5 = 225 wide,
  // or keeps 55 with -1.
  const Case cases[] = {
      {"width with aspect", [](WexelFrame* c) -> WexelFrame* { return new RecWidthFrame(c, 0.5f, 2); },
       400, 200},
      {"width alone", [](WexelFrame* c) -> WexelFrame* { return new RecWidthFrame(c, 0.5f, -1); },
       400, 77},
      {"height with aspect",
       [](WexelFrame* c) -> WexelFrame* { return new RecHeightFrame(c, 0.25f, 1.5f); }, 225, 150},
      {"height alone",
       [](WexelFrame* c) -> WexelFrame* { return new RecHeightFrame(c, 0.25f, -1); }, 55, 150},
      {"both", [](WexelFrame* c) -> WexelFrame* { return new RecSizeFrame(c, 0.3f, 0.7f); }, 240,
       420},
  };
  for (const Case& c : cases) {
    auto* leaf = new LayoutLeaf(33, 44);
    WexelFrame* frame = c.make(leaf);
    Layout(frame, 55, 77);
    EXPECT_EQ(leaf->asked_width, c.asked_width) << c.name;
    EXPECT_EQ(leaf->asked_height, c.asked_height) << c.name;
    EXPECT_EQ(frame->GetWidth(), 33) << c.name;  // the child's size, not the request
    EXPECT_EQ(frame->GetHeight(), 44) << c.name;
    delete frame;
  }

  // Without a child the frame takes what it would have asked for.
  RecWidthFrame alone(nullptr, 0.5f, 2);
  Layout(&alone, 55, 77);
  EXPECT_EQ(alone.GetWidth(), 400);
  EXPECT_EQ(alone.GetHeight(), 200);
}

TEST_F(LayoutFramesTest, ZeroAspectRatioGivesABoundedHeight) {
  UseWindow(800, 600);
  auto* leaf = new LayoutLeaf;
  // Aspect 0 leaves no finite height to derive from 400, so the test only bounds what is asked.
  RecWidthFrame frame(leaf, 0.5f, 0);
  Layout(&frame, 55, 77);
  EXPECT_EQ(leaf->asked_width, 400);
  EXPECT_GT(leaf->asked_height, 1000000);
  EXPECT_LE(leaf->asked_height, INT_MAX / 2);  // room left for sums of sizes
}

// ---------------------------------------------------------------------------
// Scrolling arithmetic

TEST(ScrollTo, BringsTheRangeIntoView) {
  struct Case {
    const char* name;
    int pos, view, content, r1, r2;
    bool center;
    int expected;
  };
  // Content that fits gives 0. Centring ignores the ends: (500 + 520 - 100) / 2 = 460, and (0 + 10
  // - 100) / 2 = -45. A range shorter than the view moves just enough: 950 - 300 + 1 = 651 puts
  // row 950 at the bottom, and a range above starts the view at its r1. A longer range keeps a
  // view already inside it, otherwise it shows its end (400 - 100 + 1 = 301) or its start (300).
  const Case cases[] = {
      {"everything fits", 50, 1000, 1000, 900, 950, false, 0},
      {"centre near the start", 0, 100, 1000, 0, 10, true, -45},
      {"centre", 0, 100, 1000, 500, 520, true, 460},
      {"small range below", 0, 300, 1000, 900, 950, false, 651},
      {"small range above", 651, 300, 1000, 100, 120, false, 100},
      {"small range visible", 100, 300, 1000, 150, 200, false, 100},
      {"large range, end above the view", 500, 100, 1000, 0, 400, false, 301},
      {"large range, view inside it", 200, 100, 1000, 100, 400, false, 200},
      {"large range, view before it", 0, 100, 1000, 300, 600, false, 300},
      // Sums near the ends of the int range are formed wide; results stay
      // within -INT_MAX..INT_MAX, so callers may negate them.
      {"centre at the far end", 0, 100, INT_MAX, INT_MAX - 10, INT_MAX, true, INT_MAX - 55},
      {"centre before the start", 0, 100, 1000, INT_MIN, INT_MIN + 10, true, -INT_MAX},
      {"small range at the far end", 0, 100, INT_MAX, INT_MAX - 10, INT_MAX - 1, false,
       INT_MAX - 100},
      {"small range in a view at the far end", INT_MAX - 50, 100, INT_MAX, INT_MAX - 20,
       INT_MAX - 10, false, INT_MAX - 50},
      {"large range before the start", INT_MIN, 10, 100, INT_MIN, INT_MIN + 50, false,
       -INT_MAX},
      {"view past the far end", INT_MAX, 100, INT_MAX, 0, INT_MAX, false, INT_MAX - 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollTo(c.pos, c.view, c.content, c.r1, c.r2, c.center), c.expected) << c.name;
  }
}

TEST(RescaleScroll, KeepsTheScrolledFraction) {
  // Arguments are the old position, view and content, then the new view and content; the position
  // keeps its fraction of content minus view.
  EXPECT_EQ(RescaleScroll(350, 300, 1000, 600, 1000), 200);  // half of 700 -> half of 400
  EXPECT_EQ(RescaleScroll(350, 300, 1000, 300, 2000), 350);  // content alone changed
  EXPECT_EQ(RescaleScroll(350, 1000, 1000, 300, 1000), 0);   // nothing was scrollable
  EXPECT_EQ(RescaleScroll(700, 300, 1000, 600, 1000), 400);  // at the end stays at the end
  // Differences of sizes at the ends of the int range.
  EXPECT_EQ(RescaleScroll(10, 0, 100, INT_MIN, INT_MAX), 429496729);
  EXPECT_EQ(RescaleScroll(10, INT_MIN, INT_MAX, 5, 100), 0);
}

// ---------------------------------------------------------------------------
// Max and Exact frames

TEST_F(LayoutFramesTest, MaxHeightFrameScrollsToPingedRows) {
  UseWindow(800, 600);
  auto* content = new LayoutLeaf(200, 1000);
  // Half of the 600-high window caps the 1000-high content at 300.
  auto* max = new MaxHeightFrame(content, 0.5f);
  PingRecorder outer(max);
  Layout(&outer, 800, 600, 0, 20);
  EXPECT_EQ(max->GetHeight(), 300);
  EXPECT_EQ(max->GetWidth(), 200);

  // Rows 900..950 lie below the 0..299 view, so the scroll is 951 - 300 = 651.
  content->AddPing(new WexelFrame::AbsolutePing(content, 0, 900, 9, 950, false));
  window_.DispatchPings();
  EXPECT_EQ(max->GetMaxSizeFrame()->GetScrollY(), -651);
  EXPECT_EQ(content->GetY(), 20 - 651);  // moved at once
  // The viewport shows the frame's own rows; across it clips as the parent.
  EXPECT_EQ(content->GetClipY1(), 20);
  EXPECT_EQ(content->GetClipY2(), 20 + 299);
  EXPECT_EQ(content->GetClipX2(), kFar);
  // The request goes on with the rectangle where it is now.
  EXPECT_EQ(outer.last_ping, (std::vector<int>{0, 249, 9, 299}));

  // Rows 100..120 lie above the view at 651, so it moves up to start at 100, and the rectangle
  // passed on becomes 0..20.
  content->AddPing(new WexelFrame::AbsolutePing(content, 0, 100, 9, 120, false));
  window_.DispatchPings();
  EXPECT_EQ(max->GetMaxSizeFrame()->GetScrollY(), -100);
  EXPECT_EQ(content->GetY(), 20 - 100);
  EXPECT_EQ(outer.last_ping, (std::vector<int>{0, 0, 9, 20}));
  EXPECT_EQ(gPendingPings.size(), 0);
}

TEST_F(LayoutFramesTest, MaxFrameServesRelativeRequestsAtTheNextPlacing) {
  UseWindow(800, 600);
  auto* content = new LayoutLeaf(200, 1000);
  MaxHeightFrame max(content, 0.5f);
  max.ScrollToRelative(0.5f, 0.52f, true);
  Layout(&max, 800, 600);
  // Rows 500..520 centred in 300: (500 + 520 - 300) / 2
  EXPECT_EQ(max.GetMaxSizeFrame()->GetScrollY(), -360);
  EXPECT_EQ(content->GetY(), -360);

  // Served once only.
  max.ScrollToView(0, 10, false);
  Layout(&max, 800, 600);
  EXPECT_EQ(max.GetMaxSizeFrame()->GetScrollY(), 0);
}

TEST_F(LayoutFramesTest, MaxFrameKeepsTheScrolledFractionWhenTheViewGrows) {
  UseWindow(800, 600);
  auto* content = new LayoutLeaf(200, 1000);
  MaxSizeFrame max(content, kNoLimit, kUseRequest);
  Layout(&max, 800, 300);
  EXPECT_EQ(max.GetHeight(), 300);
  // Row 649 below the 0..299 view needs 650 - 300 = 350.
  max.ScrollToView(0, 649, 0, 649, false);
  EXPECT_EQ(max.GetScrollY(), -350);

  // The taller view keeps the fraction: 350 of 700 scrollable rows becomes 200 of 400.
  Layout(&max, 800, 600);
  EXPECT_EQ(max.GetHeight(), 600);
  EXPECT_EQ(max.GetScrollY(), -200);
  EXPECT_EQ(content->GetY(), -200);

  // Content that now fits needs no scrolling.
  content->SetFixedSize(200, 500);
  Layout(&max, 800, 600);
  EXPECT_EQ(max.GetHeight(), 500);
  EXPECT_EQ(max.GetScrollY(), 0);
}

TEST_F(LayoutFramesTest, MaxSizeFrameClipsBothWaysToItsOwnRectangle) {
  UseWindow(800, 600);
  auto* content = new LayoutLeaf(1000, 1000);
  MaxSizeFrame max(content, 0.25f, 0.5f);
  Layout(&max, 800, 600, 10, 20);
  EXPECT_EQ(max.GetWidth(), 200);
  EXPECT_EQ(max.GetHeight(), 300);
  // The clip is the frame's own inclusive rectangle both ways: 0.25 x 800 = 200 wide from x 10,
  // 0.5 x 600 = 300 high from y 20.
  EXPECT_EQ(content->GetClipX1(), 10);
  EXPECT_EQ(content->GetClipY1(), 20);
  EXPECT_EQ(content->GetClipX2(), 209);
  EXPECT_EQ(content->GetClipY2(), 319);

  // Point 950 needs 951 - 200 = 751 across and 951 - 300 = 651 down.
  max.ScrollToView(900, 900, 950, 950, false);
  EXPECT_EQ(max.GetScrollX(), -751);
  EXPECT_EQ(max.GetScrollY(), -651);
  EXPECT_EQ(content->GetX(), 10 - 751);
  EXPECT_TRUE(content->IsPointVisible(209, 319));
  EXPECT_FALSE(content->IsPointVisible(210, 319));
}

TEST_F(LayoutFramesTest, ExactWidthFrameIsExactlyItsRequest) {
  UseWindow(800, 600);
  for (int child_width : {40, 250}) {
    SCOPED_TRACE(child_width);
    auto* leaf = new LayoutLeaf(child_width, 30);
    ExactWidthFrame frame(leaf, kUseRequest);
    Layout(&frame, 100, 60, 5, 0);
    EXPECT_EQ(frame.GetWidth(), 100);
    EXPECT_EQ(frame.GetHeight(), 30);
    EXPECT_EQ(leaf->GetX(), 5);  // narrow or wide, at the left
    EXPECT_EQ(leaf->GetClipX2(), 5 + 99);

    // The two-coordinate form scrolls across: column 249 of the wide child needs 250 - 100 = 150,
    // while the narrow child already fits.
    frame.ScrollToView(child_width - 1, child_width - 1, false);
    EXPECT_EQ(leaf->GetX(), child_width > 100 ? 5 - (child_width - 100) : 5);
  }

  auto* leaf = new LayoutLeaf(40, 30);
  ExactHeightFrame fixed(leaf, 0.1f);
  Layout(&fixed, 100, 600);
  EXPECT_EQ(fixed.GetHeight(), 60);
  EXPECT_EQ(fixed.GetWidth(), 40);
}

}  // namespace
