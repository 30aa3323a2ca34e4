// What the process gives back and what a steady frame faults in: dovrik on
// a game that loads ten 2000x2000 pictures, draws them, drops them and
// collects them (resident set at its peak, sampled each frame and as the
// kernel counts it, and after the drop), and on one that draws 94 texts of
// one glyph each at 800 pixels, each on an atlas page of its own (minor
// page faults and CPU time a frame once all are made). Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/memory_return
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "DovrikGame.h"
#include "PictureFiles.h"

namespace {

constexpr char kCommon[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function gcstep() collectgarbage('step') end\n"
    "function fuckshit() return '' end\n"
    LUA_RSS_FUNCTION
    "local function minor_faults()\n"
    "  local f = io.open('/proc/self/stat')\n"
    "  local fields = {}\n"
    "  for v in f:read('*l'):gsub('^.*%) ', ''):gmatch('%S+') do fields[#fields + 1] = v end\n"
    "  f:close()\n"
    "  return tonumber(fields[8])\n"
    "end\n"
    "local n, quit_after = 0, tonumber(os.getenv('QUIT_AFTER'))\n"
    "function UI_Loop()\n"
    "  n = n + 1\n"
    "  if frame_hook then frame_hook(n) end\n"
    "  if n >= quit_after then TriggerExit() end\n"
    "end\n";

// Loaded in frame 2, drawn until frame 5, then dropped and collected.
constexpr char kPictures[] =
    "local pictures, peak = {}, 0\n"
    "function render()\n"
    "  if n == 2 then for i = 1, 10 do pictures[i] = Texture('picture' .. i) end end\n"
    "  for _, p in pairs(pictures) do\n"
    "    p:SetTexture()\n"
    "    gl.Begin('QUADS')\n"
    "    gl.TexCoord(0, 0) gl.Vertex(0, 0) gl.TexCoord(1, 0) gl.Vertex(8, 0)\n"
    "    gl.TexCoord(1, 1) gl.Vertex(8, 8) gl.TexCoord(0, 1) gl.Vertex(0, 8)\n"
    "    gl.End()\n"
    "    SetNoTexture()\n"
    "  end\n"
    "end\n"
    "function frame_hook(frame)\n"
    "  peak = math.max(peak, rss())\n"
    "  if frame == 5 then pictures = {} collectgarbage('collect') collectgarbage('collect') end\n"
    "  if frame == quit_after then\n"
    "    io.stderr:write(string.format('peak_MiB %.1f\\n', peak))\n"
    "    io.stderr:write(string.format('dropped_MiB %.1f\\n', rss()))\n"
    "    io.stderr:write(string.format('kept_of_peak %.3f\\n', rss() / peak))\n"
    "  end\n"
    "end\n";

// 94 one-glyph texts (codes 33-126) made in the first frame; faults and CPU
// counted from frame 50 to the last.
constexpr char kGlyphs[] =
    "local frames, faults, clock = {}, 0, 0\n"
    "function render()\n"
    "  local w, h = GetScreenX(), GetScreenY()\n"
    "  for i = #frames + 1, 94 do\n"
    "    frames[i] = TextFrame_Make(string.char(32 + i))\n"
    "    frames[i]:SetTextSize(800.5 / h)\n"
    "  end\n"
    "  for i, f in ipairs(frames) do\n"
    "    f:UpdateSize(w, h)\n"
    "    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 70, 0, 0, w - 1, h - 1)\n"
    "    f:Render()\n"
    "  end\n"
    "end\n"
    "function frame_hook(frame)\n"
    "  if frame == 50 then faults, clock = minor_faults(), os.clock() end\n"
    "  if frame == quit_after then\n"
    "    local frames_counted = frame - 50\n"
    "    io.stderr:write(string.format('faults_a_frame %.1f\\n', (minor_faults() - faults) / frames_counted))\n"
    "    io.stderr:write(string.format('frame_cpu_ms %.2f\\n', (os.clock() - clock) * 1e3 / frames_counted))\n"
    "    io.stderr:write(string.format('rss_MiB %.1f\\n', rss()))\n"
    "  end\n"
    "end\n";

void BM_Memory(benchmark::State& state, const char* script, int frames, bool with_pictures) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  TempTree game;
  MakeGame(game, std::string(kCommon) + script);
  if (with_pictures) {
    std::string picture = picturetest::Png(2000, 2000, [](int x, int y) {
      return picturetest::Rgba{x & 255, y & 255, (x ^ y) & 255, 255};
    });
    for (int i = 1; i <= 10; ++i) game.File("data/picture" + std::to_string(i) + ".png", picture);
  }
  for (auto _ : state) {
    rusage usage{};
    if (!RunDovrik(game, {{"QUIT_AFTER", std::to_string(frames)}}, &usage)) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    state.SetIterationTime(CpuSeconds(usage));
    // The game samples once a frame; the kernel's figure also holds the
    // peak inside a frame, where the pictures load.
    state.counters["max_resident_MiB"] = double(usage.ru_maxrss) / 1024;
    for (const auto& [name, value] :
         GameFigures(game, {"peak_", "dropped_", "kept_", "faults_", "frame_", "rss_"})) {
      state.counters[name] = value;
    }
  }
}

BENCHMARK_CAPTURE(BM_Memory, ten_2000px_pictures_dropped, kPictures, 30, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memory, glyphs_800px_frame, kGlyphs, 150, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
