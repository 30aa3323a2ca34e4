// The window's input system. For now only the per-frame call the window
// makes; the event replay, key states and listeners come with the devices.
#pragma once

class WexelWindow;

class Input {
 public:
  explicit Input(WexelWindow* window) : window_(window) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Once per window frame; is_input_lost when the window was re-created or
  // its focus was lost or changed since the last frame.
  void Think(bool is_input_lost, int dt);

 private:
  WexelWindow* window_;
};
