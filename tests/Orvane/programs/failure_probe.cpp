// Fails on request, so tests can watch the whole failure road of a process:
//   failure_probe [--flags] <mode> [arguments]
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/base/startup_hooks.h"
#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"

// Last: Xlib's macros would rename what the engine's headers declare.
#include <GL/glx.h>

#define ORVANE_UNIT "Probe/failure_probe"

namespace {

void RecordLine(const std::string& line) {
  WriteDebuggerOutput(line);
  AddLogHistoryLine(line);
}

struct FailingPrinter : StackPrinter {
  void Print() const override { CHECK(!"printing fails"); }
};

// Starts a second failure on another thread while the first is handled.
struct ThreadStartingPrinter : StackPrinter {
  void Print() const override {
    static std::atomic<bool> started{false};
    std::thread([] {
      started = true;
      CHECK(!"other thread fails");
    }).detach();
    while (!started) std::this_thread::yield();
    WX_LOG(ORVANE_UNIT, "  printer with a failing thread");
  }
};

// Kept out of line so a symbolised trace has a frame of this file to show.
__attribute__((noinline)) void ProbeFailingFunction(int depth) {
  StackString here("probe " + std::to_string(depth));
  CHECK(depth < 0);
}

// The fault must reach the crash handler, also in the sanitizer build.
__attribute__((noinline, no_sanitize("null"))) void ProbeFaultingFunction(volatile int* target) {
  *target = 7;
}

// A fault in a library's code that is not the OpenGL driver's. Not null,
// which the sanitizer build would report before the call.
__attribute__((noinline)) size_t FaultInALibrary() {
  const char* volatile nowhere = reinterpret_cast<const char*>(8);
  return strlen(nowhere);
}

// A fault in the code of the OpenGL driver's libraries: GLX asked about no
// display.
__attribute__((noinline)) void FaultInTheOpenGlDriver() {
  Display* volatile nowhere = nullptr;
  int count = 0;
  glXGetFBConfigs(nowhere, 0, &count);
}

// Another thread stays in the middle of a line on standard error (holding
// its stream's lock) while this one faults. A crash handler that waits for
// that lock never ends: the other thread sees this one wait on a lock in the
// handler, says so, and ends the process with status 4.
void FaultWhileAnotherThreadHoldsStandardError() {
  static std::atomic<bool> held{false}, faulting{false};
  const std::string faulter = "/proc/self/task/" + std::to_string(gettid()) + "/syscall";
  std::thread([faulter] {
    flockfile(stderr);
    held = true;
    while (!faulting) std::this_thread::yield();
    const std::string futex = std::to_string(SYS_futex) + " ";
    for (;;) {
      std::ifstream in(faulter);
      std::string call;
      if (!std::getline(in, call)) {
        static const char kBlind[] = "cannot see the faulting thread's system call\n";
        if (write(STDERR_FILENO, kBlind, sizeof kBlind - 1) < 0) _exit(5);
        _exit(5);
      }
      if (call.compare(0, futex.size(), futex) == 0) {
        static const char kStuck[] = "the crash handler waits for a lock\n";
        if (write(STDERR_FILENO, kStuck, sizeof kStuck - 1) < 0) _exit(4);
        _exit(4);
      }
      std::this_thread::yield();
    }
  }).detach();
  while (!held) std::this_thread::yield();
  faulting = true;
  ProbeFaultingFunction(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  LogToCallback(RecordLine, false);
  RunInitHooks(&argc, &argv);
  if (argc < 2) return 2;
  std::string mode = argv[1];

  if (mode == "check") {
    StackString outer("outer");
    ProbeFailingFunction(3);
  } else if (mode == "segv") {
    ProbeFaultingFunction(nullptr);
  } else if (mode == "segv-after-display-loss" || mode == "segv-after-display-loss-stderr-held") {
    // Ends the X server that GAME_X_SERVER names, and faults once the
    // watched connection has seen it go.
    const char* server = getenv("GAME_X_SERVER");
    if (!server) return 2;
    Os::WatchDisplayConnection();
    kill(atoi(server), SIGKILL);
    while (!Os::IsDisplayGone()) usleep(1000);
    if (mode == "segv-after-display-loss-stderr-held") FaultWhileAnotherThreadHoldsStandardError();
    ProbeFaultingFunction(nullptr);
  } else if (mode == "segv-in-library") {
    FaultInALibrary();
  } else if (mode == "segv-in-driver") {
    FaultInTheOpenGlDriver();
  } else if (mode == "segv-in-driver-thread") {
    std::thread(FaultInTheOpenGlDriver).join();
  } else if (mode == "fail-in-handler") {
    FailingPrinter printer;
    CHECK(argc < 0);
  } else if (mode == "two-threads") {
    ThreadStartingPrinter printer;
    CHECK(argc < 0);
  } else if (mode == "out-of-order") {
    StackString* a = new StackString("A");
    new StackString("B");
    delete a;
  } else if (mode == "no-native-trace") {
    DisableNativeStackDump();
    CHECK(argc < 0);
  } else if (mode == "lines") {
    int count = argc > 2 ? atoi(argv[2]) : 0;
    for (int i = 1; i <= count; ++i) WX_LOG(ORVANE_UNIT, "line %d\n", i);
    CHECK(argc < 0);
  } else if (mode == "empty-trace") {
    LogStackTrace({}, true);
    WX_LOG(ORVANE_UNIT, "trace done\n");
    return 0;
  } else if (mode == "spawn-quote") {
    SpawnProcess("data/reporter", {"fine", "not \"fine\""});
    WX_LOG(ORVANE_UNIT, "spawned\n");
    return 0;
  }
  return 3;
}
