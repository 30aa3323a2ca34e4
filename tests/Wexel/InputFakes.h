// Stand-ins for the input system's outside world: a clock that moves only
// when told to (or when the frame loop sleeps) and a joystick at rest.
#pragma once

#include <cstdint>

#include "Wexel/OsJoystick.h"
#include "Wexel/System.h"

class ManualClock : public SystemClock {
 public:
  int GetTime() override { return now; }
  int64_t GetTimeMicro() override { return int64_t(now) * 1000; }
  void Sleep(int ms) override { now += ms; }
  int GetRefreshRate() override { return 0; }
  int now = 0;
};

class StillJoystick : public OsJoystick {
 public:
  bool ReadState(JoystickState* state) override {
    *state = JoystickState();
    return true;
  }
};
