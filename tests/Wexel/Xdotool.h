// Input injected into the X server through xdotool (XTEST), as a user's
// keys and mouse would arrive.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace xdotool_detail {
inline bool RunOnce(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace xdotool_detail

// Runs xdotool with args and waits for it; true when it succeeded. The X
// server turns connections away for a moment when many open at once, and
// xdotool then fails before doing anything: it is tried again for a while.
inline bool Xdotool(const std::vector<std::string>& args) {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (xdotool_detail::RunOnce(args)) return true;
    usleep(20000);
  }
  return false;
}
