// What the gl wrappers' checks cost: each wrapper against a bare Lua C
// function that makes the same OpenGL call with no checks, timed in turns
// in the same run; the loops call them as scripts do, through the global
// tables (gl.Vertex, bare.Vertex). The immediate-mode calls take their short
// road in these compiled loops, which no Lua C function has (ratio below 1).
// Run by hand under an X server, for instance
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

float Arg(lua_State* L, int index) { return static_cast<GLfloat>(lua_tonumber(L, index)); }

int BareVertex(lua_State* L) {
  glVertex2f(Arg(L, 1), Arg(L, 2));
  return 0;
}

int BareTexCoord(lua_State* L) {
  glTexCoord2f(Arg(L, 1), Arg(L, 2));
  return 0;
}

int BareColor(lua_State* L) {
  glColor3f(Arg(L, 1), Arg(L, 2), Arg(L, 3));
  return 0;
}

int BareNormal(lua_State* L) {
  glNormal3f(Arg(L, 1), Arg(L, 2), Arg(L, 3));
  return 0;
}

int BareBegin(lua_State*) {
  glBegin(GL_QUADS);
  return 0;
}

int BareEnd(lua_State*) {
  glEnd();
  return 0;
}

int BareEnable(lua_State*) {
  glEnable(GL_BLEND);
  return 0;
}

constexpr luaL_Reg kBare[] = {
    {"Vertex", BareVertex}, {"TexCoord", BareTexCoord}, {"Color", BareColor},
    {"Normal", BareNormal}, {"Begin", BareBegin},       {"End", BareEnd},
    {"Enable", BareEnable}, {nullptr, nullptr},
};

// One window and one Lua state with gl and the bare functions, for the run.
lua_State* Setup() {
  static lua_State* state = [] {
    InitSystem();
    if (!window()->Create(64, 64, false, WindowSettings())) return static_cast<lua_State*>(nullptr);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterGl(L);
    lua_settop(L, 0);
    luaL_register(L, "bare", kBare);
    lua_settop(L, 0);
    return L;
  }();
  return state;
}

// A batch of runs of the body, compiled once; `gl` stands for the table
// the body's calls go to.
int Batch(lua_State* L, const std::string& table, const std::string& body) {
  const std::string chunk = "local gl = " + table +
                            "\nreturn function()\n"
                            "  for i = 1, " +
                            std::to_string(kCallsPerBatch) + " do " + body + " end\nend";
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

// The body makes `calls` calls, inside a Begin or not.
void BM_GlCall(benchmark::State& state, const char* body, int calls, bool inside_begin) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  lua_State* L = Setup();
  if (!L) {
    state.SkipWithError("no window");
    return;
  }
  const int wrapped_batch = Batch(L, "_G.gl", body), bare_batch = Batch(L, "_G.bare", body);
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
  state.counters["wrapped_ns"] = wrapped_fastest / (kCallsPerBatch * calls) * 1e9;
  state.counters["bare_ns"] = bare_fastest / (kCallsPerBatch * calls) * 1e9;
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

BENCHMARK_CAPTURE(BM_GlCall, Vertex, "gl.Vertex(i, 2.5)", 1, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, TexCoord, "gl.TexCoord(i, 0.5)", 1, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, Color, "gl.Color(0.25, 0.5, 1)", 1, false)->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, Normal, "gl.Normal(0, 0, 1)", 1, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, BeginEnd, "gl.Begin('QUADS') gl.End()", 2, false)->UseManualTime();
// A textured quad as a sprite is drawn, inside one Begin.
BENCHMARK_CAPTURE(BM_GlCall, TexturedQuad,
                  "gl.TexCoord(0, 0) gl.Vertex(i, 1) gl.TexCoord(1, 0) gl.Vertex(i + 2, 1) "
                  "gl.TexCoord(1, 1) gl.Vertex(i + 2, 3) gl.TexCoord(0, 1) gl.Vertex(i, 3)",
                  8, true)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_GlCall, Enable, "gl.Enable('BLEND')", 1, false)->UseManualTime();

}  // namespace
