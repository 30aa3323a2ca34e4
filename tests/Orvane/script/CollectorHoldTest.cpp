// Holding the Lua collector: no step while held, and afterwards the
// collector paces itself as if there had been no hold.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>

#include "Orvane/script/collector_hold.h"

namespace {

// A state that counts the collector's finished cycles in the global
// `cycles`: an object's finaliser counts one and makes the next object.
class CountedCycles {
 public:
  CountedCycles() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    luaL_dostring(L_,
                  "cycles = 0\n"
                  "local function count()\n"
                  "  getmetatable(newproxy(true)).__gc = function() cycles = cycles + 1 count() end\n"
                  "end\n"
                  "count()\n");
  }
  ~CountedCycles() { lua_close(L_); }
  CountedCycles(const CountedCycles&) = delete;
  CountedCycles& operator=(const CountedCycles&) = delete;

  lua_State* L() const { return L_; }
  int Cycles() const {
    lua_getglobal(L_, "cycles");
    const int cycles = static_cast<int>(lua_tointeger(L_, -1));
    lua_pop(L_, 1);
    return cycles;
  }

 private:
  lua_State* L_;
};

void NewGarbage(lua_State* L) {
  lua_createtable(L, 8, 0);
  lua_pop(L, 1);
}

// The same allocations, every other one under a hold or none: the steps
// that the held ones ask for run at the next one, and the collector
// finishes as many cycles either way. (A restart of the collector after
// the hold stepped it at the next allocation, every time.)
TEST(CollectorHold, AddsNoCycles) {
  constexpr int kRounds = 200000;
  CountedCycles plain, held;
  for (int i = 0; i < kRounds; ++i) {
    NewGarbage(plain.L());
    NewGarbage(plain.L());
  }
  for (int i = 0; i < kRounds; ++i) {
    {
      CollectorHold hold(held.L());
      NewGarbage(held.L());
    }
    NewGarbage(held.L());
  }
  // Two states count a few percent apart even without a hold: each one
  // starts a little differently (LuaJIT, for one, seeds its string hashes
  // at random).
  ASSERT_GT(plain.Cycles(), 100);
  EXPECT_LE(std::abs(held.Cycles() - plain.Cycles()), plain.Cycles() / 20)
      << held.Cycles() << " cycles held, " << plain.Cycles() << " without";
}

TEST(CollectorHold, RunsNoStepWhileHeldAndKeepsAStoppedCollectorStopped) {
  CountedCycles state;
  {
    CollectorHold hold(state.L());
    EXPECT_EQ(lua_gc(state.L(), LUA_GCISRUNNING, 0), 0);
    for (int i = 0; i < 200000; ++i) NewGarbage(state.L());
    EXPECT_EQ(state.Cycles(), 0);
  }
  EXPECT_NE(lua_gc(state.L(), LUA_GCISRUNNING, 0), 0);
  lua_gc(state.L(), LUA_GCSTOP, 0);
  { CollectorHold hold(state.L()); }
  EXPECT_EQ(lua_gc(state.L(), LUA_GCISRUNNING, 0), 0);
}

}  // namespace
