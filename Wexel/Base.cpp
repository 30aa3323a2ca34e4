/*
 * Formats printf-style text into std::string and holds the process's fatal-error path, the exit
 * taken when the display connection is lost, and the log. A fatal error goes through a replaceable
 * handler and then ends the process. A reentry guard sends any later fatal error straight to
 * stderr and _exit. The log opens on its first line, so LogToFile and LogToCallback must run
 * before anything is logged. Each line is cut to its file's base name, passed through the
 * replaceable formatter, and sent to the file, stderr and the callback.
 */
#include "Wexel/Base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

const char kUnit[] = "Wexel/Base";

FatalErrorHandler gFatalErrorHandler = DefaultFatalErrorHandler;
// Lets a setter called with only_if_default leave an already installed handler in place.
bool gFatalErrorHandlerIsDefault = true;
LogLineFormatter gLogFormatter = DefaultLogFormatter;
bool gLogFormatterIsDefault = true;

bool gEchoToStderr = true;
std::string gLogFilePath;
LogCallback gLogCallback;
// Read during static initialisation, so the start line shows when the process began, not when the
// first line was logged.
const time_t gStartTime = time(nullptr);
FILE* gLogFile = nullptr;
bool gLoggingStarted = false;

std::function<void()> gDisplayLostHandler;
// The default id means no thread has claimed the lost display yet.
std::atomic<std::thread::id> gDisplayLostThread{std::thread::id()};

// Which thread ends the process for a lost display: the first to see it.
enum class DisplayRoad { kFirst, kAgain, kOtherThread };

DisplayRoad TakeDisplayRoad() {
  // On failure, compare_exchange_strong loads the claiming thread's id into first, which is then
  // compared with this thread.
  std::thread::id first;
  if (gDisplayLostThread.compare_exchange_strong(first, std::this_thread::get_id()))
    return DisplayRoad::kFirst;
  return first == std::this_thread::get_id() ? DisplayRoad::kAgain : DisplayRoad::kOtherThread;
}

std::atomic<bool> gRaisingFatalError{false};
std::atomic<bool> gProcessExiting{false};

}  // namespace

std::string FormatV(const char* fmt, va_list args) {
  char buffer[1024];
  va_list first;
  va_copy(first, args);
  // The first pass works on a copy, since vsnprintf consumes a va_list; length is the full text
  // length without the NUL, even when truncated.
  int length = vsnprintf(buffer, sizeof buffer, fmt, first);
  va_end(first);
  if (length < 0) return std::string();
  // A 1023-character text fits the buffer with its NUL; one of 1024 takes the second pass.
  if (length < static_cast<int>(sizeof buffer)) return std::string(buffer, length);

  std::string result(static_cast<size_t>(length), '\0');
  va_list second;
  va_copy(second, args);
  // size()+1 lets vsnprintf put its NUL into the string's own terminator slot, so all length
  // characters are kept.
  vsnprintf(&result[0], result.size() + 1, fmt, second);
  va_end(second);
  return result;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string result = FormatV(fmt, args);
  va_end(args);
  return result;
}

void DefaultFatalErrorHandler(const std::string& message) {
  fprintf(stdout, "%s\n", message.c_str());
  fflush(stdout);
}

void SetFatalErrorHandler(FatalErrorHandler handler, bool only_if_default) {
  if (only_if_default && !gFatalErrorHandlerIsDefault) return;
  gFatalErrorHandler = std::move(handler);
  gFatalErrorHandlerIsDefault = false;
}

void NoteProcessExiting() { gProcessExiting = true; }

void RaiseFatalError(const std::string& message) {
  // A failure inside the handler, or during the exit that follows, must not
  // loop back into the handler or call exit() again.
  if (gRaisingFatalError.exchange(true)) {
    fprintf(stderr, "%s\n", message.c_str());
    fflush(stderr);
    _exit(255);
  }
  gFatalErrorHandler(message);
  // Once exiting, _exit skips exit handlers and static destructors; stdio is flushed by hand
  // because _exit does not flush it.
  if (gProcessExiting) {
    fflush(nullptr);
    _exit(255);
  }
  // On POSIX, exit(-1) reports status 255.
  exit(-1);
}

