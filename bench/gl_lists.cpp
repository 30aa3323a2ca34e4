// What the script's display lists cost a frame in CPU time: dovrik run as a
// player runs it on games that call lists of many small Begins, of one
// Begin, of one sprite each, of state alone, and of many calls of a long
// list. Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/gl_lists
// With DOVRIK_COMPARE naming another build of dovrik, each run of this one
// is followed by a run of that one on the same game, and the counters give
// both and their ratio (this one over that one). The per-frame figure is
// the difference between a long and a short run, divided by the frames
// between them, so that start-up and the lists' making drop out.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "DovrikGame.h"

namespace {

constexpr int kShortRun = 10;
constexpr int kLongRun = 110;

constexpr char kGameStart[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function gcstep() end\n"
    "function fuckshit() return '' end\n"
    "local quit_after, n = tonumber(os.getenv('QUIT_AFTER')), 0\n"
    "function UI_Loop() n = n + 1 if n >= quit_after then TriggerExit() end end\n"
    "local lists\n";

// 2,000 triangles of a few pixels, each in a Begin of its own, in one list
// called ten times a frame; at x0 on screen, or past its right edge.
std::string TrianglesGame(const char* x0) {
  return "function render()\n"
         "  if not lists then\n"
         "    lists = gl.GenLists(1)\n"
         "    gl.NewList(lists, 'COMPILE')\n"
         "    for i = 0, 1999 do\n"
         "      local x, y = " +
         std::string(x0) +
         " + (i % 50) * 20, math.floor(i / 50) * 18\n"
         "      gl.Begin('TRIANGLES') gl.Vertex(x, y) gl.Vertex(x + 3, y) gl.Vertex(x, y + 3)\n"
         "      gl.End()\n"
         "    end\n"
         "    gl.EndList()\n"
         "  end\n"
         "  gl.Disable('TEXTURE_2D') gl.Color(1, 0.5, 0.2)\n"
         "  for i = 1, 10 do gl.CallList(lists) end\n"
         "end\n";
}

// The same 2,000 triangles in one Begin.
constexpr char kOneBeginGame[] =
    "function render()\n"
    "  if not lists then\n"
    "    lists = gl.GenLists(1)\n"
    "    gl.NewList(lists, 'COMPILE')\n"
    "    gl.Begin('TRIANGLES')\n"
    "    for i = 0, 1999 do\n"
    "      local x, y = (i % 50) * 20, math.floor(i / 50) * 18\n"
    "      gl.Vertex(x, y) gl.Vertex(x + 3, y) gl.Vertex(x, y + 3)\n"
    "    end\n"
    "    gl.End()\n"
    "    gl.EndList()\n"
    "  end\n"
    "  gl.Disable('TEXTURE_2D') gl.Color(1, 0.5, 0.2)\n"
    "  for i = 1, 10 do gl.CallList(lists) end\n"
    "end\n";

// 200 sprites, each a list of its own: a colour and a textured quad.
constexpr char kSpritesGame[] =
    "function render()\n"
    "  if not lists then\n"
    "    lists = {}\n"
    "    for i = 0, 199 do\n"
    "      local x, y = (i % 20) * 50, math.floor(i / 20) * 70\n"
    "      lists[i + 1] = gl.GenLists(1)\n"
    "      gl.NewList(lists[i + 1], 'COMPILE')\n"
    "      gl.Color(1, i % 3 / 3, 0.5, 1)\n"
    "      gl.Begin('QUADS')\n"
    "      gl.TexCoord(0, 0) gl.Vertex(x, y) gl.TexCoord(1, 0) gl.Vertex(x + 8, y)\n"
    "      gl.TexCoord(1, 1) gl.Vertex(x + 8, y + 8) gl.TexCoord(0, 1) gl.Vertex(x, y + 8)\n"
    "      gl.End()\n"
    "      gl.EndList()\n"
    "    end\n"
    "  end\n"
    "  gl.Disable('TEXTURE_2D')\n"
    "  for _, list in ipairs(lists) do gl.CallList(list) end\n"
    "end\n";

// 100 text frames drawn into one list, called once a frame.
constexpr char kTextGame[] =
    "local frames = {}\n"
    "for i = 1, 100 do\n"
    "  frames[i] = TextFrame_Make('text in a list ' .. i)\n"
    "  Text_SetColor(frames[i], 1, 1, 1, 1)\n"
    "  frames[i]:UpdateSize(300, 40)\n"
    "end\n"
    "function render()\n"
    "  if not lists then\n"
    "    lists = gl.GenLists(1)\n"
    "    gl.NewList(lists, 'COMPILE')\n"
    "    for i, f in ipairs(frames) do\n"
    "      f:SetPosition((i % 4) * 250, math.floor(i / 4) * 28, 0, 0, 1023, 767) f:Render()\n"
    "    end\n"
    "    gl.EndList()\n"
    "  end\n"
    "  gl.CallList(lists)\n"
    "end\n";

// A list of state alone (matrices, enables, a colour), called 1,000 times.
constexpr char kStateGame[] =
    "function render()\n"
    "  if not lists then\n"
    "    lists = gl.GenLists(1)\n"
    "    gl.NewList(lists, 'COMPILE')\n"
    "    gl.PushMatrix() gl.Translate(1, 2, 0) gl.Rotate(5, 0, 0, 1) gl.PopMatrix()\n"
    "    gl.Enable('BLEND') gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')\n"
    "    gl.Disable('BLEND') gl.Color(1, 1, 1, 1)\n"
    "    gl.EndList()\n"
    "  end\n"
    "  for i = 1, 1000 do gl.CallList(lists) end\n"
    "end\n";

// A list calling 32,767 times one that calls an empty list and holds
// 100,000 empty Begins; the empty list compiled again every frame, so that
// CallList's checks walk them all again.
constexpr char kNestedCallsGame[] =
    "function render()\n"
    "  if not lists then\n"
    "    lists = gl.GenLists(3)\n"
    "    gl.NewList(lists + 1, 'COMPILE') gl.CallList(lists + 2)\n"
    "    for i = 1, 100000 do gl.Begin('POINTS') gl.End() end\n"
    "    gl.EndList()\n"
    "    gl.NewList(lists, 'COMPILE')\n"
    "    for i = 1, 32767 do gl.CallList(lists + 1) end\n"
    "    gl.EndList()\n"
    "  end\n"
    "  gl.NewList(lists + 2, 'COMPILE') gl.EndList()\n"
    "  gl.CallList(lists)\n"
    "end\n";

// CPU seconds a frame of the game, by the given dovrik (null: this build);
// negative when a run did not end cleanly.
double FrameCpu(const TempTree& game, const char* dovrik) {
  const auto run = [&](int frames) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"QUIT_AFTER", std::to_string(frames)}};
    if (dovrik) env.emplace_back("DOVRIK", dovrik);
    rusage usage{};
    return RunDovrik(game, env, &usage) ? CpuSeconds(usage) : -1.0;
  };
  const double short_run = run(kShortRun), long_run = run(kLongRun);
  if (short_run < 0 || long_run < 0) return -1;
  return (long_run - short_run) / (kLongRun - kShortRun);
}

