/*
 * Logs a failed CHECK's unit, line and condition, runs the crash hook, then ends the process with
 * status 1.
 */
#include "Orvane/debug.h"

#include <cstdlib>

#include "Wexel/Base.h"

void FailCheck(const char* file, int line, const char* condition) {
  LogF(LogLocation{file, line}, "Error at %s:%d - %s\n", file, line, condition);
  CrashHook();
  HandleFailure(file, line);
}

// std::_Exit ends at once, running no atexit handlers or static destructors.
void HandleFailure(const char*, int) { std::_Exit(1); }
