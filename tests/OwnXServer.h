// An X server of a test's own, which the test may stop, resume or end under
// the program (a game, a probe) that runs on it.
//
// Each server takes only clients that hold its own cookie: a server a test
// ended frees its display number for the next test's server, and a program
// started for the ended one would otherwise run on that other test's screen
// (and take its keys).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

// An X server of the test's own, on a free display.
class OwnXServer {
 public:
  OwnXServer() {
    if (!WriteAuthority()) return;
    int number[2];
    if (pipe(number) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, number[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset", "-auth", authority_};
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
    if (!folder_.empty()) {
      unlink(authority_.c_str());
      rmdir(folder_.c_str());
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }
  // The file that holds the cookie, for XAUTHORITY.
  const std::string& authority() const { return authority_; }

 private:
  // One entry that any display number and host match, with a fresh cookie.
  bool WriteAuthority() {
    char folder[] = "/tmp/own-x-server-XXXXXX";
    if (!mkdtemp(folder)) return false;
    folder_ = folder;
    authority_ = folder_ + "/authority";
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
    std::string entry;
    auto put16 = [&entry](size_t value) {
      entry += static_cast<char>((value >> 8) & 0xff);
      entry += static_cast<char>(value & 0xff);
    };
    auto field = [&entry, &put16](const std::string& bytes) {
      put16(bytes.size());
      entry += bytes;
    };
    put16(0xffff);  // FamilyWild
    field("");      // any address
    field("");      // any display number
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    std::ofstream out(authority_, std::ios::binary);
    out << entry;
    return static_cast<bool>(out.flush());
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string folder_;
  std::string authority_;
};

// While it exists, programs started run on server: DISPLAY names it,
// XAUTHORITY its cookie, and GAME_X_SERVER holds its process id for the
// program's own use.
class OnOwnDisplay {
 public:
  explicit OnOwnDisplay(const OwnXServer& server) {
    if (const char* outer = getenv("DISPLAY")) outer_ = outer;
    if (const char* outer = getenv("XAUTHORITY")) outer_authority_ = outer;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("XAUTHORITY", server.authority().c_str(), 1);
    setenv("GAME_X_SERVER", std::to_string(server.pid()).c_str(), 1);
  }
  ~OnOwnDisplay() {
    Restore("DISPLAY", outer_);
    Restore("XAUTHORITY", outer_authority_);
  }
  OnOwnDisplay(const OnOwnDisplay&) = delete;
  OnOwnDisplay& operator=(const OnOwnDisplay&) = delete;

 private:
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::optional<std::string> outer_;
  std::optional<std::string> outer_authority_;
};
