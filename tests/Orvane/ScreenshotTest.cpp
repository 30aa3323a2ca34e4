// Screenshots: an upright RGBA PNG of what the window last showed, with
// nothing but its three kinds of chunk, and false without a file for paths or
// windows that cannot give one (libpng would refuse an empty picture halfway
// through).
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "Orvane/LuaFixture.h"
#include "Orvane/screenshot.h"
#include "PictureFiles.h"
#include "Wexel/platform/Os.h"
#include "Wexel/System.h"
#include "TempTree.h"
#include "FifoGuard.h"
#include "Wexel/WexelWindow.h"

// Last: Xlib's macros (None, Always) would clash with names above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace {

using testing::ElementsAre;

TEST(Screenshot, WindowWithoutAreaGivesFalseAndNoFile) {
  TempTree tree;
  InitSystem();
  window()->CreateHeadlessForTesting(0, 0);
  ASSERT_EQ(window()->GetWidth(), 0);
  EXPECT_FALSE(ScreenshotTo(tree.Path("shot.png")));
  struct stat info;
  EXPECT_NE(stat(tree.Path("shot.png").c_str(), &info), 0);
  ShutDownSystem();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The picture comes from the X server, which keeps the covered parts of a
// window only when asked: windows of tests running beside this one may lie
// over ours.
void KeepCoveredContents() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window()->GetOsData()->window, &info));
  XSetWindowAttributes attributes;
  attributes.backing_store = Always;
  XChangeWindowAttributes(info.info.x11.display, info.info.x11.window, CWBackingStore,
                          &attributes);
  XSync(info.info.x11.display, False);
}

std::vector<int> Rgb(const picturetest::DecodedPng& png, int x, int y) {
  picturetest::Rgba p = png.At(x, y);
  return {p.r, p.g, p.b};
}

// y down, in a window 240 pixels high.
void DrawBlueWithRedCorner() {
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 320, 240, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glRecti(0, 0, 10, 5);
}

class ScreenshotScript : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitSystem();
    Start();
  }
  void TearDown() override {
    if (L) CloseLua();
    ShutDownSystem();
    LuaFixture::TearDown();
  }

  bool LoggedScreeny() const {
    for (const std::string& m : messages_)
      if (m.rfind("screeny", 0) == 0) return true;
    return false;
  }
};

TEST_F(ScreenshotScript, FalseWithoutAFileForPathsThatCannotBeOpenedAndWindowsWithoutArea) {
  struct Case {
    const char* name;
    int width, height;
    const char* path;
  };
  const Case cases[] = {
      {"missing folder", 1024, 768, "/nonexistent/x.png"},
      {"a folder", 1024, 768, "data"},
      {"a device", 1024, 768, "/dev/full"},
      {"a zero byte in the name", 1024, 768, "kept.png\\0.txt"},
      {"no width", 0, 768, "kept.png"},
      {"no height", 1024, 0, "kept.png"},
      {"no width, new file", 0, 768, "new.png"},
  };
  tree_.File("kept.png", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window()->CreateHeadlessForTesting(c.width, c.height);
    messages_.clear();
    EXPECT_EQ(Run(std::string("return ScreenshotTo('") + c.path + "')"), "false");
    EXPECT_FALSE(LoggedScreeny());
  }
  EXPECT_EQ(ReadFile("kept.png"), "old");
  EXPECT_EQ(access("new.png", F_OK), -1);

  // A FIFO is no file to write: refused at once, not waited on for a reader.
  FifoGuard fifo(tree_.Path("pipe.png"));
  ASSERT_TRUE(fifo.made());
  window()->CreateHeadlessForTesting(64, 48);
  std::string result;
  EXPECT_TRUE(fifo.ReturnsAlone(FifoGuard::kWrites,
                                [&] { result = Run("return ScreenshotTo('pipe.png')"); }));
  EXPECT_EQ(result, "false");
  EXPECT_EQ(Run("return ScreenshotTo(1)"),
            "No matching overload found, candidates:\n"
            "bool ScreenshotTo(std::string const&)\n"
            "bad argument #1 to 'ScreenshotTo' (string expected, got number)");
}

// A disk that fills up while the picture is written: libpng's error for a
// large picture, only the closing flush for a small one. The game goes on.
TEST_F(ScreenshotScript, PictureThatCannotBeWrittenGivesFalseAndLeavesNoFile) {
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {{"small", 64, 48}, {"large", 2048, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window()->CreateHeadlessForTesting(c.width, c.height);
    messages_.clear();
    // Files of this process may hold 16 bytes; a write past that fails.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 16;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string result = Run("return ScreenshotTo('shot.png')");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, "false");
    EXPECT_EQ(access("shot.png", F_OK), -1);
    EXPECT_TRUE(Logged("screenshot shot.png could not be written\n"));
  }
}

TEST_F(ScreenshotScript, WritesTheFrontBufferUprightAsRgbaPng) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(window()->Create(320, 240, false, WindowSettings()));
  KeepCoveredContents();
  // A red block in the top left corner of the front buffer itself.
  glDrawBuffer(GL_FRONT);
  DrawBlueWithRedCorner();
  glFinish();
  glReadBuffer(GL_BACK);
  // Pixel-store settings a script may have left behind must not change what
  // is read nor where it goes.
  glPixelStorei(GL_PACK_ROW_LENGTH, 1000);
  glPixelStorei(GL_PACK_SKIP_ROWS, 7);
  tree_.File("shot.png", std::string(100000, 'x'));  // replaced, not overwritten in part

  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "true");
  EXPECT_TRUE(Logged("screeny 320x240\n"));
  GLint read_buffer = 0, row_length = 0;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
  EXPECT_EQ(read_buffer, GL_FRONT);
  EXPECT_EQ(row_length, 1000);

  picturetest::DecodedPng png;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile("shot.png"), &png));
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 240);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 6);
  ASSERT_GE(png.chunks.size(), 3u);
  EXPECT_EQ(png.chunks.front(), "IHDR");
  EXPECT_EQ(png.chunks.back(), "IEND");
  for (size_t i = 1; i + 1 < png.chunks.size(); ++i) EXPECT_EQ(png.chunks[i], "IDAT");

  EXPECT_THAT(Rgb(png, 0, 0), ElementsAre(255, 0, 0));
  EXPECT_THAT(Rgb(png, 9, 4), ElementsAre(255, 0, 0));
  EXPECT_THAT(Rgb(png, 10, 4), ElementsAre(0, 0, 255));
  EXPECT_THAT(Rgb(png, 9, 5), ElementsAre(0, 0, 255));
  EXPECT_THAT(Rgb(png, 319, 239), ElementsAre(0, 0, 255));
}

