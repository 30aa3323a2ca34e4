// What a frame of the whole runtime costs in CPU time: dovrik run as a
// player runs it, on a game that draws nothing, on one that draws 1,000
// text frames and on one that draws 10,000 quads through gl. Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/dovrik_frames
// Start-up is measured apart: the per-frame figure is the difference
// between a long and a short run, divided by the frames between them.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "DovrikGame.h"

namespace {

constexpr int kShortRun = 10;
constexpr int kLongRun = 110;

constexpr char kEmptyGame[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function render() end\n"
    "function gcstep() end\n";

constexpr char kTextGame[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "local frames = {}\n"
    "function wrap_init()\n"
    "  for i = 1, 1000 do frames[i] = TextFrame_Make('text frame ' .. i) end\n"
    "end\n"
    "function render()\n"
    "  local w, h = GetScreenX(), GetScreenY()\n"
    "  for i, f in ipairs(frames) do\n"
    "    f:UpdateSize(w, h)\n"
    "    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 7, 0, 0, w - 1, h - 1)\n"
    "    f:Render()\n"
    "  end\n"
    "end\n"
    "function gcstep() collectgarbage('step') end\n";

// 10,000 quads in immediate mode, a colour and four corners each.
constexpr char kQuadsGame[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function render()\n"
    "  gl.Disable('TEXTURE_2D')\n"
    "  gl.Begin('QUADS')\n"
    "  for i = 0, 9999 do\n"
    "    local x, y = (i % 100) * 10, math.floor(i / 100) * 7\n"
    "    gl.Color(i % 7 / 7, 0.5, 1 - i % 5 / 5)\n"
    "    gl.Vertex(x, y) gl.Vertex(x + 8, y) gl.Vertex(x + 8, y + 6) gl.Vertex(x, y + 6)\n"
    "  end\n"
    "  gl.End()\n"
    "end\n"
    "function gcstep() collectgarbage('step') end\n";

// Leaves after the number of frames in QUIT_AFTER; keeps no state.
constexpr char kQuit[] =
    "function fuckshit() return '' end\n"
    "local quit_after, n = tonumber(os.getenv('QUIT_AFTER')), 0\n"
    "function UI_Loop() n = n + 1 if n >= quit_after then TriggerExit() end end\n";

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of one run of the game for that many frames; negative when
// the game did not end cleanly.
double RunGame(const TempTree& game, int frames) {
  double before = ChildrenCpuSeconds();
  if (!RunDovrik(game, {{"QUIT_AFTER", std::to_string(frames)}})) return -1;
  return ChildrenCpuSeconds() - before;
}

void BM_DovrikFrames(benchmark::State& state, const char* script) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  TempTree game;
  MakeGame(game, std::string(script) + kQuit);

  double startup = 0, per_frame = 0;
  for (auto _ : state) {
    double short_run = RunGame(game, kShortRun);
    double long_run = RunGame(game, kLongRun);
    if (short_run < 0 || long_run < 0) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    state.SetIterationTime(long_run);
    startup += short_run;
    per_frame += (long_run - short_run) / (kLongRun - kShortRun);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["startup_cpu_ms"] = startup / runs * 1e3;
  state.counters["frame_cpu_us"] = per_frame / runs * 1e6;
  state.counters["frame_cpu_ms"] = per_frame / runs * 1e3;
}
BENCHMARK_CAPTURE(BM_DovrikFrames, empty_game, kEmptyGame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DovrikFrames, text_frames_1000, kTextGame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DovrikFrames, gl_quads_10000, kQuadsGame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
