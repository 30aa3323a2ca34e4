/*
 * Tests the startup hook registry, a multimap from priority to hook function. RunInitHooks calls
 * the hooks in ascending priority and, within one priority, in registration order, passing each
 * the argc and argv pointers so that a hook's changes reach the later hooks and the caller. The
 * fixture moves the global registry aside in SetUp and puts it back in TearDown, so the tests see
 * only their own hooks.
 */
#include "Orvane/base/startup_hooks.h"

#include "Orvane/base/args.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Without this fixture the hooks registered for the whole program would run as well.
class StartupHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetInitHooks();
    GetInitHooks().clear();
  }
  void TearDown() override { GetInitHooks() = saved_; }

 private:
  std::multimap<int, InitHookFunction> saved_;
};

TEST_F(StartupHooksTest, RunInAscendingPriorityThenRegistrationOrder) {
  std::string order;
  auto hook = [&order](const char* name) {
    return [&order, name](int*, char***) { order += name; };
  };
  // Expected order "ebadc": e at INT_MIN, b at -100, a then d at 0 in the order they were added,
  // and c at 5.
  InitHook(hook("a"), 0);
  InitHook(hook("b"), -100);
  InitHook(hook("c"), 5);
  InitHook(hook("d"), 0);
  // Written as -2147483647 - 1 so that the literal is INT_MIN as an int.
  InitHook(hook("e"), -2147483647 - 1);
  int argc = 1;
  char** argv = nullptr;
  RunInitHooks(&argc, &argv);
  EXPECT_EQ("ebadc", order);
}

TEST_F(StartupHooksTest, LaterHooksAndTheCallerSeeChangedArguments) {
  char a[] = "prog", b[] = "--flag", c[] = "file";
  char* vector[] = {a, b, c, nullptr};
  int seen = 0;
  // This hook drops argv[1] and decrements argc, which the hook at priority 1 and the caller then
  // see as 2.
  InitHook(
      [](int* argc, char*** argv) {
        (*argv)[1] = (*argv)[2];
        (*argv)[2] = nullptr;
        --*argc;
      },
      0);
  InitHook([&seen](int* argc, char***) { seen = *argc; }, 1);
  int argc = 3;
  char** argv = vector;
  RunInitHooks(&argc, &argv);
  EXPECT_EQ(2, seen);
  EXPECT_EQ(2, argc);
  EXPECT_STREQ("file", argv[1]);
}

TEST_F(StartupHooksTest, NoHooksLeaveTheArgumentsAlone) {
  int argc = 2;
  char** argv = nullptr;
  RunInitHooks(&argc, &argv);
  EXPECT_EQ(2, argc);
  EXPECT_EQ(nullptr, argv);
}

// Calling the empty function throws boost::bad_function_call out of RunInitHooks, so the hook at
// priority 2 never runs.
TEST_F(StartupHooksTest, AnEmptyHookThrowsAndStopsTheRun) {
  int ran = 0;
  InitHook([&ran](int*, char***) { ++ran; }, 0);
  InitHook(InitHookFunction(), 1);
  InitHook([&ran](int*, char***) { ++ran; }, 2);
  int argc = 1;
  char** argv = nullptr;
  EXPECT_THROW(RunInitHooks(&argc, &argv), boost::bad_function_call);
  EXPECT_EQ(1, ran);
}

// Uses no fixture, so it reads the registry as built for the program; target<> matches only
// because the flag parser is stored as a plain function pointer.
TEST(StartupHooks, TheFlagParserIsRegisteredAtPriorityZero) {
  auto range = GetInitHooks().equal_range(0);
  bool found = false;
  for (auto it = range.first; it != range.second; ++it) {
    auto* target = it->second.target<void (*)(int*, char***)>();
    found |= target && *target == &ParseArgsHook;
  }
  EXPECT_TRUE(found);
}

}  // namespace
