// Runs a test program on an X server of its own, so that tests that move the
// focus and the pointer, or type into their windows, may run beside others:
//   on_own_x_server PROGRAM [ARGUMENTS...]
// The status is the program's (128 + the signal that ended it); 125 when no
// server started or the program could not be run.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "OwnXServer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: on_own_x_server PROGRAM [ARGUMENTS...]\n");
    return 125;
  }
  OwnXServer server;
  if (server.display().empty()) {
    fprintf(stderr, "on_own_x_server: Xvfb did not start\n");
    return 125;
  }
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("XAUTHORITY", server.authority().c_str(), 1);
  pid_t pid;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    perror(argv[1]);
    return 125;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
