#include "Orvane/base/debug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "Orvane/base/debug_911_on.h"
#include "Orvane/base/os.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/debug"

namespace {


// The thread that is handling a failure; empty while none is.
std::atomic<std::thread::id> gFailingThread{std::thread::id()};
std::atomic<bool> gNativeTrace{true};

// An entry is null while its destructor has begun but it is still on the
// stack: it cannot be asked to print any more.
std::vector<StackPrinter*>& DebugStack() {
  static std::vector<StackPrinter*> dbgstack;
  return dbgstack;
}

std::vector<CrashCallback>& CrashCallbacks() {
  static std::vector<CrashCallback> cfc;
  return cfc;
}

bool gLogHistoryGone = false;

struct LogHistory {
  std::deque<std::string> lines;
  ~LogHistory() { gLogHistoryGone = true; }
};

// A failure on another thread ends the whole process soon; this thread only
// has to keep out of its way.
[[noreturn]] void WaitForProcessEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool AnotherThreadIsFailing() {
  std::thread::id failing = gFailingThread.load();
  return failing != std::thread::id() && failing != std::this_thread::get_id();
}

}  // namespace

void FailCheck(const char* file, int line, const char* condition) {
  if (AnotherThreadIsFailing()) WaitForProcessEnd();
  LogF(LogLocation{file, line}, "Error at %s:%d - %s\n", file, line, condition);
  CrashHook();
  HandleFailure(file, line);
}

void HandleFailure(const char* file, int line) {
  std::thread::id expected;
  if (!gFailingThread.compare_exchange_strong(expected, std::this_thread::get_id())) {
    if (expected != std::this_thread::get_id()) WaitForProcessEnd();
    WX_LOG(ORVANE_UNIT, "Error in crash handling somewhere, terminating extremely abruptly");
    HardExit();
  }
  PrintDebugStack();
  ReportCrash(file, line);
  HardExit();
}

bool IsFailureInProgress() { return gFailingThread.load() != std::thread::id(); }

void PrintDebugStack() {
  const std::vector<StackPrinter*>& dbgstack = DebugStack();
  for (size_t i = dbgstack.size(); i-- > 0;) {
    WX_LOG(ORVANE_UNIT, "Stack entry:\n");
    if (dbgstack[i]) {
      dbgstack[i]->Print();
    } else {
      WX_LOG(ORVANE_UNIT, "  (entry destroyed out of order)\n");
    }
  }
  WX_LOG(ORVANE_UNIT, "End of stack\n");
  if (gNativeTrace) PrintStackTrace();
}

void DisableNativeStackDump() { gNativeTrace = false; }

StackPrinter::StackPrinter() { DebugStack().push_back(this); }

StackPrinter::~StackPrinter() {
  std::vector<StackPrinter*>& dbgstack = DebugStack();
  if (dbgstack.empty() || dbgstack.back() != this) {
    std::replace(dbgstack.begin(), dbgstack.end(), static_cast<StackPrinter*>(this),
                 static_cast<StackPrinter*>(nullptr));
    FailCheck(ORVANE_UNIT, __LINE__, "dbgstack.back() == this");
  }
  dbgstack.pop_back();
}

StackString::StackString(const std::string& text) : text_(text) {}

void StackString::Print() const { WX_LOG(ORVANE_UNIT, "  %s", text_.c_str()); }

StackLines::StackLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

void StackLines::Print() const {
  for (const std::string& line : lines_) WX_LOG(ORVANE_UNIT, "  %s", line.c_str());
}

void AddCrashCallback(CrashCallback fct) { CrashCallbacks().push_back(fct); }

void RemoveCrashCallback(CrashCallback fct) {
  std::vector<CrashCallback>& cfc = CrashCallbacks();
  CHECK(cfc.size());
  CHECK(count(cfc.begin(), cfc.end(), fct) >= 1);
  cfc.erase(std::find(cfc.begin(), cfc.end(), fct));
}

void RunCrashCallbacks() {
  const std::vector<CrashCallback>& cfc = CrashCallbacks();
  // A callback may add or remove callbacks: re-read the list for every call.
  for (size_t i = cfc.size(); i-- > 0;) {
    if (i < cfc.size()) cfc[i]();
  }
}

std::deque<std::string>& GetLogHistory() {
  static LogHistory history;
  if (gLogHistoryGone) {
    // Only a failure during static destruction gets here.
    static std::deque<std::string>* const empty = new std::deque<std::string>();
    return *empty;
  }
  return history.lines;
}

void AddLogHistoryLine(const std::string& line) {
  if (gLogHistoryGone) return;
  std::deque<std::string>& history = GetLogHistory();
  history.push_back(line);
  if (history.size() > kLogHistoryLines) history.pop_front();
}