void BM_GlLists(benchmark::State& state, std::string script) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  const char* compare = getenv("DOVRIK_COMPARE");
  if (compare && !*compare) compare = nullptr;
  TempTree game;
  MakeGame(game, std::string(kGameStart) + script);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double frame = FrameCpu(game, nullptr);
    const double other = compare ? FrameCpu(game, compare) : 0;
    if (frame < 0 || other < 0) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    state.SetIterationTime(frame);
    ours += frame;
    theirs += other;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["frame_cpu_ms"] = ours / runs * 1e3;
  if (compare) {
    state.counters["compared_frame_cpu_ms"] = theirs / runs * 1e3;
    state.counters["ratio"] = ours / theirs;
  }
}

void Register() {
  const struct {
    const char* name;
    std::string script;
  } games[] = {
      {"triangles_2000_begins_x10", TrianglesGame("0")},
      {"triangles_2000_begins_x10_off_screen", TrianglesGame("2000")},
      {"triangles_2000_one_begin_x10", kOneBeginGame},
      {"sprites_200_lists", kSpritesGame},
      {"state_list_x1000", kStateGame},
      {"texts_100_in_a_list", kTextGame},
      {"calls_32767_of_100000_begins", kNestedCallsGame},
  };
  for (const auto& game : games) {
    benchmark::RegisterBenchmark(game.name, BM_GlLists, game.script)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