void SetDisplayLostHandler(std::function<void()> handler) {
  gDisplayLostHandler = std::move(handler);
}

void RaiseDisplayLost(bool run_handler) {
  switch (TakeDisplayRoad()) {
    case DisplayRoad::kOtherThread:
      // Every later thread parks for good, so only the first runs the handler and ends the
      // process; pause returns after a signal, hence the loop.
      for (;;) pause();
    case DisplayRoad::kAgain:
      // The first thread losing the display again, for instance from inside its handler, exits at
      // once without the handler.
      fflush(nullptr);
      _exit(kDisplayLostStatus);
    case DisplayRoad::kFirst:
      break;
  }
  LogF(LogLocation{kUnit, __LINE__}, "Lost the connection to the display\n");
  if (run_handler && gDisplayLostHandler) gDisplayLostHandler();
  fflush(nullptr);
  _exit(kDisplayLostStatus);
}

void RaiseDisplayLostAfterFault() {
  // Unlike RaiseDisplayLost, nothing is logged, run or flushed; the first thread and a repeat on
  // it both _exit.
  if (TakeDisplayRoad() == DisplayRoad::kOtherThread) {
    for (;;) pause();
  }
  _exit(kDisplayLostStatus);
}

void FatalErrorF(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = FormatV(fmt, args);
  va_end(args);
  RaiseFatalError(message);
}

void ReportAssertionFailure(const char* file, int line, const char* expression) {
  RaiseFatalError(Format("Assertion failed on line #%d of file %s:\n\n%s.", line, file, expression));
}

void CrashHook() {}

std::string DefaultLogFormatter(const char* file, int line, const std::string& message) {
  return Format("[%s:%d] %s\n", file, line, message.c_str());
}

void SetLogFormatter(LogLineFormatter formatter, bool only_if_default) {
  if (only_if_default && !gLogFormatterIsDefault) return;
  gLogFormatter = std::move(formatter);
  gLogFormatterIsDefault = false;
}

void LogToCallback(LogCallback callback, bool echo_to_stderr) {
  WX_ASSERT_AT(kUnit, 74, gLoggingStarted == false);
  gLogCallback = std::move(callback);
  gEchoToStderr = echo_to_stderr;
}

void LogToFile(const std::string& path, bool echo_to_stderr) {
  WX_ASSERT_AT(kUnit, 68, gLoggingStarted == false);
  gLogFilePath = path;
  gEchoToStderr = echo_to_stderr;
}

void LogF(const LogLocation& where, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = FormatV(fmt, args);
  va_end(args);
  WriteLogLine(where.file, where.line, message);
}

void WriteLogLine(const char* file, int line, const std::string& message) {
  if (!gLoggingStarted) {
    if (!gLogFilePath.empty()) {
      gLogFile = fopen(gLogFilePath.c_str(), "wt");
      WX_ASSERT_AT(kUnit, 83, gLogFile != 0);
    }
    char when[64];
    // ctime_r's text ends in a newline, so the start line needs none added.
    ctime_r(&gStartTime, when);
    std::string start = Format("Program started at: %s", when);
    if (gLogFile) fputs(start.c_str(), gLogFile);
    if (gEchoToStderr) fputs(start.c_str(), stderr);
    gLoggingStarted = true;
  }

  const char* base = file;
  // Either separator counts, so "a/b\c.cpp" gives "c.cpp".
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  std::string text = gLogFormatter(base, line, message);
  if (gLogFile) fputs(text.c_str(), gLogFile);
  if (gEchoToStderr) fputs(text.c_str(), stderr);
  if (gLogCallback) gLogCallback(text);
  // With no log file this is fflush(NULL), which flushes every output stream.
  fflush(gLogFile);
}
