// Input injected into the X server through xdotool (XTEST), as a user's
// keys and mouse would arrive.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "RunProgram.h"

// Runs xdotool with args and waits for it; true when it succeeded. The X
// server turns connections away for a moment when many open at once, and
// xdotool then fails before doing anything: it is tried again for a while.
inline bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  for (int waited = 0; waited < 10000; waited += 20) {
    if (RunProgram(args)) return true;
    usleep(20000);
  }
  return false;
}
