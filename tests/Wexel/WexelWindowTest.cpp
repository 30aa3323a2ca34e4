/*
 * Tests WexelWindow in two ways. Headless cases drive Think directly, using testing hooks that
 * fake an OS window's size, focus and minimized state. Display cases create a real window and
 * check it through the XDisplay helper and by reading GL state and pixels. The fixture installs a
 * stderr fatal handler, then brings the system up in SetUp and down in TearDown, so each test
 * starts from a fresh system. CountingFrame records thinks, renders and resizes so a test can see
 * what the window did to its frames.
 */
#include "Wexel/WexelWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "XDisplay.h"

namespace {

// Display tests are skipped, not failed, when DISPLAY is unset or empty; the headless tests need
// no server.
#define REQUIRE_DISPLAY() \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

// Wraps the message in FATAL< > markers on stderr so it stands out in the test output.
void FatalToStderr(const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); }

// Counts what the window's frame does to it, and paints a red square.
class CountingFrame : public WexelFrame {
 public:
  void Think(int) override { ++thinks; }
  // renders is mutable because Render is const. The red quad covers window pixels 10..30 on both
  // axes, which the pixel test samples at (20, 20) inside and (100, 100) outside.
  void Render() const override {
    ++renders;
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2i(10, 10);
    glVertex2i(30, 10);
    glVertex2i(30, 30);
    glVertex2i(10, 30);
    glEnd();
  }
  void OnWindowResize(int width, int height) override {
    resized_to = std::to_string(width) + "x" + std::to_string(height);
    // The base call is kept so the frame's own size still follows the window, which the drag test
    // checks.
    WexelFrame::OnWindowResize(width, height);
  }

  int thinks = 0;
  mutable int renders = 0;
  std::string resized_to;
};

class WexelWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The handler is set before InitSystem so a failure during start-up is reported the same way.
    SetFatalErrorHandler(FatalToStderr, false);
    InitSystem();
  }
  void TearDown() override { ShutDownSystem(); }

  WexelWindow& w() { return *window(); }

  // Adds a counting frame filling the window and returns it.
  CountingFrame* AddCountingFrame() {
    auto* frame = new CountingFrame;
    // The arguments are relative x, relative y, the two justifications and depth, all zero here.
    // The window's tree takes the frame, and tests never delete it themselves.
    w().AddFrame(frame, 0, 0, 0, 0, 0);
    return frame;
  }

  static std::string Title(const char* what) {
    // The pid makes each title unique, so XDisplay finds this process's window among others on the
    // same server.
    return std::string("window-test ") + what + " " + std::to_string(getpid());
  }
};

TEST_F(WexelWindowTest, AdjustSizeKeepsAreaWithinAspectAndMinimum) {
  struct Case {
    int width, height, expected_width, expected_height;
  };
  // The cases fit sizes to the default limits. Wide sizes end near width/height 1/0.225 ≈ 4.44
  // (754/170), and tall ones at height/width 2.5 (1225/490). Tiny ones rise to the 128x128
  // minimum, and sizes already in range are kept.
  const Case cases[] = {
      {1000, 100, 754, 170}, {100, 100, 128, 128},   {1920, 100, 1045, 235},
      {300, 2000, 490, 1225}, {640, 480, 640, 480},  {1024, 768, 1024, 768},
  };
  for (const Case& c : cases) {
    int width = c.width, height = c.height;
    w().AdjustSize(&width, &height);
    EXPECT_EQ(width, c.expected_width) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.expected_height) << c.width << "x" << c.height;
  }
  // No height at all still gives a usable size, never NaN.
  for (int height : {0, -7}) {
    int width = 500, h = height;
    w().AdjustSize(&width, &h);
    EXPECT_GE(width, 128);
    EXPECT_GE(h, 128);
    // The ratio stays within that same wide limit, plus a margin for rounding.
    EXPECT_LE(float(width) / float(h), 1 / 0.225f + 0.01f);
  }
}

TEST_F(WexelWindowTest, WithoutAnOsWindowThinkDoesNothing) {
  CountingFrame* frame = AddCountingFrame();
  // The whole system thinks, yet the frames see neither Think nor Render while no OS window
  // exists.
  system()->Think();
  EXPECT_FALSE(w().IsCreated());
  EXPECT_EQ(frame->thinks, 0);
  EXPECT_EQ(frame->renders, 0);
}

