/*
 * Drives one key's state through a frame: the input system calls BeginFrame at each frame start,
 * feeds changes through SetIsDown, Release, Follow or OsKeyState::SetPressAmount, and steps time
 * with Think. Think averages the press amount over the frame and runs the double-press, repeat and
 * release timers. Each change returns the KeyEvent type it produced.
 */
#include "Wexel/input/KeyState.h"

void KeyState::BeginFrame() {
  // Per-frame flags restart here, while the frame values start from the current state, so a key
  // held across frames reads as down.
  frame_time_ = 0;
  is_pressed_frame_ = false;
  is_newly_pressed_frame_ = false;
  is_released_frame_ = false;
  frame_press_amount_ = press_amount_;
  is_down_frame_ = is_down_;
}

KeyEvent::Type KeyState::SetIsDown(bool is_down, bool is_press_counted) {
  if (is_down == is_down_) return KeyEvent::Nothing;
  // Sticky within the frame: a press and a release inside one frame still leave is_down_frame_
  // true.
  is_down_frame_ = is_down_frame_ || is_down;
  is_down_ = is_down;
  if (!is_down) {
    is_released_frame_ = true;
    return KeyEvent::Release;
  }
  if (!is_press_counted) return KeyEvent::Nothing;
  is_pressed_frame_ = true;
  // A second counted press while the first press's timer is still above 0 (for example 150 ms
  // later) is a DoublePress.
  if (double_press_timer_ > 0) {
    // A third quick press starts a new pair.
    double_press_timer_ = 0;
    return KeyEvent::DoublePress;
  }
  double_press_timer_ = kDoublePressWindow;
  return KeyEvent::Press;
}

void KeyState::Think(int dt) {
  // An empty span has no average to take.
  int total = frame_time_ + dt;
  if (total > 0) {
    // Time-weighted mean: 20 ms at 0.5 then 10 ms at 1 gives (20·0.5 + 10·1) / 30 ≈ 0.67.
    frame_press_amount_ =
        (static_cast<float>(frame_time_) * frame_press_amount_ + static_cast<float>(dt) * press_amount_) /
        static_cast<float>(total);
  }
  frame_time_ = total;
  if (double_press_timer_ > 0) double_press_timer_ -= dt;
}

KeyEvent::Type KeyState::Release() {
  press_amount_ = 0;
  return SetIsDown(false, true);
}

void KeyState::MarkPressed(KeyEvent::Type type) {
  if (type == KeyEvent::Press || type == KeyEvent::DoublePress) {
    is_newly_pressed_frame_ = true;
    is_pressed_frame_ = true;
  } else if (type == KeyEvent::RepeatPress) {
    is_pressed_frame_ = true;
  }
}

KeyEvent::Type KeyState::Follow(float amount, bool is_down) {
  press_amount_ = amount;
  return SetIsDown(is_down, false);
}

void OsKeyState::SetAutoRelease(int release_delay, bool is_impulse) {
  release_delay_ = release_delay;
  is_impulse_ = is_impulse;
}

KeyEvent::Type OsKeyState::SetPressAmount(float amount) {
  os_press_amount_ = amount;
  // Any report above 0 refreshes the release timer; only the first one brings the key down and
  // arms the first repeat.
  if (amount > 0) {
    press_amount_ = amount;
    release_timer_ = release_delay_;
    if (is_down_) return is_impulse_ ? KeyEvent::RepeatPress : KeyEvent::Nothing;
    repeat_timer_ = kFirstRepeatDelay;
    return SetIsDown(true, true);
  }
  if (!is_down_) return KeyEvent::Nothing;
  if (release_delay_ != 0) {
    // Motion stopped: the key stays down until the delay runs out; a wheel
    // keeps its amount so the notch still counts.
    if (!is_impulse_) press_amount_ = 0;
    return KeyEvent::Nothing;
  }
  press_amount_ = 0;
  return SetIsDown(false, true);
}

KeyEvent::Type OsKeyState::Think(int dt) {
  if (dt == 0) return KeyEvent::Nothing;
  KeyState::Think(dt);
  if (!is_down_) return KeyEvent::Nothing;
  // The release countdown runs only while the device reports nothing.
  if (os_press_amount_ == 0) {
    release_timer_ -= dt;
    if (release_timer_ <= 0) {
      press_amount_ = 0;
      return SetIsDown(false, true);
    }
  }
  if (is_impulse_) return KeyEvent::Nothing;
  repeat_timer_ -= dt;
  if (repeat_timer_ > 0) return KeyEvent::Nothing;
  is_pressed_frame_ = true;
  // The overshoot carries over so repeats keep a steady rhythm.
  repeat_timer_ += kRepeatInterval;
  return KeyEvent::RepeatPress;
}

float FilterPressAmount(const InputKey& key, float amount) {
  // 0.8f is the span left above the dead zone.
  if (key.IsJoystickAxisKey()) amount = (amount - kJoystickAxisDeadZone) / 0.8f;
  return amount < 0 ? 0.0f : amount;
}
