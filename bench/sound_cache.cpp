// What the sound cache holds as a game plays: a short sound played every
// frame from ever new distances (a new volume each time), and a long mono
// piece faded in over 16 steps. Peak resident set and the game's own
// figures: the resident set before and after, and the CPU time of the
// first fade step (the decoding) and of the slowest later one. Run by hand
// under an X server, for instance
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/sound_cache
// PIECE_MINUTES sets the piece's length (default 5).
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DovrikGame.h"

namespace {

constexpr char kCommon[] =
    "function generic_wrap(f, ...) return f(...) end\n"
    "function wrap_init() end\n"
    "function gcstep() end\n"
    "function render() end\n"
    "function fuckshit() return '' end\n"
    LUA_RSS_FUNCTION
    "local n = 0\n";

// 5,000 frames, each playing the blip at a volume no earlier frame used, as
// a source that comes ever closer (its volume passes 1 at frame 15).
constexpr char kFromEverNewDistances[] =
    "function UI_Loop()\n"
    "  n = n + 1\n"
    "  PlaySound_Core('blip', n * 0.07)\n"
    "  if n == 100 then io.stderr:write(string.format('rss_at_100 %.1f\\n', rss())) end\n"
    "  if n == 5000 then\n"
    "    io.stderr:write(string.format('rss_at_5000 %.1f\\n', rss()))\n"
    "    TriggerExit()\n"
    "  end\n"
    "end\n";

// One fade step a frame, after a first frame that measures the start.
constexpr char kFadeIn[] =
    "local slowest = 0\n"
    "function UI_Loop()\n"
    "  n = n + 1\n"
    "  if n == 1 then io.stderr:write(string.format('rss_before %.1f\\n', rss())) return end\n"
    "  local start = os.clock()\n"
    "  ControlSound_Core('piece', (n - 1) / 16, false)\n"
    "  local took = (os.clock() - start) * 1000\n"
    "  if n == 2 then\n"
    "    io.stderr:write(string.format('rss_step_1 %.1f\\nstep_1_ms %.1f\\n', rss(), took))\n"
    "  else\n"
    "    slowest = math.max(slowest, took)\n"
    "  end\n"
    "  if n == 17 then\n"
    "    io.stderr:write(string.format('rss_step_16 %.1f\\n', rss()))\n"
    "    io.stderr:write(string.format('slowest_later_step_ms %.1f\\n', slowest))\n"
    "    TriggerExit()\n"
    "  end\n"
    "end\n";

// A mono 16-bit file of a quiet tone.
bool WriteTone(const std::string& path, int format, long long frames) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) return false;
  std::vector<short> chunk(44100);
  for (long long done = 0; done < frames; done += static_cast<long long>(chunk.size())) {
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<short>(3000 * std::sin(2 * M_PI * double(done + long(i)) / 100));
    sf_writef_short(sf, chunk.data(), std::min<long long>(frames - done, long(chunk.size())));
  }
  sf_close(sf);
  return true;
}

void BM_SoundCache(benchmark::State& state, const char* script) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  TempTree game;
  MakeGame(game, std::string(kCommon) + script);
  const char* minutes = getenv("PIECE_MINUTES");
  const long long piece_frames = 44100LL * 60 * (minutes ? atoi(minutes) : 5);
  if (!WriteTone(game.Path("data/blip.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4410) ||
      !WriteTone(game.Path("data/piece.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, piece_frames)) {
    state.SkipWithError("cannot write the sounds");
    return;
  }
  for (auto _ : state) {
    rusage usage{};
    if (!RunDovrik(game, {}, &usage)) {
      state.SkipWithError(("dovrik failed; its log: " + ReadFile(game.Path("log.txt"))).c_str());
      return;
    }
    double cpu = CpuSeconds(usage);
    state.SetIterationTime(cpu);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    for (const auto& [name, value] : GameFigures(game, {"rss_", "step_", "slowest_"})) {
      state.counters[name] = value;
    }
  }
}

BENCHMARK_CAPTURE(BM_SoundCache, from_ever_new_distances, kFromEverNewDistances)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoundCache, long_mono_piece_faded_in, kFadeIn)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
