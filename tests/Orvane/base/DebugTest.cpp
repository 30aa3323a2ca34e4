/*
 * Tests the debug helpers: the global crash-callback list, the capped log history, nested stack
 * entries and the messages of failed checks. The list and the history are process-wide, so each
 * test that adds to them removes or clears what it added. Tests that expect the process to die run
 * in a fresh process.
 */
#include "Orvane/base/debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

// This unit name appears in "Error at Test/debug" when a CHECK here fails.
#define ORVANE_UNIT "Test/debug"

namespace {

// Fresh processes for the failure road: nothing another test set up (flags,
// log sinks) may change what a failure does.
class DebugDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the death test as a new run of the binary, so it does not fork a
  // copy of this process's state.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::vector<std::string> gCalls;
void F() { gCalls.push_back("f"); }
void G() { gCalls.push_back("g"); }
void H() { gCalls.push_back("h"); }
void RemovesItselfAndH();
// Called during the walk, it removes itself and H.
void RemovesItselfAndH() {
  gCalls.push_back("r");
  RemoveCrashCallback(RemovesItselfAndH);
  RemoveCrashCallback(H);
}

TEST(CrashCallbacks, RunNewestFirstAndRemoveTheEarliestRegistration) {
  gCalls.clear();
  AddCrashCallback(F);
  AddCrashCallback(G);
  AddCrashCallback(H);
  AddCrashCallback(F);
  // Runs go newest first, and removal takes the earliest F, so the remaining order is F, H, G.
  RemoveCrashCallback(F);  // the first F goes, the last one stays
  RunCrashCallbacks();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"f", "h", "g"}));
  RemoveCrashCallback(F);
  RemoveCrashCallback(G);
  RemoveCrashCallback(H);
}

TEST(CrashCallbacks, CallbackThatShrinksTheListEndsTheWalkSafely) {
  gCalls.clear();
  AddCrashCallback(F);
  AddCrashCallback(G);
  AddCrashCallback(H);
  AddCrashCallback(RemovesItselfAndH);
  // The walk starts from the newest entry. Once "r" has removed itself and H, it goes on with G
  // and then F.
  RunCrashCallbacks();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"r", "g", "f"}));
  RemoveCrashCallback(F);
  RemoveCrashCallback(G);
}

TEST(LogHistory, KeepsTheNewestTenThousandLines) {
  std::deque<std::string>& history = GetLogHistory();
  history.clear();
  // The history holds 10000 lines, and each line added after that drops the oldest.
  for (int i = 1; i <= 10000; ++i) AddLogHistoryLine("line " + std::to_string(i) + "\n");
  ASSERT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "line 1\n");
  AddLogHistoryLine("line 10001\n");
  ASSERT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "line 2\n");
  EXPECT_EQ(history.back(), "line 10001\n");
  history.clear();
}

TEST(StackPrinter, NestedEntriesComeAndGo) {
  {
    StackString a("A");
    { StackString b("B"); }
    StackString c("C");
  }
  // Out-of-order destruction is a failure; in order it is silent.
  SUCCEED();
}

TEST_F(DebugDeathTest, FailedCheckNamesUnitLineAndCondition) {
  EXPECT_EXIT(
      {
        int n = 0;
        CHECK(n > 0);
      },
      testing::ExitedWithCode(1), "Error at Test/debug:[0-9]+ - n > 0\n.*End of stack");
}

TEST_F(DebugDeathTest, RemovingAnUnknownCallbackFails) {
  // An empty list fails the size check. A list that lacks F fails the count check.
  EXPECT_EXIT(RemoveCrashCallback(F), testing::ExitedWithCode(1),
              R"(Error at Orvane/debug:[0-9]+ - cfc.size\(\))");
  EXPECT_EXIT(
      {
        AddCrashCallback(G);
        RemoveCrashCallback(F);
      },
      testing::ExitedWithCode(1),
      R"(Error at Orvane/debug:[0-9]+ - count\(cfc.begin\(\), cfc.end\(\), fct\) >= 1)");
}

TEST_F(DebugDeathTest, EmptyStackPrintsOnlyItsEnd) {
  // Exiting with code 4 shows that PrintDebugStack returns, and the expected output shows it
  // printed only the end marker.
  EXPECT_EXIT(
      {
        DisableNativeStackDump();
        PrintDebugStack();
        fprintf(stderr, "DONE");
        exit(4);
      },
      testing::ExitedWithCode(4), "\\[debug:[0-9]+\\] End of stack\n\nDONE$");
}

}  // namespace
