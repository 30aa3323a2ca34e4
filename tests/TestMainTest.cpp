// A crash in a test program names the test that was running and the
// signal, before the crash goes on as it would have.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Fault() {
  // Out of the compiler's sight: a write it knows to be null would become a
  // trap of its own.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

void Abort() { std::abort(); }

TEST(TestMainDeathTest, ACrashNamesTheRunningTest) {
  const std::string test =
      "in the test TestMainDeathTest\\.ACrashNamesTheRunningTest \\([^)]*TestMainTest\\.cpp:[0-9]+\\)";
  const struct {
    const char* signal;
    void (*crash)();
    std::string after;
  } cases[] = {
      {"SIGSEGV", Fault, ", at address 0x0+10\n"},
      {"SIGABRT", Abort, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    EXPECT_DEATH(c.crash(), std::string("\\*\\*\\* ") + c.signal + " " + test + c.after);
  }
}

}  // namespace