// As the game draws: a frame in the back buffer, shown by the swap. Mesa's
// llvmpipe, the driver these tests get, reads its front buffer back black.
TEST_F(ScreenshotScript, IsTheFrameLastShownNotTheOneBeingDrawn) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(window()->Create(320, 240, false, WindowSettings()));
  KeepCoveredContents();
  DrawBlueWithRedCorner();
  Os::SwapBuffers(window()->GetOsData());
  // The next frame, half drawn, and a pixel-pack buffer left bound: neither
  // may reach the picture.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
  glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);

  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "true");
  GLint bound = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &buffer);

  picturetest::DecodedPng png;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile("shot.png"), &png));
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  EXPECT_THAT(Rgb(png, 0, 0), ElementsAre(255, 0, 0));
  EXPECT_THAT(Rgb(png, 9, 4), ElementsAre(255, 0, 0));
  EXPECT_THAT(Rgb(png, 10, 4), ElementsAre(0, 0, 255));
  EXPECT_THAT(Rgb(png, 319, 239), ElementsAre(0, 0, 255));
  EXPECT_EQ(png.At(319, 239).a, 255);
}

// A window the display server cannot give a picture of: false, and the file
// at the path stays as it was.
TEST_F(ScreenshotScript, HiddenWindowGivesFalseAndKeepsTheFile) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(window()->Create(320, 240, false, WindowSettings()));
  DrawBlueWithRedCorner();
  Os::SwapBuffers(window()->GetOsData());
  SDL_HideWindow(window()->GetOsData()->window);
  tree_.File("shot.png", "old");
  messages_.clear();
  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "false");
  EXPECT_EQ(ReadFile("shot.png"), "old");
  EXPECT_TRUE(Logged("screenshot shot.png: the window's picture cannot be read\n"));
  EXPECT_FALSE(LoggedScreeny());
}

// Takes a screenshot whenever the window thinks: after the window has
// taken up a new size, before it has drawn a frame of that size.
class ShotOnThink : public WexelFrame {
 public:
  void Render() const override {}
  void Think(int dt) override {
    WexelFrame::Think(dt);
    taken.push_back(ScreenshotTo("think.png"));
  }
  std::vector<bool> taken;
};

// The server's copy of the window is the frame last shown only while the
// window keeps that frame's size and the pixels of its covered parts.
TEST_F(ScreenshotScript, FalseWhileTheWindowHoldsNoPictureOfTheFrameLastShown) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(window()->Create(320, 240, false, WindowSettings()));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window()->GetOsData()->window, &info));
  Display* display = info.info.x11.display;
  const Window ours = info.info.x11.window;
  DrawBlueWithRedCorner();
  Os::SwapBuffers(window()->GetOsData());

  // A window over our top left corner, on a server told to keep nothing.
  int x = 0, y = 0;
  Window child;
  ASSERT_TRUE(XTranslateCoordinates(display, ours, DefaultRootWindow(display), 0, 0, &x, &y, &child));
  const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 40, 30, 0, 0, 0);
  XMapRaised(display, cover);
  XSync(display, False);
  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "false");
  EXPECT_EQ(access("shot.png", F_OK), -1);
  // Kept covered pixels are the frame's.
  KeepCoveredContents();
  DrawBlueWithRedCorner();
  Os::SwapBuffers(window()->GetOsData());
  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "true");
  picturetest::DecodedPng png;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile("shot.png"), &png));
  EXPECT_THAT(Rgb(png, 0, 0), ElementsAre(255, 0, 0));
  XDestroyWindow(display, cover);

  // Resized from outside: not until the window has shown a frame of the
  // new size.
  XResizeWindow(display, ours, 400, 300);
  XSync(display, False);
  EXPECT_EQ(Run("return ScreenshotTo('shot.png')"), "false");
  ShotOnThink shots;
  const ListId id = window()->AddFrame(&shots, 0, 0, 0, 0, 0);
  system()->Think();  // takes up the size, shoots, then draws and shows
  system()->Think();
  window()->RemoveFrameNoDelete(id);
  EXPECT_EQ(window()->GetWidth(), 400);
  EXPECT_THAT(shots.taken, ElementsAre(false, true));
  ASSERT_TRUE(picturetest::DecodePng(ReadFile("think.png"), &png));
  EXPECT_EQ(png.width, 400);
  EXPECT_EQ(png.height, 300);
}

}  // namespace
