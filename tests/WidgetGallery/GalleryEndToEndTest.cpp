// The widget gallery run as a user would run it, clicked and typed at with
// xdotool, its state read from what it prints. These tests move the shared
// X server's focus and pointer, so they never run beside other tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "tests/Wexel/TempTree.h"
#include "tests/Wexel/XDisplay.h"
#include "tests/Wexel/Xdotool.h"

namespace {

constexpr char kTitle[] = "Wexel widget gallery";
// Generous: the gallery shares the machine with the rest of the test run.
constexpr int kDeadlineMs = 20000;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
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

  // Reads what was printed until pred holds; false at the deadline or
  // when the gallery ends first.
  template <typename Pred>
  bool WaitFor(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!pred()) {
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())
                               .count());
      if (left <= 0 || !ReadSome(left)) return pred();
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
  Rect RectOf(const std::string& name) const {
    Rect r;
    std::istringstream(Value(name)) >> r.x >> r.y >> r.width >> r.height;
    return r;
  }

  // Waits for the end of the process; its exit status, or -1.
  int Wait() {
    int status = 0;
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
      if (waited > kDeadlineMs) return -1;
      usleep(10000);
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // False once the gallery closed its output.
  bool ReadSome(int timeout_ms) {
    pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
    for (size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      const size_t space = line.find(' ');
      if (space != std::string::npos) values_[line.substr(0, space)] = line.substr(space + 1);
    }
    return true;
  }

  pid_t pid_ = 0;
  int out_ = -1;
  std::string pending_;
  std::map<std::string, std::string> values_;
};

class GalleryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(x_.ok());
    ASSERT_TRUE(gallery_.Start());
    ASSERT_TRUE(gallery_.WaitForValue("ready", "1"));
    window_ = x_.FindByTitle(kTitle);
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
  bool Click(const Rect& r) { return MoveTo(r.CenterX(), r.CenterY()) && Press() && Release(); }
  bool Type(const std::string& key) {
    return Xdotool({"keydown", key, "sleep", "0.05", "keyup", key});
  }

  XDisplay x_;
  Gallery gallery_;
  Window window_ = 0;
};

