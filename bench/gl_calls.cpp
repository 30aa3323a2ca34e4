// What the gl wrappers' checks cost: each wrapper against a bare Lua C
// function that makes the same OpenGL call with no checks, timed in turns
// in the same run. Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/gl_calls
// Counters: nanoseconds per call of each in its fastest batch (what other
// work on the machine added is least there), and wrapped / bare. The kept
// arrays' cases count the megabytes still allocated after 2,000 calls of
// gl.VertexPointer with 10,000 numbers each, in a state that once made gl
// keep them all.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <lua.hpp>
#include <malloc.h>
#include <string>

#include "Orvane/lgl/lgl.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

namespace {

constexpr int kCallsPerBatch = 1000;

int BareVertex(lua_State* L) {
  glVertex2f(static_cast<GLfloat>(lua_tonumber(L, 1)), static_cast<GLfloat>(lua_tonumber(L, 2)));
  return 0;
}

int BareColor(lua_State* L) {
  glColor3f(static_cast<GLfloat>(lua_tonumber(L, 1)), static_cast<GLfloat>(lua_tonumber(L, 2)),
            static_cast<GLfloat>(lua_tonumber(L, 3)));
  return 0;
}

int BareEnable(lua_State*) {
  glEnable(GL_BLEND);
  return 0;
}

// One window and one Lua state with gl and the bare functions, for the run.
lua_State* Setup() {
  static lua_State* state = [] {
    InitSystem();
    if (!window()->Create(64, 64, false, WindowSettings())) return static_cast<lua_State*>(nullptr);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterGl(L);
    lua_settop(L, 0);
    lua_register(L, "bare_vertex", BareVertex);
    lua_register(L, "bare_color", BareColor);
    lua_register(L, "bare_enable", BareEnable);
    return L;
  }();
  return state;
}

// A batch of calls of f as the chunk makes them, compiled once.
int Batch(lua_State* L, const std::string& call) {
  const std::string chunk = "local f = " + call.substr(0, call.find('(')) +
                            "\nreturn function()\n"
                            "  for i = 1, " +
                            std::to_string(kCallsPerBatch) + " do f" + call.substr(call.find('(')) +
                            " end\nend";
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) return LUA_NOREF;
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

double TimeBatch(lua_State* L, int batch, bool inside_begin) {
  if (inside_begin) glBegin(GL_POINTS);
  const auto start = std::chrono::steady_clock::now();
  lua_rawgeti(L, LUA_REGISTRYINDEX, batch);
  lua_call(L, 0, 0);
  const auto end = std::chrono::steady_clock::now();
  if (inside_begin) glEnd();
  return std::chrono::duration<double>(end - start).count();
}

void BM_GlCall(benchmark::State& state, const char* wrapped, const char* bare, bool inside_begin) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  lua_State* L = Setup();
  if (!L) {
    state.SkipWithError("no window");
    return;
  }
  const int wrapped_batch = Batch(L, wrapped), bare_batch = Batch(L, bare);
  // Warm up the traces of both.
  for (int i = 0; i < 20; ++i) {
    TimeBatch(L, wrapped_batch, inside_begin);
    TimeBatch(L, bare_batch, inside_begin);
  }
  double wrapped_fastest = 1, bare_fastest = 1;
  for (auto _ : state) {
    const double w = TimeBatch(L, wrapped_batch, inside_begin);
    const double b = TimeBatch(L, bare_batch, inside_begin);
    wrapped_fastest = std::min(wrapped_fastest, w);
    bare_fastest = std::min(bare_fastest, b);
    state.SetIterationTime(w + b);
  }
  state.counters["wrapped_ns"] = wrapped_fastest / kCallsPerBatch * 1e9;
  state.counters["bare_ns"] = bare_fastest / kCallsPerBatch * 1e9;
  state.counters["ratio"] = wrapped_fastest / bare_fastest;
  glFinish();
}

// Runs the chunk in the bench's state; false when it raises.
bool RunChunk(lua_State* L, const std::string& chunk) {
  if (luaL_loadstring(L, chunk.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0) return true;
  lua_pop(L, 1);
  return false;
}

void BM_KeptArrays(benchmark::State& state, const char* setup, const char* cleanup) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  lua_State* L = Setup();
  if (!L || !RunChunk(L, "numbers = {} for i = 1, 10000 do numbers[i] = i end")) {
    state.SkipWithError("no window");
    return;
  }
  double held = 0;
  for (auto _ : state) {
    RunChunk(L, setup);
    const size_t before = mallinfo2().uordblks;
    RunChunk(L, "for i = 1, 2000 do gl.VertexPointer(2, 'FLOAT', numbers) end");
    held = std::max(held, (double(mallinfo2().uordblks) - double(before)) / 1e6);
    RunChunk(L, cleanup);
  }
  state.counters["MB_held"] = held;
}

BENCHMARK_CAPTURE(BM_KeptArrays, AfterARefusedBegin, "gl.Begin('TEXTURE_2D')", "gl.End()")
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_KeptArrays, AfterABeginCompiledIntoAList,
                  "gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('POINTS') gl.EndList()",
                  "gl.End()")
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_KeptArrays, WithTheClientStatePushed,
                  "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')", "gl.PopClientAttrib()")
    ->Iterations(3);

BENCHMARK_CAPTURE(BM_GlCall, Vertex, "gl.Vertex(1.5, 2.5)", "bare_vertex(1.5, 2.5)", true)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, Color, "gl.Color(0.25, 0.5, 1)", "bare_color(0.25, 0.5, 1)", false)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, Enable, "gl.Enable('BLEND')", "bare_enable('BLEND')", false)
    ->UseManualTime();

}  // namespace
