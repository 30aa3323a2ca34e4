// An X server of a test's own, which the test may stop, resume or end under
// the program (a game, a probe) that runs on it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

// An X server of the test's own, on a free display.
class OwnXServer {
 public:
  OwnXServer() {
    int number[2];
    if (pipe(number) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, number[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(number[1]);
    // The server writes its display number once it takes connections.
    char text[16] = {};
    for (size_t got = 0; pid_ > 0 && got < sizeof text - 1;) {
      ssize_t n = read(number[0], text + got, sizeof text - 1 - got);
      if (n <= 0 || strchr(text, '\n')) break;
      got += size_t(n);
    }
    close(number[0]);
    if (strchr(text, '\n')) display_ = std::string(":") + std::to_string(atoi(text));
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// While it exists, programs started run on server: DISPLAY names it, and
// GAME_X_SERVER holds its process id for the program's own use.
class OnOwnDisplay {
 public:
  explicit OnOwnDisplay(const OwnXServer& server) {
    if (const char* outer = getenv("DISPLAY")) outer_ = outer;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("GAME_X_SERVER", std::to_string(server.pid()).c_str(), 1);
  }
  ~OnOwnDisplay() {
    if (outer_) {
      setenv("DISPLAY", outer_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  OnOwnDisplay(const OnOwnDisplay&) = delete;
  OnOwnDisplay& operator=(const OnOwnDisplay&) = delete;

 private:
  std::optional<std::string> outer_;
};
