#include "Orvane/script/lua_random.h"

#include <lua.hpp>

#include <cmath>
#include <ctime>
#include <memory>

#include "Orvane/script/script_args.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr int32_t kRemainder = 2836;   // kModulus % kMultiplier

// Minimal standard step by Schrage's method, so nothing overflows 32 bits.
int32_t NextMinimalStandard(int32_t z) {
  z = kMultiplier * (z % kQuotient) - kRemainder * (z / kQuotient);
  while (z <= 0) z += kModulus;
  return z;
}

// Large (76 KB): kept on the heap, made on first use so that static
// initialisation order does not matter.
std::unique_ptr<LaggedFibonacci>& SharedState() {
  static std::unique_ptr<LaggedFibonacci> state(
      new LaggedFibonacci(static_cast<int32_t>(time(nullptr))));
  return state;
}

// Seed from the clock before main, as the first script may never seed.
[[maybe_unused]] const bool gSeededAtStart = (SharedState(), true);

int MathRandom(lua_State* L) {
  // Drawn before the arguments are checked: a failing call still uses one.
  double r = gMathRandom().Next();
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      lua_Integer m = CheckScriptInteger(L, 1);
      luaL_argcheck(L, 1 <= m, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * static_cast<double>(m)) + 1);
      break;
    }
    case 2: {
      lua_Integer l = CheckScriptInteger(L, 1);
      lua_Integer u = CheckScriptInteger(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // In double: u - l + 1 overflows the integer type for wide intervals.
      double width = static_cast<double>(u) - static_cast<double>(l) + 1;
      lua_pushnumber(L, std::floor(r * width) + static_cast<double>(l));
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int MathRandomSeed(lua_State* L) {
  // The generator is seeded with 32 bits; a wider number would share its
  // sequence with others.
  const auto seed = CheckScriptInteger<int32_t>(L, 1);
  SharedState().reset(new LaggedFibonacci(seed));
  return 0;
}

}  // namespace

LaggedFibonacci::LaggedFibonacci(int32_t seed) {
  int32_t z = seed % kModulus;
  // 0 is a fixed point of the minimal standard generator (every value it
  // gives would be rejected below): start it where seed 1 does instead.
  if (z == 0) z = 1;
  for (double& v : x_) {
    do {
      z = NextMinimalStandard(z);
      v = static_cast<double>(z - 1) / 2147483646.0;
    } while (v >= 1);
  }
  i_ = kLongLag;
}

double LaggedFibonacci::Next() {
  if (i_ >= static_cast<uint32_t>(kLongLag)) Refill();
  return x_[i_++];
}

void LaggedFibonacci::Refill() {
  constexpr int kGap = kLongLag - kShortLag;
  for (int j = 0; j < kShortLag; ++j) {
    double t = x_[j] + x_[j + kGap];
    if (t >= 1) t -= 1;
    x_[j] = t;
  }
  for (int j = kShortLag; j < kLongLag; ++j) {
    double t = x_[j] + x_[j - kShortLag];
    if (t >= 1) t -= 1;
    x_[j] = t;
  }
  i_ = 0;
}

LaggedFibonacci& gMathRandom() { return *SharedState(); }

void RegisterLuaRandom(lua_State* L) {
  lua_getglobal(L, "math");
  lua_pushcfunction(L, MathRandom);
  lua_setfield(L, -2, "random");
  lua_pushcfunction(L, MathRandomSeed);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
}
