// A Lua state made the engine's way in a scratch working folder, with the
// log messages of the test kept for inspection.
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <string>
#include <vector>

#include "Orvane/core.h"
#include "Orvane/lua_host.h"
#include "TempTree.h"
#include "Wexel/Base.h"

// The smallest script the host can start: generic_wrap calls straight
// through, wrap_init keeps its arguments, the snapshot pair uses globals.
constexpr char kPlainWrap[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init(...) init_args = {...} end\n"
    "function fuckshit() return snapshot end\n"
    "function de_fuckshit(s) restored = s end\n"
    "function render() return board end\n";

class LuaFixture : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(tree_.path().empty());
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(tree_.path().c_str()), 0);
    tree_.Dir("data");
    tree_.Dir("Orvane");
    messages_.clear();
    SetLogFormatter(
        [](const char* file, int line, const std::string& message) {
          messages_.push_back(message);
          return DefaultLogFormatter(file, line, message);
        },
        false);
    gRootTableau = new TableauFrame();
    gLuaSnapshot.clear();
    gScreenWidth = 1024;
    gScreenHeight = 768;
  }

  void TearDown() override {
    if (L) CloseLua();
    delete gRootTableau;
    gRootTableau = nullptr;
    SetLogFormatter(DefaultLogFormatter, false);
    EXPECT_EQ(chdir(old_cwd_), 0);
  }

  void Start(const std::string& wrap = kPlainWrap, std::vector<std::string> args = {"dovrik"}) {
    tree_.File("data/wrap.lua", wrap);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    args_ = args;
    InitLua(static_cast<int>(args.size()), argv.data());
  }

  public:
  // Runs a chunk in L; gives the error text, or tostring of its first result.
  static std::string Run(const std::string& chunk) {
    int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)";
    } else {
      lua_getglobal(L, "tostring");
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
  }

  protected:
  bool Logged(const std::string& message) const {
    for (const std::string& m : messages_)
      if (m == message) return true;
    return false;
  }

  TempTree tree_;
  std::vector<std::string> args_;
  char old_cwd_[4096];
  static inline std::vector<std::string> messages_;
};
