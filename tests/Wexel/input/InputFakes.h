// Stand-ins for the input system's outside world: a clock that moves only
// when told to (or when the frame loop sleeps), a joystick at rest, and
// records queued as the polling thread would queue them.
#pragma once

#include <cstdint>

#include "Wexel/System.h"
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"
#include "Wexel/platform/OsJoystick.h"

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

// One input record at time t, with the cursor at (cursor_x, cursor_y) in
// screen coordinates.
inline void QueueInputRecord(OsWindowData* data, int t, InputKey key, float amount, int dx = 0,
                             int dy = 0, int cursor_x = 0, int cursor_y = 0,
                             bool is_num_lock_set = false) {
  OsKeyEvent record;
  record.key = key;
  record.press_amount = amount;
  record.mouse_dx = dx;
  record.mouse_dy = dy;
  record.timestamp = t;
  record.cursor_x = cursor_x;
  record.cursor_y = cursor_y;
  record.is_num_lock_set = is_num_lock_set;
  MutexLock lock(&data->lock);
  data->input_events.push_back(record);
}