TEST_F(GalleryTest, ClickAndHotKeysCountEachPressOnce) {
  ASSERT_TRUE(Click(gallery_.RectOf("beta.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("beta.presses", "1"));
  EXPECT_EQ(gallery_.Value("focus"), "beta");

  // Hot keys: the 1 drives a derived key of the gallery's own.
  ASSERT_TRUE(Type("1"));
  ASSERT_TRUE(gallery_.WaitForValue("alpha.presses", "1"));
  ASSERT_TRUE(Type("g"));
  ASSERT_TRUE(gallery_.WaitForValue("gamma.presses", "1"));
  EXPECT_EQ(gallery_.Value("focus"), "gamma");
  // Later presses counted, the first click still counted once.
  EXPECT_EQ(gallery_.Value("beta.presses"), "1");
  EXPECT_EQ(gallery_.Value("alpha.presses"), "1");
}

TEST_F(GalleryTest, HeldArrowButtonScrolls) {
  const Rect down = gallery_.RectOf("scroll.vbar.inc");
  const int step = (gallery_.RectOf("scroll.view").height + 9) / 10;
  ASSERT_TRUE(MoveTo(down.CenterX(), down.CenterY()));
  ASSERT_TRUE(Press());
  // One step at the press, then one at every repeat while it is held.
  const bool repeated = gallery_.WaitFor([&] { return gallery_.Int("scroll.y") >= 3 * step; });
  ASSERT_TRUE(Release());
  ASSERT_TRUE(repeated);
  EXPECT_EQ(gallery_.Int("scroll.y") % step, 0);
  EXPECT_EQ(gallery_.Value("focus"), "scroll");
}

TEST_F(GalleryTest, DraggedTabMovesTheScrollPosition) {
  const Rect tab = gallery_.RectOf("scroll.vbar.tab");
  const Rect bar = gallery_.RectOf("scroll.vbar.rect");
  const Rect up = gallery_.RectOf("scroll.vbar.dec");
  const Rect down = gallery_.RectOf("scroll.vbar.inc");
  const int range = gallery_.Int("scroll.vbar.range");
  const int free_pixels = bar.height - up.height - down.height - tab.height;
  ASSERT_GT(free_pixels, 200);

  ASSERT_TRUE(MoveTo(tab.CenterX(), tab.CenterY()));
  ASSERT_TRUE(Press());
  for (int dy = 50; dy <= 200; dy += 50) ASSERT_TRUE(MoveTo(tab.CenterX(), tab.CenterY() + dy));
  const bool moved = gallery_.WaitFor([&] {
    return gallery_.RectOf("scroll.vbar.tab").y == tab.y + 200;
  });
  ASSERT_TRUE(Release());
  ASSERT_TRUE(moved) << gallery_.Value("scroll.vbar.tab");
  // 200 of the bar's free pixels, in content pixels.
  const int expected = 200 * range / free_pixels;
  EXPECT_NEAR(gallery_.Int("scroll.y"), expected, range / free_pixels + 1);
}

TEST_F(GalleryTest, PageDownPagesByNineTenthsOfTheView) {
  const Rect view = gallery_.RectOf("scroll.view");
  // A click on the content gives the scrolling frame the focus.
  ASSERT_TRUE(Click(view));
  ASSERT_TRUE(gallery_.WaitForValue("focus", "scroll"));
  ASSERT_EQ(gallery_.Int("scroll.y"), 0);
  ASSERT_TRUE(Type("Next"));
  const int page = (9 * view.height + 9) / 10;
  EXPECT_TRUE(gallery_.WaitForValue("scroll.y", std::to_string(page)));
  ASSERT_TRUE(Type("Prior"));
  EXPECT_TRUE(gallery_.WaitForValue("scroll.y", "0"));
}

TEST_F(GalleryTest, PingedRowIsScrolledIntoView) {
  ASSERT_EQ(gallery_.Value("row150.visible"), "0");
  ASSERT_TRUE(Click(gallery_.RectOf("showrow.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("row150.visible", "1"));
  EXPECT_GT(gallery_.Int("scroll.y"), 0);
  // Paged away, then shown again by the button's hot key.
  ASSERT_TRUE(Click(gallery_.RectOf("scroll.view")));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(Type("Prior"));
  ASSERT_TRUE(gallery_.WaitForValue("row150.visible", "0"));
  ASSERT_TRUE(Type("p"));
  EXPECT_TRUE(gallery_.WaitForValue("row150.visible", "1"));
}

TEST(GalleryScreenshot, WritesTheSettledPage) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  TempTree dir;
  const std::string path = dir.Path("gallery.png");
  Gallery gallery;
  ASSERT_TRUE(gallery.Start({"--screenshot=" + path}));
  ASSERT_TRUE(gallery.WaitFor([&] { return !gallery.Value("screenshot").empty(); }));
  EXPECT_EQ(gallery.Value("screenshot"), path);
  EXPECT_EQ(gallery.Wait(), 0);

  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  auto at = [&](int x, int y) {
    const stbi_uc* p = pixels + (size_t(y) * width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The face of a button (0.9 grey) just inside its bevel.
  const Rect alpha = gallery.RectOf("alpha.rect");
  EXPECT_EQ(at(alpha.x + 3, alpha.y + 3), (std::vector<int>{230, 230, 230}));
  // The scrolling frame's white content, left of the first row's text.
  const Rect view = gallery.RectOf("scroll.view");
  EXPECT_EQ(at(view.x + 2, view.y + 2), (std::vector<int>{255, 255, 255}));
  stbi_image_free(pixels);
}

}  // namespace
