/*
 * Drives Os window creation against a live X server: each test creates a window whose title is
 * made unique by the process id, then an XDisplay connection finds it by title and checks what X
 * reports, namely client size, fixed-size hints, icon and title changes, alongside the state of
 * the current GL context. Tests that need X skip when DISPLAY is unset or empty; the focus test
 * uses headless window data and the death test needs no display.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Wexel/Base.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/Os.h"
#include "XDisplay.h"

namespace {

// A macro rather than a function because GTEST_SKIP must return from the test body that uses it.
#define REQUIRE_DISPLAY()                                          \
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display"

// The pid keeps titles apart when several test runs share one display.
std::string UniqueTitle(const char* what) {
  return std::string("os-test ") + what + " " + std::to_string(getpid());
}

TEST(OsWindow, WindowedClientAreaTitleAndFixedSize) {
  REQUIRE_DISPLAY();
  std::string title = UniqueTitle("windowed");
  OsWindowData* data = Os::CreateWindow(title, -1, -1, 1024, 768, false, 0, nullptr, false);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Os::HasGlContext(data));
  EXPECT_FALSE(data->is_full_screen_mode_set);
  Os::PumpMessages();

  XDisplay x;
  ASSERT_TRUE(x.ok());
  // Waits for a window with exactly this title, so sizes and hints are read from X rather than
  // from Os's own record.
  Window w = x.AwaitTitle(title);
  int width = 0, height = 0;
  ASSERT_TRUE(x.ClientSize(w, &width, &height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  EXPECT_TRUE(x.IsFixedSize(w));
  int rw, rh;
  Os::GetWindowSize(data, &rw, &rh);
  EXPECT_EQ(rw, 1024);
  EXPECT_EQ(rh, 768);

  // The context is current and has the pixel format asked for.
  GLint depth = 0, alpha = -1, doublebuffer = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  glGetIntegerv(GL_DOUBLEBUFFER, &doublebuffer);
  EXPECT_GE(depth, 16);
  EXPECT_EQ(alpha, 0);
  EXPECT_TRUE(doublebuffer);

  Os::SetTitle(data, title + " renamed");
  // The renamed title must belong to the same X window.
  EXPECT_EQ(x.AwaitTitle(title + " renamed"), w);
  Os::DestroyWindow(data);
  // Destruction counts as done only once the title has left the display.
  x.AwaitNoTitle(title + " renamed");
}

TEST(OsWindow, ResizableWindowIsNotFixed) {
  REQUIRE_DISPLAY();
  std::string title = UniqueTitle("resizable");
  // Stencil 8 and resizable true: the context must have at least 8 stencil bits and the window
  // must carry no fixed-size hints.
  OsWindowData* data = Os::CreateWindow(title, 10, 20, 300, 200, false, 8, nullptr, true);
  ASSERT_NE(data, nullptr);
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(stencil, 8);
  XDisplay x;
  Window w = x.AwaitTitle(title);
  EXPECT_FALSE(x.IsFixedSize(w));
  // The resize must show in Os's own size query after pumping messages.
  Os::SetWindowSize(data, 400, 250);
  Os::PumpMessages();
  int width = 0, height = 0;
  Os::GetWindowSize(data, &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 250);
  Os::DestroyWindow(data);
}

// Starting video swaps in an empty X compose table for the while; the
// environment that scripts and child processes see stays as it was.
TEST(OsWindow, StartingVideoLeavesTheComposeVariableAsFound) {
  REQUIRE_DISPLAY();
  // With the variable unset beforehand, any value left behind by window creation would show.
  unsetenv("XCOMPOSEFILE");
  OsWindowData* data = Os::CreateWindow(UniqueTitle("compose"), -1, -1, 64, 64, false, 0, nullptr, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(getenv("XCOMPOSEFILE"), nullptr);
  Os::DestroyWindow(data);
}

TEST(OsWindow, IconIsScaledToThirtyTwoWithAllOrNothingAlpha) {
  REQUIRE_DISPLAY();
  // 2x2: opaque red top left, half-transparent green top right, clear below.
  const unsigned char pixels[] = {255, 0, 0, 255, 0, 255, 0, 128,  //
                                  0, 0, 255, 0,   9, 9, 9, 0};
  Image picture(pixels, 2, 2, 32);
  std::string title = UniqueTitle("icon");
  OsWindowData* data = Os::CreateWindow(title, -1, -1, 64, 64, false, 0, &picture, false);
  ASSERT_NE(data, nullptr);
  XDisplay x;
  Window w = x.AwaitTitle(title);
  std::vector<unsigned long> icon = x.Icon(w);
  // The icon property holds width, height, then 32x32 pixels: 2 + 1024 values.
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  // Each pixel sits in an unsigned long; only its low 32 bits carry ARGB.
  auto at = [&](int px, int py) { return icon[2 + py * 32 + px] & 0xFFFFFFFFu; };
  EXPECT_EQ(at(0, 0), 0xFFFF0000u);
  // The green pixel had alpha 128 yet comes back fully opaque, while both clear pixels come back
  // as 0, their colour dropped, as the 9,9,9 one shows.
  EXPECT_EQ(at(31, 0), 0xFF00FF00u);
  EXPECT_EQ(at(0, 31), 0u);
  EXPECT_EQ(at(31, 31), 0u);

  // No icon takes the old one away.
  Os::SetIcon(data, nullptr);
  EXPECT_TRUE(x.Icon(w).empty());
  Os::SetIcon(data, &picture);
  EXPECT_EQ(x.Icon(w).size(), 2u + 32 * 32);
  Os::DestroyWindow(data);
}

TEST(OsWindow, FullScreenNeedsAnExactMode) {
  REQUIRE_DISPLAY();
  // 1000x700 is not an available full-screen mode, so no window is created and null comes back.
  EXPECT_EQ(Os::CreateWindow(UniqueTitle("odd"), -1, -1, 1000, 700, true, 0, nullptr, false),
            nullptr);
}

TEST(OsDisplay, ModesHoldTheScreenSizeOnceAndSorted) {
  REQUIRE_DISPLAY();
  std::vector<DisplayMode> modes = Os::GetFullScreenModes();
  // 1280x1024 must be among the modes, and adjacent_find on the sorted list shows no mode repeats.
  EXPECT_NE(std::find(modes.begin(), modes.end(), DisplayMode(1280, 1024)), modes.end());
  EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end()));
  EXPECT_EQ(std::adjacent_find(modes.begin(), modes.end()), modes.end());
  EXPECT_GE(Os::GetRefreshRate(), 0);
}

TEST(OsWindow, FocusChangeIsReportedOnce) {
  // Headless data starts in focus with no change pending.
  OsWindowData* data = Os::CreateHeadlessWindowData(64, 48);
  bool in_focus = false, changed = true;
  Os::GetFocusState(data, &in_focus, &changed);
  EXPECT_TRUE(in_focus);
  EXPECT_FALSE(changed);
  // Losing focus is reported as a change by the next query only; the query after it sees no
  // change.
  Os::SetHeadlessWindowState(data, 64, 48, false, false);
  Os::GetFocusState(data, &in_focus, &changed);
  EXPECT_FALSE(in_focus);
  EXPECT_TRUE(changed);
  Os::GetFocusState(data, &in_focus, &changed);
  EXPECT_FALSE(changed);
  Os::DestroyWindow(data);
}

TEST(OsWindowDeathTest, HandleWithoutWindowAsserts) {
  // With no window created, asking for the handle trips an assertion that ends the process through
  // the fatal handler.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s", m.c_str()); },
                             false);
        Os::GetWindowHandle();
      },
      testing::ExitedWithCode(255),
      "Assertion failed on line #122 of file Wexel/OsWin32:\n\ngWindowMap.size\\(\\)");
}

}  // namespace
