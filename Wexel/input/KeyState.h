// The state machine of one key (KeyState), its device-driven form with
// automatic release and timed repeats (OsKeyState), and KeyEvent, the record
// in which every change of a key travels to frames and listeners. Time comes
// in whole milliseconds; the input system steps states 10 ms at a time.
#pragma once

#include <vector>

#include "Wexel/input/InputKey.h"

constexpr int kDoublePressWindow = 200;  // ms after a press in which a press is a double press
constexpr int kFirstRepeatDelay = 500;   // ms from a press to its first timed repeat
constexpr int kRepeatInterval = 60;      // ms between further repeats
constexpr int kMouseMotionReleaseDelay = 100;
constexpr int kMouseWheelReleaseDelay = 150;
constexpr float kJoystickAxisDeadZone = 0.2f;  // of full deflection

struct KeyEvent {
  enum Type { Nothing = 0, Release = 1, Press = 2, RepeatPress = 3, DoublePress = 4 };

  // A press: the key that changed, then the any-joystick and derived keys it
  // drives. A release: the keys released together. A time step: empty.
  std::vector<InputKey> keys;
  Type type = Nothing;
  int dt = 0;  // above 0 only in pure time-step events
};

class KeyState {
 public:
  KeyState() = default;

  void BeginFrame();
  KeyEvent::Type SetIsDown(bool is_down, bool is_press_counted);
  void Think(int dt);
  KeyEvent::Type Release();

  // A press, repeat or double press counted for this key from outside its own
  // SetIsDown (a derived key driven by a press, a button's own state): sets
  // is_pressed_frame_, and is_newly_pressed_frame_ unless it is a repeat.
  void MarkPressed(KeyEvent::Type type);

  // Moves a derived or any-joystick key to the amount and down state its
  // sources give; it goes down without counting a press.
  KeyEvent::Type Follow(float amount, bool is_down);

  float press_amount() const { return press_amount_; }
  float frame_press_amount() const { return frame_press_amount_; }
  bool is_down() const { return is_down_; }
  bool is_down_frame() const { return is_down_frame_; }
  int frame_time() const { return frame_time_; }
  int double_press_timer() const { return double_press_timer_; }
  bool is_pressed_frame() const { return is_pressed_frame_; }
  bool is_newly_pressed_frame() const { return is_newly_pressed_frame_; }
  bool is_released_frame() const { return is_released_frame_; }

 protected:
  float press_amount_ = 0;
  float frame_press_amount_ = 0;
  bool is_down_ = false;
  bool is_down_frame_ = false;
  int frame_time_ = 0;
  int double_press_timer_ = 0;
  bool is_pressed_frame_ = false;
  bool is_newly_pressed_frame_ = false;
  bool is_released_frame_ = false;
};

class OsKeyState : public KeyState {
 public:
  OsKeyState() = default;

  // Keys that report motion rather than holding: they go up only after
  // release_delay ms of steps without motion. Impulse keys repeat on every
  // report instead of on a timer.
  void SetAutoRelease(int release_delay, bool is_impulse);

  KeyEvent::Type SetPressAmount(float amount);
  KeyEvent::Type Think(int dt);

  float os_press_amount() const { return os_press_amount_; }
  int release_timer() const { return release_timer_; }
  int release_delay() const { return release_delay_; }
  bool is_impulse() const { return is_impulse_; }
  int repeat_timer() const { return repeat_timer_; }

 private:
  float os_press_amount_ = 0;
  int release_timer_ = 0;
  int release_delay_ = 0;
  bool is_impulse_ = false;
  int repeat_timer_ = 0;
};

// The amount a device report gives a key: a joystick axis pushed less than
// the dead zone reads 0 and full deflection still reads 1; nothing is below 0.
float FilterPressAmount(const InputKey& key, float amount);
