// The engine's one way to fail, and what a failure prints: the debug stack,
// the native trace and the recent log lines.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// CHECK(cond): on a false condition logs "Error at <unit>:<line> - <cond>"
// and ends the process through HandleFailure; it never comes back. Every
// engine source file defines ORVANE_UNIT ("Orvane/args", ...) so that
// failures name the unit whatever the build layout.
#define CHECK(cond) ((cond) ? (void)0 : FailCheck(ORVANE_UNIT, __LINE__, #cond))

[[noreturn]] void FailCheck(const char* file, int line, const char* condition);
[[noreturn]] void HandleFailure(const char* file, int line);
// Some thread has begun HandleFailure.
bool IsFailureInProgress();

// Logs the debug stack from the top down, then the native trace unless it
// was switched off.
void PrintDebugStack();
void DisableNativeStackDump();

// Lives on the debug stack while it exists; objects must go in the reverse
// order of their construction, as nested scopes do.
class StackPrinter {
 public:
  StackPrinter();
  virtual void Print() const = 0;
  virtual ~StackPrinter();

  StackPrinter(const StackPrinter&) = delete;
  StackPrinter& operator=(const StackPrinter&) = delete;
};

class StackString : public StackPrinter {
 public:
  explicit StackString(const std::string& text);
  void Print() const override;

 private:
  std::string text_;
};

// Several lines, each printed as StackString prints its one.
class StackLines : public StackPrinter {
 public:
  explicit StackLines(std::vector<std::string> lines);
  void Print() const override;

 private:
  std::vector<std::string> lines_;
};

using CrashCallback = void (*)();
void AddCrashCallback(CrashCallback fct);
// Removes the earliest registration of fct.
void RemoveCrashCallback(CrashCallback fct);
// Last registered first.
void RunCrashCallbacks();

// The newest log lines, oldest first, each exactly as the log sink got it.
constexpr size_t kLogHistoryLines = 10000;
std::deque<std::string>& GetLogHistory();
// What the log sink does with each line: keep it, drop the oldest beyond
// kLogHistoryLines. Lines that arrive after the history is gone at exit
// are dropped.
void AddLogHistoryLine(const std::string& line);
