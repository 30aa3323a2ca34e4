/*
 * Checks Format's handling of long texts, the fatal-error path and the logging sinks.
 * SetFatalErrorHandler installs what receives the message, and every fatal case ends with status
 * 255. Handler and logging state are process-wide, and once logging has started its sinks can no
 * longer change, so each such case runs in its own child through EXPECT_EXIT. HandlerToStderr
 * wraps what it receives in HANDLER<...>, so the matcher can tell the handler's output from the
 * default handler's.
 */
#include "Wexel/Base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void HandlerToStderr(const std::string& message) { fprintf(stderr, "HANDLER<%s>", message.c_str()); }

// A 5000-character result, and results of 1023 and 1024 characters, must come back whole and not
// cut short.
TEST(Format, LongTextsComeBackWhole) {
  std::string big(5000, 'x');
  EXPECT_EQ(big + "!", Format("%s!", big.c_str()));
  EXPECT_EQ("a 7 b", Format("a %d %s", 7, "b"));
  std::string edge(1023, 'y');
  EXPECT_EQ(edge, Format("%s", edge.c_str()));
  EXPECT_EQ(edge + "z", Format("%s%s", edge.c_str(), "z"));
}

// The handler gets the whole message, "Assertion failed on line #12 of file x.src:" then a blank
// line and "n > 0.", and the process still exits with 255 after the handler returns.
TEST(FatalPathDeathTest, AssertionTextAndStatus255) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        ReportAssertionFailure("x.src", 12, "n > 0");
      },
      testing::ExitedWithCode(255),
      "HANDLER<Assertion failed on line #12 of file x\\.src:\n\nn > 0\\.>");
}

TEST(FatalPathDeathTest, AssertMacroCarriesUnitAndLine) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        int n = 0;
        WX_ASSERT_AT("Wexel/Thing", 34, n > 0);
      },
      testing::ExitedWithCode(255), "line #34 of file Wexel/Thing:\n\nn > 0\\.");
}

// With true, the new handler is installed only while the default is still in place, so
// HANDLER<boom> stays; with false it replaces the one installed, so SECOND is written.
TEST(FatalPathDeathTest, OnlyIfDefaultKeepsAnInstalledHandler) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        SetFatalErrorHandler([](const std::string&) { fprintf(stderr, "SECOND"); }, true);
        RaiseFatalError("boom");
      },
      testing::ExitedWithCode(255), "HANDLER<boom>");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        SetFatalErrorHandler([](const std::string&) { fprintf(stderr, "SECOND"); }, false);
        RaiseFatalError("boom");
      },
      testing::ExitedWithCode(255), "SECOND");
}

// The default handler writes to standard output, which the death-test matcher does not read; dup2
// points it at standard error.
TEST(FatalPathDeathTest, DefaultHandlerWritesToStandardOutput) {
  EXPECT_EXIT(
      {
        dup2(2, 1);  // let the matcher see standard output
        RaiseFatalError("plain message");
      },
      testing::ExitedWithCode(255), "plain message\n");
}

// The handler raising a second failure must end with the nested message and status 255 rather than
// call the handler again without end.
TEST(FatalPathDeathTest, FailureInsideTheHandlerEndsAtOnce) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const std::string&) { RaiseFatalError("nested"); }, false);
        RaiseFatalError("outer");
      },
      testing::ExitedWithCode(255), "nested");
}

// After NoteProcessExiting, a failure raised from an atexit function must still reach the handler
// and end with 255 while exit is already running.
TEST(FatalPathDeathTest, FailureDuringExitDoesNotReenterExit) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        atexit([] {
          NoteProcessExiting();
          RaiseFatalError("during exit");
        });
        exit(0);
      },
      testing::ExitedWithCode(255), "HANDLER<during exit>");
}

// Logging state is process-wide and one-way, so each case runs in a child.
TEST(LogDeathTest, FirstLineAndCallbackWithEchoOff) {
  // The path is cut after its last slash or backslash, so "a/b\\c.src" shows as "c.src". A newline
  // is always appended, so "hello 5\n" ends in two. With echo off nothing reaches standard error
  // before LINES-OK. The late LogToCallback then fails the assertion gLoggingStarted == false.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        std::vector<std::string> lines;
        LogToCallback([&](const std::string& line) { lines.push_back(line); }, false);
        LogF(LogLocation{"a/b\\c.src", 7}, "hello %d\n", 5);
        LogF(LogLocation{"plain", 9}, "x");
        bool ok = lines.size() == 2 && lines[0] == "[c.src:7] hello 5\n\n" && lines[1] == "[plain:9] x\n";
        fprintf(stderr, ok ? "LINES-OK" : "LINES-BAD");
        LogToCallback(nullptr, true);  // too late: the sinks are fixed
      },
      testing::ExitedWithCode(255),
      "^LINES-OK.*Assertion failed on line #74 of file Wexel/Base:\n\ngLoggingStarted == false\\.");
}

// With the default sinks the start line appears once, ahead of the first logged line. "Wexel/Here"
// shows as "Here", and the trailing $ checks that nothing follows.
TEST(LogDeathTest, StartLineGoesToStderrOnlyOnce) {
  EXPECT_EXIT(
      {
        WX_LOG("Wexel/Here", "one");
        WX_LOG("Wexel/Here", "two");
        exit(0);
      },
      testing::ExitedWithCode(0), "^Program started at: [^\n]*\n\\[Here:[0-9]+\\] one\n\\[Here:[0-9]+\\] two\n$");
}

// The second call, also passing true, is ignored because a formatter is already set. The formatter
// receives the short file name "Sound". Traced: %3d of 2 gives "  2", %7.3f of 1.5 gives "
// 1.500", %10s gives five spaces then "Sound", and %4d of 40 gives "  40".
TEST(LogDeathTest, FormatterIsSwitchable) {
  EXPECT_EXIT(
      {
        SetLogFormatter([](const char* file, int line, const std::string& m) {
          return Format("[%3df %7.3fs %10s:%4d] %s\n", 2, 1.5, file, line, m.c_str());
        }, true);
        SetLogFormatter(DefaultLogFormatter, true);  // not default any more: ignored
        LogF(LogLocation{"Wexel/Sound", 40}, "hi");
        exit(0);
      },
      testing::ExitedWithCode(0), "\\[  2f   1\\.500s      Sound:  40\\] hi\n");
}

// A log file that cannot be opened ends the process as an assertion on gLogFile != 0, with status
// 255.
TEST(LogDeathTest, UnopenableLogFileIsAFatalAssertion) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(HandlerToStderr, false);
        LogToFile("/nonexistent-dir/log.txt", false);
        WX_LOG("Wexel/Here", "x");
      },
      testing::ExitedWithCode(255), "line #83 of file Wexel/Base:\n\ngLogFile != 0");
}

}  // namespace
