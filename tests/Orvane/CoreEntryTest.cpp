// The hooks the engine puts into the library: the log sink and the
// fatal-error handler.
#include <gtest/gtest.h>

#include "Orvane/base/debug.h"
#include "Orvane/core.h"
#include "Wexel/Base.h"

namespace {

TEST(CoreEntry, LogSinkKeepsEachLineInTheHistory) {
  RecordLogLine("[core:1] first\n");
  RecordLogLine("[core:2] second\n");
  const std::deque<std::string>& history = GetLogHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], "[core:1] first\n");
  EXPECT_EQ(history.back(), "[core:2] second\n");
}

// The handler is set inside the child process, so only the death-test process reaches the engine's
// check; the expected output shows the library's file, line and condition first, then the engine's
// own failure line, and status 1.
TEST(CoreEntryDeathTest, LibraryAssertionEndsThroughTheEngineCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fail_in_library = [] {
    SetFatalErrorHandler(OnFatalError, false);
    WX_ASSERT_AT("Wexel/Probe", 12, 1 + 1 == 3);
  };
  EXPECT_EXIT(fail_in_library(), testing::ExitedWithCode(1),
              "FATAL EXPLOSION OF FAILURE: Assertion failed on line #12 of file Wexel/Probe:\n\n"
              "1 \\+ 1 == 3\\.\n.*Error at Orvane/core:[0-9]+ - 0\n");
}

}  // namespace
