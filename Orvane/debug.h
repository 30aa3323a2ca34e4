// The engine's one way to fail: a false CHECK logs where and what, then ends
// the process through the failure handler.
#pragma once

// Every engine source file defines ORVANE_UNIT ("Orvane/args", ...) so that
// failures name the unit whatever the build layout.
#define CHECK(cond) ((cond) ? (void)0 : FailCheck(ORVANE_UNIT, __LINE__, #cond))

[[noreturn]] void FailCheck(const char* file, int line, const char* condition);
[[noreturn]] void HandleFailure(const char* file, int line);
