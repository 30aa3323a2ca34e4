// CPU cost of one frame of the loop: System::Think over an empty tree and
// over 1,000 frames in the root tableau. Headless runs time the frame logic
// alone; with a display, a real window adds clearing, drawing and the swap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

namespace {

class EmptyFrame : public WexelFrame {
 public:
  void Render() const override {}
};

void RunFrames(benchmark::State& state, bool real_window) {
  if (real_window && !(getenv("DISPLAY") && *getenv("DISPLAY"))) {
    state.SkipWithError("needs an X display");
    return;
  }
  InitSystem();
  WexelWindow* w = window();
  int frames = int(state.range(0));
  for (int i = 0; i < frames; ++i)
    w->AddFrame(new EmptyFrame, float(i % 100) / 100.0f, float(i / 100) / 10.0f, 0, 0, i % 7);
  if (real_window)
    w->Create(1024, 768, false, WindowSettings());
  else
    w->CreateHeadlessForTesting(1024, 768);
  for (auto _ : state) benchmark::DoNotOptimize(system()->Think());
  state.counters["frames"] = frames;
  ShutDownSystem();
}

void BM_ThinkHeadless(benchmark::State& state) { RunFrames(state, false); }
void BM_ThinkWindow(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_ThinkHeadless)->Arg(0)->Arg(1000);
BENCHMARK(BM_ThinkWindow)->Arg(0)->Arg(1000);

}  // namespace
