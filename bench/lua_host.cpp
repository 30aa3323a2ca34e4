// What the script pays for the engine's Lua services: the random generator,
// compiled loops that a signal can stop, a compiled loop under a hook of the
// script's, one call through generic_wrap as the frame loop makes it, and a
// script's calls into the engine through the script binding.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <unistd.h>

#include <string>

#include "Orvane/core.h"
#include "Orvane/lua_host.h"
#include "Orvane/script/lua_random.h"
#include "TempTree.h"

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

// Kernels of classic benchmark programs whose compiled loops pay most for
// that read (tools/luajit-async-hook.patch gives its cost): each defines
// `run`, a run of the kernel.
constexpr char kSieve[] =
    "function run()\n"
    "  local isprime, count = {}, 0\n"
    "  for i = 2, 100000 do isprime[i] = true end\n"
    "  for i = 2, 100000 do\n"
    "    if isprime[i] then\n"
    "      for k = i + i, 100000, i do isprime[k] = false end\n"
    "      count = count + 1\n"
    "    end\n"
    "  end\n"
    "  return count\n"
    "end\n";
constexpr char kMandelbrot[] =
    "function run()\n"
    "  local inside = 0\n"
    "  for y = 0, 99 do for x = 0, 99 do\n"
    "    local cr, ci, zr, zi = 2 * x / 100 - 1.5, 2 * y / 100 - 1, 0, 0\n"
    "    local n = 0\n"
    "    repeat zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci n = n + 1\n"
    "    until n == 50 or zr * zr + zi * zi > 4\n"
    "    if n == 50 then inside = inside + 1 end\n"
    "  end end\n"
    "  return inside\n"
    "end\n";
constexpr char kLuFactorisation[] =
    "local N, a = 50, {}\n"
    "function run()\n"
    "  for i = 1, N do\n"
    "    a[i] = {}\n"
    "    for j = 1, N do a[i][j] = 1 / (i + j - 1) + (i == j and N or 0) end\n"
    "  end\n"
    "  for j = 1, N do\n"
    "    local p = j\n"
    "    for i = j + 1, N do if math.abs(a[i][j]) > math.abs(a[p][j]) then p = i end end\n"
    "    a[j], a[p] = a[p], a[j]\n"
    "    local aj, recp = a[j], 1 / a[j][j]\n"
    "    for i = j + 1, N do\n"
    "      local ai = a[i]\n"
    "      local f = ai[j] * recp\n"
    "      ai[j] = f\n"
    "      for k = j + 1, N do ai[k] = ai[k] - f * aj[k] end\n"
    "    end\n"
    "  end\n"
    "end\n";

void BM_ClassicKernelFromScript(benchmark::State& state, const char* kernel) {
  ScriptState script(kernel);
  for (auto _ : state) {
    lua_getglobal(L, "run");
    lua_call(L, 0, 0);
  }
}
BENCHMARK_CAPTURE(BM_ClassicKernelFromScript, sieve, kSieve);
BENCHMARK_CAPTURE(BM_ClassicKernelFromScript, mandelbrot, kMandelbrot);
BENCHMARK_CAPTURE(BM_ClassicKernelFromScript, lu_factorisation, kLuFactorisation);

// A loop LuaJIT compiled, run again under a hook of the script's (a count
// hook as a sampling profiler sets, or a line hook as a debugger does): with
// the JIT on it should run at least at the pace it has after jit.off().
void BM_CompiledLoopUnderHook(benchmark::State& state, const char* jit, const char* hook) {
  ScriptState script(
      "function sum(n) local s = 0 for i = 1, n do s = s + i % 7 end return s end\n"
      "local function count() end\n"
      "function run(n, mask, count_every)\n"
      "  sum(1000)\n"
      "  debug.sethook(count, mask, count_every) sum(n) debug.sethook()\n"
      "end\n");
  luaL_dostring(L, jit);
  const bool count = std::string(hook) == "count";
  for (auto _ : state) {
    lua_getglobal(L, "run");
    lua_pushnumber(L, 1000000);
    lua_pushstring(L, count ? "" : "l");
    lua_pushnumber(L, count ? 10000 : 0);
    lua_call(L, 3, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK_CAPTURE(BM_CompiledLoopUnderHook, count_jit_on, "jit.on()", "count");
BENCHMARK_CAPTURE(BM_CompiledLoopUnderHook, count_jit_off, "jit.off()", "count");
BENCHMARK_CAPTURE(BM_CompiledLoopUnderHook, line_jit_on, "jit.on()", "line");
BENCHMARK_CAPTURE(BM_CompiledLoopUnderHook, line_jit_off, "jit.off()", "line");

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

// A state made as the engine makes it (InitLua), from a wrap.lua in a folder
// of its own, without a window; closed as the engine closes it.
class EngineState {
 public:
  explicit EngineState(const std::string& script) {
    if (!getcwd(old_cwd_, sizeof old_cwd_) || chdir(folder_.path().c_str()) != 0) abort();
    folder_.Dir("data");
    folder_.File("data/wrap.lua", "function generic_wrap(f, ...) return f(...) end\n"
                                  "function wrap_init() end\n" + script);
    gRootTableau = new TableauFrame();
    gScreenWidth = 1024;
    gScreenHeight = 768;
    char name[] = "dovrik";
    char* argv[] = {name, nullptr};
    InitLua(1, argv);
  }
  ~EngineState() {
    CloseLua();
    delete gRootTableau;
    gRootTableau = nullptr;
    if (chdir(old_cwd_) != 0) abort();
  }
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

 private:
  TempTree folder_;
  char old_cwd_[4096];
};

constexpr int kCallsPerRun = 1000;

// Runs the script's global `run` with kCallsPerRun; reports the time of one
// of its calls into the engine (the loop's own share included).
void RunCalls(benchmark::State& state) {
  for (auto _ : state) {
    lua_getglobal(L, "run");
    lua_pushnumber(L, kCallsPerRun);
    lua_call(L, 1, 0);
  }
  state.counters["per_call"] = benchmark::Counter(
      double(state.iterations()) * kCallsPerRun, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A function of the global module, with no arguments.
void BM_EngineFunctionFromScript(benchmark::State& state) {
  EngineState engine("function run(n) local f = GetScreenX for i = 1, n do f() end end\n");
  RunCalls(state);
}
BENCHMARK(BM_EngineFunctionFromScript);

// A property of a bound class: a b2.Vec2's x.
void BM_EnginePropertyFromScript(benchmark::State& state) {
  EngineState engine("local v = b2.Vec2(1, 2)\n"
                     "function run(n) local x for i = 1, n do x = v.x end end\n");
  RunCalls(state);
}
BENCHMARK(BM_EnginePropertyFromScript);

}  // namespace
