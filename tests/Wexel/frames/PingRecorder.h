// A container for ping tests: passes pings on like any frame, and counts
// and remembers the ones its children sent up.
#pragma once

#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

class PingRecorder : public SingleParentFrame {
 public:
  using SingleParentFrame::SingleParentFrame;
  void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center) override {
    ++pings;
    last_ping = {x1, y1, x2, y2};
    SingleParentFrame::HandleChildPing(child, x1, y1, x2, y2, center);
  }
  int pings = 0;
  std::vector<int> last_ping;
};
