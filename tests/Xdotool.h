// Input injected into the X server through xdotool (XTEST), as a user's
// keys and mouse would arrive.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunProgram.h"

// Runs xdotool with args and waits for it; true when it succeeded. The X
// server turns connections away for a moment when many open at once, and
// xdotool then fails before doing anything: it is tried again until the
// server answers (a server that never does is left to the test runner's
// timeout). Any other failure is final.
inline bool Xdotool(std::vector<std::string> args) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) return false;
  args.insert(args.begin(), "xdotool");
  for (std::string output;; usleep(20000)) {
    if (RunProgramForOutput(args, &output) == 0) return true;
    if (output.find("Can't open display") == std::string::npos) return false;
  }
}
