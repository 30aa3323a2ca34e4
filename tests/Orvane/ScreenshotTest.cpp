// A screenshot of a window with no area writes nothing (libpng would refuse
// it halfway through the file).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Orvane/screenshot.h"
#include "Wexel/System.h"
#include "Wexel/TempTree.h"
#include "Wexel/WexelWindow.h"

namespace {

TEST(Screenshot, WindowWithoutAreaGivesFalseAndNoFile) {
  TempTree tree;
  InitSystem();
  window()->CreateHeadlessForTesting(0, 0);
  ASSERT_EQ(window()->GetWidth(), 0);
  EXPECT_FALSE(ScreenshotTo(tree.Path("shot.png")));
  struct stat info;
  EXPECT_NE(stat(tree.Path("shot.png").c_str(), &info), 0);
  ShutDownSystem();
}

}  // namespace
