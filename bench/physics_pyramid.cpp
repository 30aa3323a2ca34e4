// What the script's physics costs beside Box2D itself: a pyramid of 20 rows
// (210 boxes) stepped 600 times at 1/60 s with 8 velocity and 3 position
// iterations, once by a game in dovrik that reads every body's position
// after each step, once by Box2D directly in this process. Both figures are
// CPU milliseconds per step; `ratio` is the script's over Box2D's. The two
// scenes are built alike, so they end in the same positions (`same_result`).
// Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/physics_pyramid
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "DovrikGame.h"

namespace {

constexpr int kRows = 20;
constexpr int kSteps = 600;

// The scene and the timed loop; prints "pyramid <ms per step> <checksum>".
constexpr char kPyramidGame[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function render() end\n"
    "function gcstep() end\n"
    "function fuckshit() return '' end\n"
    "local function Pyramid()\n"
    "  local world = b2.World(b2.Vec2(0, -10), true)\n"
    "  local ground = world:CreateBody(b2.BodyDef())\n"
    "  local floor = b2.PolygonShape()\n"
    "  floor:SetAsBox(40, 0.5, b2.Vec2(0, -0.5), 0)\n"
    "  ground:CreateFixture(floor, 0)\n"
    "  local box = b2.PolygonShape()\n"
    "  box:SetAsBox(0.5, 0.5)\n"
    "  local def = b2.BodyDef()\n"
    "  def.type = b2.BodyDef.dynamicBody\n"
    "  local bodies = {}\n"
    "  local x = b2.Vec2(-7, 0.75)\n"
    "  for i = 0, 19 do\n"
    "    local y = b2.Vec2(x.x, x.y)\n"
    "    for j = i, 19 do\n"
    "      def.position = y\n"
    "      local body = world:CreateBody(def)\n"
    "      body:CreateFixture(box, 5)\n"
    "      bodies[#bodies + 1] = body\n"
    "      y.x = y.x + 1.125\n"
    "    end\n"
    "    x.x = x.x + 0.5625\n"
    "    x.y = x.y + 1.25\n"
    "  end\n"
    "  return world, bodies\n"
    "end\n"
    "function UI_Loop()\n"
    "  local world, bodies = Pyramid()\n"
    "  local sum = 0\n"
    "  local start = os.clock()\n"
    "  for step = 1, 600 do\n"
    "    world:Step(1 / 60, 8, 3)\n"
    "    for i = 1, #bodies do\n"
    "      local p = bodies[i].position\n"
    "      sum = sum + p.x + p.y\n"
    "    end\n"
    "  end\n"
    "  local ms = (os.clock() - start) * 1000 / 600\n"
    "  print(string.format('pyramid %.6f %.17g', ms, sum))\n"
    "  TriggerExit()\n"
    "end\n";

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The same scene in Box2D directly: CPU ms per step and the checksum.
std::pair<double, double> PyramidInCpp() {
  b2World world(b2Vec2(0, -10));
  world.SetAllowSleeping(true);
  b2BodyDef ground_def;
  b2Body* ground = world.CreateBody(&ground_def);
  b2PolygonShape floor;
  floor.SetAsBox(40, 0.5f, b2Vec2(0, -0.5f), 0);
  ground->CreateFixture(&floor, 0);
  b2PolygonShape box;
  box.SetAsBox(0.5f, 0.5f);
  b2BodyDef def;
  def.type = b2_dynamicBody;
  std::vector<b2Body*> bodies;
  b2Vec2 x(-7, 0.75f);
  for (int i = 0; i < kRows; ++i) {
    b2Vec2 y = x;
    for (int j = i; j < kRows; ++j) {
      def.position = y;
      b2Body* body = world.CreateBody(&def);
      body->CreateFixture(&box, 5);
      bodies.push_back(body);
      y.x += 1.125f;
    }
    x.x += 0.5625f;
    x.y += 1.25f;
  }
  double sum = 0;
  const double start = ThreadCpuSeconds();
  for (int step = 0; step < kSteps; ++step) {
    world.Step(static_cast<float>(1.0 / 60), 8, 3);
    for (const b2Body* body : bodies) {
      const b2Vec2& p = body->GetPosition();
      sum = sum + p.x + p.y;
    }
  }
  return {(ThreadCpuSeconds() - start) * 1e3 / kSteps, sum};
}

// The script's ms per step and checksum; negative ms when dovrik failed.
std::pair<double, double> PyramidInScript(const TempTree& game) {
  if (!RunDovrik(game)) return {-1, 0};
  std::string log = ReadFile(game.Path("log.txt"));
  size_t at = log.find("] pyramid ");
  double ms = -1, sum = 0;
  if (at == std::string::npos ||
      std::sscanf(log.c_str() + at, "] pyramid %lf %lf", &ms, &sum) != 2)
    return {-1, 0};
  return {ms, sum};
}

void BM_Pyramid600Steps(benchmark::State& state) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  TempTree game;
  MakeGame(game, kPyramidGame);

  double script_ms = 0, cpp_ms = 0;
  bool same = true;
  for (auto _ : state) {
    auto [in_script, script_sum] = PyramidInScript(game);
    if (in_script < 0) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    auto [in_cpp, cpp_sum] = PyramidInCpp();
    script_ms += in_script;
    cpp_ms += in_cpp;
    same = same && script_sum == cpp_sum;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["script_ms_per_step"] = script_ms / runs;
  state.counters["cpp_ms_per_step"] = cpp_ms / runs;
  state.counters["ratio"] = script_ms / cpp_ms;
  state.counters["same_result"] = same ? 1 : 0;
}
BENCHMARK(BM_Pyramid600Steps)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
