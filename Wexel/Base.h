// Formatting, the fatal-error path and the log: the services every other
// unit of the library (and the engine) builds on.
#pragma once

#include <climits>
#include <cstdarg>
#include <functional>
#include <string>

// Four floats in the order OpenGL's glColor4fv expects.
struct Color {
  float r, g, b, a;

  constexpr Color() : r(0), g(0), b(0), a(1) {}
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}

  const float* data() const { return &r; }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

constexpr Color kWhite(1, 1, 1, 1);
constexpr Color kBlack(0, 0, 0, 1);
constexpr Color kRed(1, 0, 0, 1);
constexpr Color kGreen(0, 1, 0, 1);
constexpr Color kBlue(0, 0, 1, 1);
constexpr Color kYellow(1, 1, 0, 1);
constexpr Color kMagenta(1, 0, 1, 1);
constexpr Color kCyan(0, 1, 1, 1);

// ---- Formatting ----
std::string FormatV(const char* fmt, va_list args);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Arithmetic ----
// The int nearest to a value computed in 64 bits: positions plus offsets
// saturate instead of overflowing.
inline int SaturateToInt(long long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// ---- Fatal path ----
using FatalErrorHandler = std::function<void(const std::string&)>;

void DefaultFatalErrorHandler(const std::string& message);
void SetFatalErrorHandler(FatalErrorHandler handler, bool only_if_default);
[[noreturn]] void RaiseFatalError(const std::string& message);
[[noreturn]] void FatalErrorF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ReportAssertionFailure(const char* file, int line, const char* expression);
void CrashHook();

// The connection to the display is gone for good, so the window and its GL
// context are too. The handler runs first, on the main thread, to save what
// can be saved; then the process ends with kDisplayLostStatus, skipping the
// exit handlers, whose teardown would talk to the lost server. Only the first
// call does this; a second one from the same thread ends the process at once,
// one from another thread waits for that end.
constexpr int kDisplayLostStatus = 3;
void SetDisplayLostHandler(std::function<void()> handler);
[[noreturn]] void RaiseDisplayLost(bool run_handler);
// The same from a fault handler, once the display is gone and the handler
// has said so with write(2) (the log may be locked or half-written by the
// faulting code): nothing runs, the process ends with kDisplayLostStatus at
// once. When another thread is on the display's road already, that one
// ends it, and this one waits.
[[noreturn]] void RaiseDisplayLostAfterFault();

// Called once the process has begun its normal exit (from the atexit road):
// a fatal error raised after this must not call exit() a second time.
void NoteProcessExiting();

// Assertions are never compiled out. The unit path (and, where it matters,
// the line) is passed explicitly so messages do not depend on file layout.
#define WX_ASSERT_AT(unit, line, cond) \
  ((cond) ? (void)0 : ReportAssertionFailure((unit), (line), #cond))
#define WX_ASSERT(unit, cond) WX_ASSERT_AT(unit, __LINE__, cond)

// ---- Log ----
struct LogLocation {
  const char* file;
  int line;
};

using LogLineFormatter =
    std::function<std::string(const char* file, int line, const std::string& message)>;
using LogCallback = std::function<void(const std::string& line)>;

std::string DefaultLogFormatter(const char* file, int line, const std::string& message);
void SetLogFormatter(LogLineFormatter formatter, bool only_if_default);
void LogToCallback(LogCallback callback, bool echo_to_stderr);
void LogToFile(const std::string& path, bool echo_to_stderr);
void LogF(const LogLocation& where, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void WriteLogLine(const char* file, int line, const std::string& message);

#define WX_LOG(unit, ...) LogF(LogLocation{(unit), __LINE__}, __VA_ARGS__)
