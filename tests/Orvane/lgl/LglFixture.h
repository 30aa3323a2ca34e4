// A Lua state made the engine's way, with gl registered, for the tests of
// the gl binding; the window variant also gives them an OpenGL context.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Orvane/LuaFixture.h"
#include "Orvane/WindowPixel.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

class LglFixture : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    Start();
  }

  // The error a chunk raises, "" when it runs through. The chunk is named
  // "gl", so a message raised on its first line starts "gl:1: ".
  static std::string Error(const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=gl") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)";
    }
    lua_settop(L, top);
    return error;
  }

  // The error a chunk raises from the help text on, wherever it was raised;
  // "" when it runs through.
  static std::string Message(const std::string& chunk) {
    const std::string error = Error(chunk);
    const size_t help = error.find("(gotta write help)");
    return help == std::string::npos ? error : error.substr(help);
  }

  // The value of a Lua expression as tostring gives it, or its error.
  static std::string Eval(const std::string& expression) { return Run("return " + expression); }
};

// With a 64 x 64 window whose context is current: GL calls really happen.
class LglWindowFixture : public LglFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    InitSystem();
    system_started_ = true;
    ASSERT_TRUE(window()->Create(64, 64, false, WindowSettings()));
    Start();
  }

  void TearDown() override {
    if (L) CloseLua();
    if (system_started_) ShutDownSystem();
    LuaFixture::TearDown();
  }

 private:
  bool system_started_ = false;
};

// Drawing into the window: the window's own state culls clockwise faces and
// blends, so each test starts plain, with x and y from 0 to 64 upwards and
// quad(x0, y0, x1, y1) drawing a textured square.
class LglDrawingFixture : public LglWindowFixture {
 protected:
  void SetUp() override {
    LglWindowFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(
        Message("gl.Disable('CULL_FACE') gl.Disable('BLEND') gl.Disable('TEXTURE_2D')\n"
                "gl.Viewport(0, 0, 64, 64) gl.DrawBuffer('BACK') gl.ReadBuffer('BACK')\n"
                "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1)\n"
                "gl.MatrixMode('MODELVIEW') gl.LoadIdentity()\n"
                "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1)\n"
                "function quad(x0, y0, x1, y1)\n"
                "  gl.Begin('QUADS')\n"
                "  gl.TexCoord(0, 0) gl.Vertex(x0, y0) gl.TexCoord(1, 0) gl.Vertex(x1, y0)\n"
                "  gl.TexCoord(1, 1) gl.Vertex(x1, y1) gl.TexCoord(0, 1) gl.Vertex(x0, y1)\n"
                "  gl.End()\n"
                "end"),
        "");
  }

  // Pixel (x, y) counted from the bottom left, as the script draws.
  static std::string Pixel(int x, int y) { return WindowPixel(x, 63 - y, 64); }

  static constexpr char kRed[] = "255,0,0";
  static constexpr char kGreen[] = "0,255,0";
  static constexpr char kBlue[] = "0,0,255";
  static constexpr char kBlack[] = "0,0,0";
};
