// Holding the Lua collector while C++ builds Lua values that a finaliser
// must not find half made, or that a failing finaliser must not cut short.
#pragma once

#include <lua.hpp>

#include <cstddef>

// No collector step runs while it lives; then the collector goes on as if
// there had been no hold: the steps the allocations meanwhile ask for run
// at the next allocation, and none more. A collector that was stopped (as
// while the state closes) stays stopped.
class CollectorHold {
 public:
  explicit CollectorHold(lua_State* L) : L_(L), held_(luaJIT_gchold(L)) {}
  ~CollectorHold() { luaJIT_gcrelease(L_, held_); }
  CollectorHold(const CollectorHold&) = delete;
  CollectorHold& operator=(const CollectorHold&) = delete;

 private:
  lua_State* L_;
  size_t held_;
};
