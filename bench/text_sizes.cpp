// What text costs by its pixel size: peak resident set and CPU time of
// dovrik on games that show one small text, a hundred large ones at one size
// or at a hundred sizes, a title whose size pulses every frame, a new text
// frame made every frame, and an atlas growing by 94 glyphs at once or by
// one a frame (with the longest frame a new glyph took). Run by hand under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/text_sizes
// Each game reports from inside: the resident set at frame 1,000 and at its
// last frame, and for the title the CPU time a frame takes held still and
// then pulsing, in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "DovrikGame.h"

namespace {

// Leaves after QUIT_AFTER frames, writing "rss_at <frame> <MB>" at frame
// 1,000 and at the last one. show() sizes, places and draws a frame.
constexpr char kCommon[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function gcstep() collectgarbage('step') end\n"
    "function fuckshit() return '' end\n"
    "local function px(p) return (p + 0.5) / GetScreenY() end\n"
    LUA_RSS_FUNCTION
    "local function show(f, x, y)\n"
    "  local w, h = GetScreenX(), GetScreenY()\n"
    "  f:UpdateSize(w, h)\n"
    "  f:SetPosition(x, y, 0, 0, w - 1, h - 1)\n"
    "  f:Render()\n"
    "end\n"
    "local quit_after, n = tonumber(os.getenv('QUIT_AFTER')), 0\n"
    "function UI_Loop(dt)\n"
    "  n = n + 1\n"
    "  if frame_hook then frame_hook(n, dt) end\n"
    "  if n == 1000 or n == quit_after then\n"
    "    io.stderr:write(string.format('rss_at_%d %.1f\\n', n, rss()))\n"
    "  end\n"
    "  if n >= quit_after then TriggerExit() end\n"
    "end\n";

constexpr char kOneSmallText[] =
    "local t\n"
    "function render()\n"
    "  t = t or TextFrame_Make('Score: 12345')\n"
    "  t:SetTextSize(px(19))\n"
    "  show(t, 10, 10)\n"
    "end\n";

// A hundred texts, text i at pixel size FIRST_PX + (i - 1) * PX_STEP; each
// reads TEXT when set, else "Title i".
constexpr char kHundredTexts[] =
    "local frames = {}\n"
    "local first, step = tonumber(os.getenv('FIRST_PX')), tonumber(os.getenv('PX_STEP'))\n"
    "function render()\n"
    "  for i = 1, 100 do\n"
    "    if not frames[i] then\n"
    "      frames[i] = TextFrame_Make(os.getenv('TEXT') or 'Title ' .. i)\n"
    "      frames[i]:SetTextSize(px(first + (i - 1) * step))\n"
    "    end\n"
    "    show(frames[i], (i % 10) * 90, (i % 7) * 60)\n"
    "  end\n"
    "end\n";

// Held still at CENTRE of the window height for HOLD frames, then pulsing
// by a tenth of it around there; writes the CPU time a frame took in each.
constexpr char kPulsingTitle[] =
    "local title\n"
    "local centre, hold = tonumber(os.getenv('CENTRE')), tonumber(os.getenv('HOLD'))\n"
    "local frame, t0, still = 0\n"
    "function render()\n"
    "  frame = frame + 1\n"
    "  title = title or TextFrame_Make('Game Title')\n"
    "  if frame == 11 then t0 = os.clock() end\n"
    "  if frame == hold + 1 then\n"
    "    still = (os.clock() - t0) / (hold - 10)\n"
    "    io.stderr:write(string.format('still_frame_cpu_ms %.3f\\n', still * 1e3))\n"
    "    t0 = os.clock()\n"
    "  end\n"
    "  local size = centre\n"
    "  if frame > hold then size = centre + centre / 10 * math.sin(frame * 0.37) end\n"
    "  title:SetTextSize(size)\n"
    "  show(title, 20, 100)\n"
    "end\n"
    "function gcstep()\n"
    "  collectgarbage('step')\n"
    "  if frame == tonumber(os.getenv('QUIT_AFTER')) then\n"
    "    local pulse = (os.clock() - t0) / (frame - hold)\n"
    "    io.stderr:write(string.format('pulse_frame_cpu_ms %.3f\\n', pulse * 1e3))\n"
    "    io.stderr:write(string.format('pulse_over_still %.2f\\n', pulse / still))\n"
    "  end\n"
    "end\n";

// 94 texts of one glyph each (codes 33-126) at GLYPH_PX pixels, made in
// the first frame or, with ONE_A_FRAME=1, one more each frame; writes the
// longest wall-clock frame among those that brought a glyph after the
// first two, and the median of the frames after the last.
constexpr char kGlyphGrowth[] =
    "local size, one_a_frame = tonumber(os.getenv('GLYPH_PX')), os.getenv('ONE_A_FRAME') == '1'\n"
    "local frames, growing, still = {}, 0, {}\n"
    "function render()\n"
    "  local want = one_a_frame and math.min(#frames + 1, 94) or 94\n"
    "  while #frames < want do\n"
    "    local f = TextFrame_Make(string.char(32 + #frames + 1))\n"
    "    f:SetTextSize(px(size))\n"
    "    frames[#frames + 1] = f\n"
    "  end\n"
    "  for i, f in ipairs(frames) do show(f, (i % 10) * 100, math.floor(i / 10) * 70) end\n"
    "end\n"
    "function frame_hook(n, dt)\n"
    "  if n > 3 and n <= 95 then growing = math.max(growing, dt) end\n"
    "  if n > 100 then still[#still + 1] = dt end\n"
    "  if n == tonumber(os.getenv('QUIT_AFTER')) then\n"
    "    table.sort(still)\n"
    "    io.stderr:write(string.format('stall_new_glyph_max_ms %d\\n', growing))\n"
    "    io.stderr:write(string.format('stall_still_median_ms %d\\n', still[math.ceil(#still / 2)]))\n"
    "  end\n"
    "end\n";

constexpr char kNewTextEveryFrame[] =
    "local made = 0\n"
    "function render()\n"
    "  made = made + 1\n"
    "  show(TextFrame_Make('Text number ' .. made), 10, 10)\n"
    "end\n";

void BM_TextSizes(benchmark::State& state, const char* script, int frames,
                  std::vector<std::pair<std::string, std::string>> env) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  TempTree game;
  MakeGame(game, std::string(kCommon) + script);
  env.emplace_back("QUIT_AFTER", std::to_string(frames));
  for (auto _ : state) {
    rusage usage{};
    if (!RunDovrik(game, env, &usage)) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    double cpu = CpuSeconds(usage);
    state.SetIterationTime(cpu);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["frame_cpu_ms"] = cpu / frames * 1e3;
    // What the game wrote: "name value" lines among dovrik's own.
    for (const auto& [name, value] :
         GameFigures(game, {"rss_at_", "still_", "pulse_", "stall_"})) {
      state.counters[name] = value;
    }
  }
}

#define TEXT_BENCH(name, script, frames, ...)                            \
  BENCHMARK_CAPTURE(BM_TextSizes, name, script, frames, {__VA_ARGS__}) \
      ->UseManualTime()                                                  \
      ->Iterations(1)                                                    \
      ->Unit(benchmark::kMillisecond)

TEXT_BENCH(one_19px_text, kOneSmallText, 200);
TEXT_BENCH(hundred_texts_512px, kHundredTexts, 5, {"FIRST_PX", "512"}, {"PX_STEP", "0"});
TEXT_BENCH(hundred_texts_463_to_562px, kHundredTexts, 5, {"FIRST_PX", "463"}, {"PX_STEP", "1"});
// About 30 distinct glyphs a text, the peer comparison's fox workload.
TEXT_BENCH(hundred_fox_texts_463_to_562px, kHundredTexts, 20, {"FIRST_PX", "463"}, {"PX_STEP", "1"},
           {"TEXT", "The quick brown fox jumps over 0123456789"});
TEXT_BENCH(title_pulsing_at_0_65, kPulsingTitle, 600, {"CENTRE", "0.65"}, {"HOLD", "300"});
TEXT_BENCH(title_pulsing_at_0_3, kPulsingTitle, 600, {"CENTRE", "0.3"}, {"HOLD", "300"});
TEXT_BENCH(title_pulsing_at_0_65_10000_frames, kPulsingTitle, 10000, {"CENTRE", "0.65"},
           {"HOLD", "600"});
TEXT_BENCH(new_19px_text_every_frame, kNewTextEveryFrame, 10000);
TEXT_BENCH(glyphs_300px_at_once, kGlyphGrowth, 200, {"GLYPH_PX", "300"}, {"ONE_A_FRAME", "0"});
TEXT_BENCH(glyphs_300px_one_a_frame, kGlyphGrowth, 200, {"GLYPH_PX", "300"}, {"ONE_A_FRAME", "1"});
TEXT_BENCH(glyphs_511px_one_a_frame, kGlyphGrowth, 200, {"GLYPH_PX", "511"}, {"ONE_A_FRAME", "1"});
TEXT_BENCH(glyphs_800px_at_once, kGlyphGrowth, 200, {"GLYPH_PX", "800"}, {"ONE_A_FRAME", "0"});
TEXT_BENCH(glyphs_800px_one_a_frame, kGlyphGrowth, 200, {"GLYPH_PX", "800"}, {"ONE_A_FRAME", "1"});

}  // namespace
