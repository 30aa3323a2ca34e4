// CPU cost of one frame of input replay: Input::Think over what the polling
// thread queues in 16 ms (mouse samples every 10 ms, plus 60 records per
// joystick per poll), headless and with a clock that moves 16 ms a frame.
#include <benchmark/benchmark.h>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/input/Input.h"
#include "Wexel/input/InputFakes.h"
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"

namespace {

class StillMouse : public KeyboardMouse {
 public:
  void Read(KeyboardMouseState* state) override {
    state->has_focus = true;
    state->has_mouse = true;
  }
};

void BM_InputFrame(benchmark::State& state) {
  int joysticks = int(state.range(0));
  InitSystem();
  ManualClock clock;
  system()->SetClockForTesting(&clock);
  window()->CreateHeadlessForTesting(1024, 768);
  OsWindowData* data = window()->GetOsData();
  data->find_joysticks = [joysticks] {
    JoystickList list;
    for (int i = 0; i < joysticks; ++i) list.push_back(std::make_unique<StillJoystick>());
    return list;
  };
  Os::RefreshJoysticks(data);
  InputPollingThread poller(data, std::make_unique<StillMouse>(), [&clock] { return clock.now; });
  input()->Think(false, 16);  // finds the joysticks
  for (auto _ : state) {
    // The polls that fall in this frame, then the frame itself.
    int next = clock.now + 16;
    for (int t = (clock.now / 10 + 1) * 10; t <= next; t += 10) {
      clock.now = t;
      poller.Poll();
    }
    clock.now = next;
    input()->Think(false, 16);
  }
  state.counters["joysticks"] = joysticks;
  ShutDownSystem();
}

BENCHMARK(BM_InputFrame)->Arg(0)->Arg(2);

}  // namespace
