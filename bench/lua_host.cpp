// What the script pays for the engine's Lua services: the random generator,
// compiled loops that a signal can stop, and one call through generic_wrap,
// as the frame loop makes it.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Orvane/core.h"
#include "Orvane/lua_host.h"
#include "Orvane/script/lua_random.h"

namespace {

void BM_LaggedFibonacciNext(benchmark::State& state) {
  LaggedFibonacci generator(1);
  for (auto _ : state) benchmark::DoNotOptimize(generator.Next());
}
BENCHMARK(BM_LaggedFibonacciNext);

// A state with just enough script for the calls below.
struct ScriptState {
  explicit ScriptState(const char* script) {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterLuaRandom(L);
    luaL_dostring(L, script);
  }
  ~ScriptState() {
    lua_close(L);
    L = nullptr;
  }
};

void BM_MathRandomFromScript(benchmark::State& state) {
  ScriptState script("function draw(n) local r = math.random for i = 1, n do r(1, 6) end end");
  for (auto _ : state) {
    lua_getglobal(L, "draw");
    lua_pushnumber(L, 1000);
    lua_call(L, 1, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MathRandomFromScript);

// Loops that LuaJIT compiles: each turn of one reads the hook mask, which a
// signal sets to stop the script. A tight sum, and a table's counters.
void BM_CompiledLoopFromScript(benchmark::State& state) {
  ScriptState script(
      "function sum(n) local s = 0 for i = 1, n do s = s + i % 7 end return s end\n"
      "local t = {} for i = 1, 100 do t[i] = 0 end\n"
      "function tally(n) for i = 1, n do local k = i % 100 + 1 t[k] = t[k] + 1 end end\n");
  const char* function = state.range(0) == 0 ? "sum" : "tally";
  for (auto _ : state) {
    lua_getglobal(L, function);
    lua_pushnumber(L, 100000);
    lua_call(L, 1, 0);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CompiledLoopFromScript)->Arg(0)->Arg(1);

void BM_CallThroughGenericWrap(benchmark::State& state) {
  ScriptState script(
      "function generic_wrap(f, ...) return f(...) end\n"
      "frames = 0 function UI_Loop(ms) frames = frames + 1 end");
  for (auto _ : state) {
    CallScript("UI_Loop", LuaFailure::kFrameLoop, [](lua_State* state) {
      lua_pushnumber(state, 16);
      return 1;
    });
  }
}
BENCHMARK(BM_CallThroughGenericWrap);

}  // namespace