TEST_F(WexelWindowTest, DraggedSizeSnapsBackAndTellsTheTree) {
  CountingFrame* frame = AddCountingFrame();
  // A headless OS window gives the tree a real size without a display; one Think then thinks and
  // renders each frame once.
  w().CreateHeadlessForTesting(640, 480);
  w().Think(16);
  EXPECT_EQ(frame->thinks, 1);
  EXPECT_EQ(frame->renders, 1);
  EXPECT_EQ(frame->GetWidth(), 640);
  // Clip coordinates are inclusive: a width of 640 gives x2 = 639.
  EXPECT_EQ(frame->GetClipX2(), 639);

  // Fakes a drag to 100x100, in focus and not minimized. The next Think must snap the size up to
  // the 128 minimum, resize the frames and set the OS window to match.
  w().SetOsStateForTesting(100, 100, true, false);
  w().Think(16);
  EXPECT_EQ(w().GetWidth(), 128);
  EXPECT_EQ(w().GetHeight(), 128);
  EXPECT_EQ(frame->resized_to, "128x128");
  EXPECT_EQ(frame->GetHeight(), 128);
  int os_width, os_height;
  Os::GetWindowSize(w().GetOsData(), &os_width, &os_height);
  EXPECT_EQ(os_width, 128);  // the OS window was set to the snapped size
  EXPECT_EQ(os_height, 128);
}

TEST_F(WexelWindowTest, MinimizedWindowThinksButDrawsNothing) {
  CountingFrame* frame = AddCountingFrame();
  w().CreateHeadlessForTesting(640, 480);
  w().SetOsStateForTesting(640, 480, false, true);
  // Think reports 0 here, and the frame still thinks but is not rendered.
  EXPECT_EQ(w().Think(16), 0);
  EXPECT_TRUE(w().IsMinimized());
  EXPECT_FALSE(w().IsInFocus());
  EXPECT_EQ(frame->thinks, 1);
  EXPECT_EQ(frame->renders, 0);
}

