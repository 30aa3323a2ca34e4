// The main of every test program: GoogleTest's, plus a line on standard
// error when the program crashes (a fault, an abort) that names the test
// that ran, or where between tests it was, so that a crash shows more than
// the signal that ended it. The crash then goes on as it would have: to the
// handler there before (a sanitizer's, the engine's), else to the default
// action after a native stack trace.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

struct sigaction gBefore[NSIG];

// What the program does, in words, ready for a crash on any thread: the
// listener writes the buffer that is not read.
char gDoing[2][1024] = {"before the first test", ""};
std::atomic<int> gShown{0};

void SetDoing(const std::string& text) {
  const int next = 1 - gShown.load();
  snprintf(gDoing[next], sizeof gDoing[next], "%s", text.c_str());
  gShown.store(next);
}

std::string NameOf(const testing::TestInfo& test) {
  return std::string(test.test_suite_name()) + "." + test.name();
}

class CrashNotes : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    SetDoing("in the test " + NameOf(test) + " (" + test.file() + ":" +
             std::to_string(test.line()) + ")");
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    last_ = NameOf(test);
    SetDoing("after the test " + last_ + ", before the next");
  }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    SetDoing("as the program ends, after its last test" + (last_.empty() ? "" : ", " + last_));
  }

  std::string last_;
};

// write(2) alone: nothing here may allocate or lock.
void Write(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void WriteHex(uintptr_t value) {
  char digits[2 + 2 * sizeof value + 1] = "0x";
  for (size_t i = 0; i < 2 * sizeof value; ++i) {
    digits[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xf];
  }
  digits[sizeof digits - 1] = 0;
  Write(digits);
}

void OnCrash(int sig, siginfo_t* info, void*) {
  const char* abbreviation = sigabbrev_np(sig);
  Write("\n*** SIG");
  Write(abbreviation ? abbreviation : "?");
  Write(" ");
  Write(gDoing[gShown.load()]);
  // Sent (kill, raise, abort) or raised by the processor at an address.
  const bool sent = info->si_code <= 0;
  if (!sent && sig != SIGABRT) {
    Write(", at address ");
    WriteHex(reinterpret_cast<uintptr_t>(info->si_addr));
  }
  Write("\n");
  const struct sigaction& before = gBefore[sig];
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
    void* frames[kMaxFrames];
    backtrace_symbols_fd(frames, backtrace(frames, kMaxFrames), STDERR_FILENO);
  }
  // The same signal once more, to what handled it before: a fault comes
  // again as the instruction runs again; a sent one is sent again, and
  // arrives once this handler is left.
  sigaction(sig, &before, nullptr);
  if (sent) raise(sig);
}

void NoteCrashes() {
  // Room to report a stack overflow, unless a handler before ours made some.
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    alignas(16) static char alt_stack[kAltStackSize];
    stack_t alt = {};
    alt.ss_sp = alt_stack;
    alt.ss_size = sizeof alt_stack;
    sigaltstack(&alt, nullptr);
  }
  // The first backtrace loads the unwinder: never inside the handler.
  void* warm[4];
  backtrace(warm, 4);
  struct sigaction action = {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kCrashSignals) sigaction(sig, &action, &gBefore[sig]);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CrashNotes);
  NoteCrashes();
  return RUN_ALL_TESTS();
}
