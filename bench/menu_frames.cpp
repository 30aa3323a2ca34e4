// Frame time of a long menu against its item count, 1,000 to 100,000
// option items seen through a view of about 30 cells, headless. The clock
// follows the time each frame really took, so a frame replays as many
// 10 ms input steps as the last one lasted, as in the running program: a
// cost that grows with those steps feeds on itself and grows without
// bound, which the "steps" counter shows. The window is minimised, so the
// frame logic, input, layout and pings are timed, not the drawing. Idle frames carry time alone;
// key frames also press or release the down arrow, which moves the
// selection and so tells every item.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/input/InputFakes.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"
#include "Wexel/widgets/MenuFrame.h"
#include "Wexel/widgets/MenuItems.h"

namespace {

using WallClock = std::chrono::steady_clock;

void RunMenu(benchmark::State& state, bool press_keys) {
  const int items = int(state.range(0));
  InitSystem();
  ManualClock clock;
  system()->SetClockForTesting(&clock);
  window()->CreateHeadlessForTesting(1024, 768);
  // Minimised: a headless window has no GL to draw the text with.
  window()->SetOsStateForTesting(1024, 768, true, true);
  window()->GetOsData()->find_joysticks = [] { return JoystickList(); };
  std::unique_ptr<Font> font(Font::Load(InputStream(kDejaVuSans)));
  InitDefaultFrameStyle(font.get());

  auto* menu = new MenuFrame(1, true, gDefaultMenuView, nullptr, kMenuMouseClick);
  const std::vector<std::string> options = {"Off", "On"};
  std::vector<int> results(items);
  for (int i = 0; i < items; ++i) {
    menu->AddItem(new StringSelectMenuItem("Option " + std::to_string(i), options, 0, &results[i],
                                           gDefaultMenuView),
                  i);
  }
  auto* focus = new FocusFrame(new MaxHeightFrame(menu, 0.8f));
  window()->AddFrame(focus, 0, 0, 0, 0, 0);
  focus->RequestFocus();
  clock.now += 16;
  system()->Think();  // the first layout of every item, not timed

  int last_ms = 16;
  int64_t steps = 0;
  bool down = false;
  for (auto _ : state) {
    const int elapsed = std::max(16, last_ms);
    steps += elapsed / 10;
    if (press_keys) {
      down = !down;
      QueueInputRecord(window()->GetOsData(), clock.now + elapsed, kKeyDown, down ? 1 : 0);
    } else {
      QueueInputRecord(window()->GetOsData(), clock.now + elapsed, kNoKey, 0);
    }
    const WallClock::time_point start = WallClock::now();
    clock.now += elapsed;
    system()->Think();
    last_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - start)
                      .count());
  }
  state.counters["items"] = items;
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
  state.counters["last_ms"] = last_ms;
  ShutDownSystem();  // the frames go before the font they use
}

void BM_MenuIdleFrame(benchmark::State& state) { RunMenu(state, false); }
void BM_MenuKeyFrame(benchmark::State& state) { RunMenu(state, true); }

BENCHMARK(BM_MenuIdleFrame)
    ->Arg(1000)->Arg(10000)->Arg(40000)->Arg(100000)
    ->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuKeyFrame)
    ->Arg(1000)->Arg(10000)->Arg(40000)->Arg(100000)
    ->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