TEST_F(WexelWindowTest, EngineWindowHasExactClientSizeTitleAndFixedSize) {
  REQUIRE_DISPLAY();
  // Both aspect limits set to 4:3 pin the fitted size to 1024x768 exactly. A non-resizable window
  // must show as fixed-size to the XDisplay helper.
  WindowSettings engine;
  engine.is_resizable = false;
  engine.min_aspect_ratio = 1024.0f / 768.0f;
  engine.min_inverse_aspect_ratio = 768.0f / 1024.0f;
  std::string title = Title("engine");
  w().SetTitle(title);
  ASSERT_TRUE(w().Create(1024, 768, false, engine));
  EXPECT_EQ(w().GetWidth(), 1024);
  EXPECT_EQ(w().GetHeight(), 768);

  XDisplay x;
  ASSERT_TRUE(x.ok());
  Window xw = x.AwaitTitle(title);
  int width = 0, height = 0;
  ASSERT_TRUE(x.ClientSize(xw, &width, &height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  EXPECT_TRUE(x.IsFixedSize(xw));

  // Equal arguments re-create nothing.
  OsWindowData* before = w().GetOsData();
  EXPECT_TRUE(w().Create(1024, 768, false, engine));
  EXPECT_EQ(w().GetOsData(), before);
}

TEST_F(WexelWindowTest, SizeIsFittedWithTheSettingsHeldBeforeTheCall) {
  REQUIRE_DISPLAY();
  WindowSettings wide;
  wide.min_aspect_ratio = 10;
  wide.min_inverse_aspect_ratio = 0.1f;
  wide.min_height = 100;
  w().SetTitle(Title("wide"));
  // The first Create fits 1000x100 with the settings in force before the call, the defaults,
  // giving 754x170 as in the AdjustSize table. The second finds wide already held and keeps
  // 1000x100, whose ratio of 10 meets wide's limit.
  ASSERT_TRUE(w().Create(1000, 100, false, wide));
  EXPECT_EQ(w().GetWidth(), 754);
  EXPECT_EQ(w().GetHeight(), 170);
  ASSERT_TRUE(w().Create(1000, 100, false, wide));
  EXPECT_EQ(w().GetWidth(), 1000);
  EXPECT_EQ(w().GetHeight(), 100);
}

TEST_F(WexelWindowTest, FrameRenderedByThinkReachesTheBuffer) {
  REQUIRE_DISPLAY();
  AddCountingFrame();
  w().SetTitle(Title("pixels"));
  ASSERT_TRUE(w().Create(320, 240, false, WindowSettings()));
  system()->Think();
  // The back buffer keeps the frame after the swap on Mesa's software
  // rasterisers, and unlike the front one no other window can cover it.
  unsigned char inside[4] = {}, outside[4] = {};
  glReadBuffer(GL_BACK);
  // glReadPixels counts rows from the bottom, so window row y is read at 240 - 1 - y.
  glReadPixels(20, 240 - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(100, 240 - 1 - 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  // Inside the quad the pixel is full red with no green; outside it has no red.
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(outside[0], 0);
}

// A new context is readied for text by one draw; the state that draw used
// goes back to what the window set, so scripts start from it.
TEST_F(WexelWindowTest, ANewContextStartsFromTheWindowsInitialState) {
  REQUIRE_DISPLAY();
  w().SetTitle(Title("initial state"));
  ASSERT_TRUE(w().Create(320, 240, false, WindowSettings()));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint value = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  for (GLenum matrix : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, GL_TEXTURE_MATRIX}) {
    GLfloat m[16];
    glGetFloatv(matrix, m);
    // In a column-major 4x4 matrix the diagonal sits at indices 0, 5, 10 and 15, exactly those
    // with i % 5 == 0, so this checks for the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << matrix << " " << i;
  }
  for (GLenum stack : {GL_PROJECTION_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH,
                       GL_CLIENT_ATTRIB_STACK_DEPTH}) {
    glGetIntegerv(stack, &value);
    // A depth of 1 on the matrix stacks means nothing is left pushed; the client attribute stack
    // starts empty at 0.
    EXPECT_EQ(value, stack == GL_CLIENT_ATTRIB_STACK_DEPTH ? 0 : 1) << stack;
  }
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // Nothing of that draw shows in the first frame.
  system()->Think();
  // Pre-filled with ones so a read that writes nothing cannot pass; the row 240 - 1 is the
  // top-left corner.
  unsigned char corner[4] = {1, 1, 1, 1};
  glReadBuffer(GL_BACK);
  glReadPixels(0, 240 - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

TEST_F(WexelWindowTest, ClosingTheWindowLeavesTheFrameTree) {
  REQUIRE_DISPLAY();
  CountingFrame* frame = AddCountingFrame();
  // A second top-level frame at relative 0.5 and depth 1, whose placement must outlive the close.
  ListId id = w().AddFrame(new CountingFrame, 0.5f, 0.5f, 0.5f, 0.5f, 1);
  std::string title = Title("close");
  w().SetTitle(title);
  ASSERT_TRUE(w().Create(320, 240, false, WindowSettings()));
  system()->Think();
  XDisplay x;
  ASSERT_TRUE(x.ok());
  Window xw = x.AwaitTitle(title);
  x.SendDeleteWindow(xw);
  // The message arrives with some frame's pump, however long the server
  // takes; a close that never comes is left to the test runner's timeout.
  while (w().IsCreated()) {
    system()->Think();
    // The pause keeps the loop from spinning while the server delivers the close.
    usleep(2000);
  }
  int thinks = frame->thinks;
  system()->Think();
  EXPECT_EQ(frame->thinks, thinks);  // nothing runs without a window
  // Closing removes the OS window but keeps the frames, their position and their depth in the
  // tree.
  EXPECT_NE(w().GetFrame(id), nullptr);
  EXPECT_FLOAT_EQ(w().GetFrameRelX(id), 0.5f);
  EXPECT_EQ(w().GetFrameDepth(id), 1);
}

TEST_F(WexelWindowTest, FullScreenAtAnUnofferedSizeIsRefused) {
  REQUIRE_DISPLAY();
  w().SetTitle(Title("full"));
  // 1000x700 is not offered for full screen, so Create fails, and with no window before, none
  // exists after.
  EXPECT_FALSE(w().Create(1000, 700, true, WindowSettings()));
  EXPECT_FALSE(w().IsCreated());
  // With a window open, the failed switch brings the old window back.
  ASSERT_TRUE(w().Create(640, 480, false, WindowSettings()));
  EXPECT_FALSE(w().Create(1000, 700, true, WindowSettings()));
  EXPECT_TRUE(w().IsCreated());
  EXPECT_FALSE(w().IsFullScreen());
  EXPECT_EQ(w().GetWidth(), 640);
}

TEST_F(WexelWindowTest, TopLevelFramesForwardToTheRootTableau) {
  // The getters below show the argument order: relative x, relative y, horizontal and vertical
  // justification, then depth.
  ListId a = w().AddFrame(new CountingFrame, 0.25f, 0.75f, 0, 1, 3);
  EXPECT_FLOAT_EQ(w().GetFrameRelX(a), 0.25f);
  EXPECT_FLOAT_EQ(w().GetFrameRelY(a), 0.75f);
  EXPECT_FLOAT_EQ(w().GetFrameVertJustify(a), 1);
  w().MoveFrame(a, 0.5f, 0.5f, 7);
  w().SetFrameJustify(a, 0.5f, 0.5f);
  EXPECT_EQ(w().GetFrameDepth(a), 7);
  EXPECT_FLOAT_EQ(w().GetFrameHorzJustify(a), 0.5f);
  // RemoveFrameNoDelete returns the frame detached from the window, so the test owns and deletes
  // it.
  WexelFrame* taken = w().RemoveFrameNoDelete(a);
  EXPECT_EQ(taken->GetWindow(), nullptr);
  delete taken;
  w().AddFrame(new CountingFrame, 0, 0, 0, 0, 0);
  w().ClearFrames();
}

TEST_F(WexelWindowTest, TopLevelFramesAreWalkedInTheOrderAdded) {
  // An empty tree has begin equal to end.
  EXPECT_FALSE(w().FramesBegin() != w().FramesEnd());
  auto* first = new CountingFrame;
  auto* second = new CountingFrame;
  auto* third = new CountingFrame;
  w().AddFrame(first, 0, 0, 0, 0, 9);  // depth decides drawing, not this order
  ListId gone = w().AddFrame(second, 0, 0, 0, 0, 1);
  w().AddFrame(third, 0, 0, 0, 0, 5);
  w().RemoveFrame(gone);
  std::vector<WexelFrame*> walked;
  // The walk follows the order of adding, with the removed frame gone, whatever the depths.
  for (auto it = w().FramesBegin(); it != w().FramesEnd(); ++it) walked.push_back(*it);
  EXPECT_EQ(walked, (std::vector<WexelFrame*>{first, third}));
}

TEST_F(WexelWindowTest, DebugTreeStringShowsTheWholeTreeIndented) {
  w().CreateHeadlessForTesting(640, 480);
  // SingleParentFrame holds one child, giving the tree a second level below the top-level frames.
  auto* holder = new SingleParentFrame(new CountingFrame);
  w().AddFrame(holder, 0, 0, 0, 0, 0);
  w().AddFrame(new CountingFrame, 0, 0, 0, 0, 0);
  w().Think(0);  // lays the tree out
  const WexelFrame* leaf = holder->GetChild();
  // Each level adds a prefix: '+' marks a child and '|' each level above it, and the root
  // TableauFrame spans 0..639 by 0..479. List ids count from 1 in the order of adding, so
  // GetFrame(2) is the second frame added.
  EXPECT_EQ(w().GetDebugTreeString(),
            Format("TableauFrame: (0, 0) - (639, 479)\n"
                   "+SingleParentFrame: (0, 0) - (%d, %d)\n"
                   "|+WexelFrame: (0, 0) - (%d, %d)\n"
                   "+WexelFrame: (0, 0) - (%d, %d)\n",
                   holder->GetWidth() - 1, holder->GetHeight() - 1, leaf->GetWidth() - 1,
                   leaf->GetHeight() - 1, w().GetFrame(2)->GetWidth() - 1,
                   w().GetFrame(2)->GetHeight() - 1));
}

}  // namespace
