// A Lua state made the engine's way beside a real window and, where a test
// asks, the GUI font: what script objects that draw or upload need.
#pragma once

#include <memory>

#include "Orvane/LuaFixture.h"
#include "Orvane/script/script_frames.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"

class WindowLuaFixture : public LuaFixture {
 protected:
  WindowLuaFixture(int width, int height, bool with_font)
      : width_(width), height_(height), with_font_(with_font) {}

  // Skips without a display. The state is not started yet: a fixture
  // prepares what it needs, then calls Start.
  void SetUp() override {
    LuaFixture::SetUp();
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    InitSystem();
    ASSERT_TRUE(window()->Create(width_, height_, false, WindowSettings()));
    if (!with_font_) return;
    font_.reset(Font::Load(InputStream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    ASSERT_NE(font_, nullptr);
    InitDefaultFrameStyle(font_.get());
  }

  // Whether SetUp left the test to run.
  bool IsReady() const { return !IsSkipped() && !HasFatalFailure(); }

  void TearDown() override {
    if (L) CloseLua();
    DrainKillList();
    ShutDownSystem();
    font_.reset();
    LuaFixture::TearDown();
  }

  std::unique_ptr<Font> font_;

 private:
  int width_, height_;
  bool with_font_;
};
