// The window's input system. Once per frame it takes what the polling thread
// queued and replays it on a 10 ms grid: between records every key state is
// stepped, and every change of a key becomes a KeyEvent (with the derived
// keys it moved) that goes to the window's focus chain, then to every
// registered KeyListener. It also answers key, cursor and lock queries.
#pragma once

#include <array>
#include <vector>

#include "Wexel/List.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/InputKey.h"
#include "Wexel/input/KeyState.h"

class WexelWindow;

// Receives every key event while registered with the current window's input.
class KeyListener {
 public:
  KeyListener() = default;
  KeyListener(const KeyListener&) = delete;
  KeyListener& operator=(const KeyListener&) = delete;
  virtual ~KeyListener();

  virtual void OnKeyEvent(const KeyEvent& event) = 0;

  // Both do nothing when already in the wanted state.
  void StartListening();
  void StopListening();
  bool IsListening() const { return listener_id_ != 0; }

 private:
  ListId listener_id_ = 0;
};

class Input final : private KeyStateTable {
 public:
  explicit Input(WexelWindow* window);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() = default;

  // Once per window frame. is_input_lost: the window was re-created or its
  // focus was lost or changed since the last frame; every key is then
  // released and the queued records are dropped. dt only paces the
  // joystick refresh; the replay follows the records' own times.
  void Think(bool is_input_lost, int dt);

  // Null for a key of a joystick that is not attached; a key that can have
  // no state at all (kNoKey, kAnyKey, bad indexes) is a fatal error.
  const KeyState* GetKeyState(const InputKey& key) const;
  // The character the key types now, 0 for none.
  char GetAsciiValue(const InputKey& key) const;
  static void ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick);

  int GetMouseX() const { return mouse_x_; }
  int GetMouseY() const { return mouse_y_; }
  bool IsNumLockSet() const { return is_num_lock_set_; }
  bool IsCapsLockSet() const { return is_caps_lock_set_; }
  // Every key that was down at some moment of the last frame.
  const std::vector<InputKey>& GetDownKeysFrame() const { return down_keys_frame_; }
  // The keys of every press, repeat and double press of the last frame, in
  // dispatch order.
  const std::vector<InputKey>& GetPressedKeysFrame() const { return pressed_keys_frame_; }
  // The same for presses and double presses only: no repeats.
  const std::vector<InputKey>& GetNewlyPressedKeysFrame() const {
    return newly_pressed_keys_frame_;
  }

  // Hides the OS cursor while it is over the focused window.
  void SetMouseCursorVisible(bool is_visible);
  // Window coordinates; mouse_x_/mouse_y_ follow with the next OS record.
  void SetMousePosition(int x, int y);

  const InputKey& GetFirstPressedKey(bool mouse_buttons, bool modifiers, bool motion) const;
  // Runs frames until a key passing the filters is pressed; kNoKey once the
  // window has no OS window left to read.
  InputKey WaitForKeyPress(bool mouse_buttons, bool modifiers, bool motion);

 private:
  friend class KeyListener;

  KeyState* FindKeyState(const InputKey& key) override;
  OsKeyState* GetOsKeyState(const InputKey& key);
  // Calls f(key, state) for every state: derived, any joystick, keyboard and
  // mouse, then each joystick.
  template <typename F>
  void ForEachKeyState(F f);

  void RefreshJoysticks(bool* is_input_lost);
  void ReleaseAllKeys();
  void Step();
  void OnOsKeyEvent(const InputKey& key, float amount);
  void ProcessKeyEvent(const InputKey& key, KeyEvent::Type type);
  void DispatchKeyEvent(const KeyEvent& event);
  void UpdateCursorVisibility();

  WexelWindow* window_;
  int last_event_time_ = 0;
  bool has_last_event_time_ = false;
  int window_x_ = -1, window_y_ = -1;
  bool is_num_lock_set_ = false, is_caps_lock_set_ = false;
  float mouse_sensitivity_ = 1.0f;
  int mouse_x_ = 0, mouse_y_ = 0;
  int mouse_dx_ = 0, mouse_dy_ = 0;
  bool is_cursor_visible_ = true;
  bool is_os_cursor_shown_ = true;
  int num_joysticks_ = 0;
  int joystick_refresh_timer_ = 250;
  bool is_joystick_refresh_pending_ = true;
  List<KeyListener*> key_listeners_;
  std::vector<InputKey> down_keys_frame_;
  std::vector<InputKey> pressed_keys_frame_;
  std::vector<InputKey> newly_pressed_keys_frame_;
  std::array<OsKeyState, kNumKeyboardKeys> keyboard_states_;
  std::vector<std::array<OsKeyState, kNumJoystickKeys>> joystick_states_;
  std::array<KeyState, kNumJoystickKeys> any_joystick_states_;
  std::vector<KeyState> derived_states_;
};

// The current window's input system.
Input* input();
