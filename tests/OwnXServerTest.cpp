// A test's own X server takes its own programs only: one started for a
// server that has ended, whose display number another test's server took
// since, is refused there instead of running on that other screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "OwnXServer.h"

namespace {

bool Connects() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

TEST(OwnXServer, TakesOnlyTheProgramsStartedForIt) {
  OwnXServer mine;
  OwnXServer other;
  ASSERT_FALSE(mine.display().empty()) << "no Xvfb";
  ASSERT_FALSE(other.display().empty()) << "no Xvfb";
  {
    OnOwnDisplay on(mine);
    EXPECT_TRUE(Connects()) << "a program started for the server is refused by it";
  }
  // Started for mine, it meets the other server at mine's number.
  OnOwnDisplay on(mine);
  setenv("DISPLAY", other.display().c_str(), 1);
  EXPECT_FALSE(Connects()) << "another test's server takes a program not started for it";
}

}  // namespace
