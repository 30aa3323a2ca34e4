// The generator behind the script's math.random: a lagged Fibonacci
// sequence of doubles in [0, 1), seeded through the minimal standard
// generator. One state serves every Lua state of the run.
#pragma once

#include <cstdint>

struct lua_State;

class LaggedFibonacci {
 public:
  static constexpr int kLongLag = 9689;
  static constexpr int kShortLag = 5502;

  explicit LaggedFibonacci(int32_t seed);

  // The next number in [0, 1).
  double Next();

 private:
  void Refill();

  uint32_t i_;
  double x_[kLongLag];
};

// The shared state: seeded from the clock before main runs.
LaggedFibonacci& gMathRandom();

// Replace math.random and math.randomseed in L's math table.
void RegisterLuaRandom(lua_State* L);
