// Drives the widget gallery from outside: starts it, collects the "name
// value" lines it prints, and clicks and types at its window with xdotool.
// Tests of a page derive from GalleryTest; one of another page than the
// first names it in Arguments.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "XDisplay.h"
#include "Xdotool.h"

inline constexpr char kGalleryTitle[] = "Wexel widget gallery";

struct GalleryRect {
  int x = 0, y = 0, width = 0, height = 0;
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
  // Whether r is not empty and lies wholly inside.
  bool Contains(const GalleryRect& r) const {
    return r.width > 0 && r.height > 0 && r.x >= x && r.y >= y && r.x + r.width <= x + width &&
           r.y + r.height <= y + height;
  }
};

// The gallery as a child process whose "name value" lines are collected.
class Gallery {
 public:
  ~Gallery() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool Start(const std::vector<std::string>& args = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(fds[0]);
      std::vector<std::string> all = {WIDGET_GALLERY_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      setenv("ALSOFT_DRIVERS", "null", 1);
      execv(argv[0], argv.data());
      _exit(121);
    }
    close(fds[1]);
    out_ = fds[0];
    return pid_ > 0;
  }

  // Reads what was printed until pred holds; false when the gallery ends
  // first. A gallery that hangs is left to the test runner's timeout.
  template <typename Pred>
  bool WaitFor(Pred pred) {
    while (!pred()) {
      if (!ReadSome()) return pred();
    }
    return true;
  }
  bool WaitForValue(const std::string& name, const std::string& value) {
    return WaitFor([&] { return Value(name) == value; });
  }

  std::string Value(const std::string& name) const {
    auto it = values_.find(name);
    return it != values_.end() ? it->second : "";
  }
  int Int(const std::string& name) const { return atoi(Value(name).c_str()); }
  GalleryRect RectOf(const std::string& name) const {
    GalleryRect r;
    std::istringstream(Value(name)) >> r.x >> r.y >> r.width >> r.height;
    return r;
  }

  // Waits for the end of the process; its exit status, or -1.
  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Reads what the gallery printed next; false once it closed its output.
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
    for (size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      // Values count once their report is whole: those of one frame
      // arrive together.
      if (line.empty()) {
        for (auto& [name, value] : report_) values_[name] = value;
        report_.clear();
        continue;
      }
      const size_t space = line.find(' ');
      if (space != std::string::npos) report_[line.substr(0, space)] = line.substr(space + 1);
    }
    return true;
  }

  pid_t pid_ = 0;
  int out_ = -1;
  std::string pending_;
  std::map<std::string, std::string> report_;  // read, not yet whole
  std::map<std::string, std::string> values_;
};

class GalleryTest : public testing::Test {
 protected:
  // Extra command-line arguments, such as the page to show.
  virtual std::vector<std::string> Arguments() const { return {}; }

  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(x_.ok());
    ASSERT_TRUE(gallery_.Start(Arguments()));
    ASSERT_TRUE(gallery_.WaitForValue("ready", "1"));
    window_ = x_.AwaitTitle(kGalleryTitle);
    ASSERT_NE(window_, 0u);
    // No window manager here: the window gets the input focus by hand.
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(window_)}));
    ASSERT_TRUE(gallery_.WaitForValue("window.focused", "1"));
  }
  void TearDown() override {
    if (window_ == 0) return;
    x_.SendDeleteWindow(window_);
    EXPECT_EQ(gallery_.Wait(), 0);
  }

  // Returns once the gallery has seen the pointer there, so that a button
  // pressed next is pressed at that place.
  bool MoveTo(int x, int y) {
    return Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x),
                    std::to_string(y)}) &&
           gallery_.WaitForValue("mouse", std::to_string(x) + " " + std::to_string(y));
  }
  // The mouse is sampled once per 10 ms poll, with the cursor where it is
  // at the end of the poll: each change waits until the gallery has seen
  // it, so that the button and the pointer never move within one poll.
  bool Press() { return Xdotool({"mousedown", "1"}) && gallery_.WaitForValue("click", "1"); }
  bool Release() { return Xdotool({"mouseup", "1"}) && gallery_.WaitForValue("click", "0"); }
  bool Click(const GalleryRect& r) { return MoveTo(r.CenterX(), r.CenterY()) && Press() && Release(); }
  // Typed as xdotool's quick press and release, then awaited until a frame
  // has seen the press. Keys come to the polling thread as queued events,
  // not sampled, so a press shorter than a poll still arrives; one held until
  // a slow frame saw it would repeat (after half a second) and move a menu
  // or page too far.
  bool Type(const std::string& key) {
    const int pressed = gallery_.Int("keys.pressed");
    return Xdotool({"key", key}) &&
           gallery_.WaitFor([&] { return gallery_.Int("keys.pressed") > pressed; });
  }
  // Each character as the keys (and Shift) that type it.
  bool TypeText(const std::string& text) {
    return Xdotool({"type", "--delay", "40", "--", text});
  }

  XDisplay x_;
  Gallery gallery_;
  Window window_ = 0;
};
