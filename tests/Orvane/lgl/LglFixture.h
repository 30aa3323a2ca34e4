// A Lua state made the engine's way, with gl registered, for the tests of
// the gl binding; the window variant also gives them an OpenGL context.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Orvane/LuaFixture.h"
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
