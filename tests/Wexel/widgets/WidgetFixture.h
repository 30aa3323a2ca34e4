// Widgets under test live in a headless 1000 x 700 window (the size the
// default views' figures are given for) and get their input the whole way:
// records queued as the polling thread would, replayed by the window's
// Think, offered through the focus chain.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Wexel/Base.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/input/Input.h"
#include "Wexel/input/InputFakes.h"
#include "Wexel/platform/Os.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

class WidgetTest : public testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler([](const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); },
                         false);
    InitSystem();
    system()->SetClockForTesting(&clock_);
    UseWindow(1000, 700);
  }
  void TearDown() override { ShutDownSystem(); }

  // Minimised, so a window frame lays out and dispatches but draws nothing.
  void UseWindow(int width, int height) {
    window()->CreateHeadlessForTesting(width, height);
    window()->SetOsStateForTesting(width, height, true, true);
    window()->GetOsData()->find_joysticks = [] { return JoystickList(); };
    Frame();  // the first frame after creation drops its input
  }

  // A top-level frame offered the whole window from its top-left corner.
  template <typename T>
  T* Add(T* frame) {
    window()->AddFrame(frame, 0, 0, 0, 0, 0);
    return frame;
  }

  // One window frame, 16 ms after the last.
  void Frame() {
    clock_.now += 16;
    window()->Think(16);
  }

  // Queued for the next frame, with the cursor where it is now.
  void Key(InputKey key, bool down) {
    QueueInputRecord(window()->GetOsData(), clock_.now + 1, key, down ? 1 : 0, 0, 0, mouse_x_,
                     mouse_y_, num_lock_);
  }
  void Tap(InputKey key) {
    Key(key, true);
    Frame();
    Key(key, false);
    Frame();
  }
  // Takes effect with the next frame.
  void MoveMouse(int x, int y) {
    mouse_x_ = window()->GetOsData()->cursor_x = x;
    mouse_y_ = window()->GetOsData()->cursor_y = y;
    QueueInputRecord(window()->GetOsData(), clock_.now + 1, kNoKey, 0, 0, 0, x, y, num_lock_);
  }
  // Frames until a held key has repeated n times (500 ms, then every 60).
  void HoldForRepeats(int n) {
    for (int ms = 0; ms < 500 + 60 * (n - 1) + 10; ms += 16) Frame();
  }

  static int PingsOf(const WexelFrame* frame) {
    int count = 0;
    for (WexelFrame::Ping* ping : gPendingPings) count += ping->frame == frame;
    return count;
  }

  // Every record carries the lock state, as the polling thread's do.
  void SetNumLock(bool on) {
    num_lock_ = on;
    MutexLock lock(&window()->GetOsData()->lock);
    window()->GetOsData()->is_num_lock_set = on;
  }

  ManualClock clock_;
  int mouse_x_ = 0, mouse_y_ = 0;
  bool num_lock_ = false;
};
