// What the widgets ask of key events and key states, in one place.
#pragma once

#include <algorithm>

#include "Wexel/input/Input.h"
#include "Wexel/input/InputKey.h"
#include "Wexel/input/KeyState.h"

// The unit the widgets' assertion messages name.
inline constexpr char kWidgetsUnit[] = "Wexel/WexelFrameWidgets";

inline bool HasKey(const KeyEvent& event, const InputKey& key) {
  return std::find(event.keys.begin(), event.keys.end(), key) != event.keys.end();
}

// The key that changed: the event's first, kNoKey for a time step.
inline InputKey MainKey(const KeyEvent& event) {
  return event.keys.empty() ? kNoKey : event.keys[0];
}

inline bool IsPressType(int type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

inline bool IsNewPressType(int type) {
  return type == KeyEvent::Press || type == KeyEvent::DoublePress;
}

// A key without a state (an absent joystick's, or a derived key made since
// the input's last frame) counts as up.
inline bool IsKeyDown(const InputKey& key) {
  const KeyState* state = input()->GetKeyState(key);
  return state != nullptr && state->is_down();
}

inline bool WasKeyDownThisFrame(const InputKey& key) {
  const KeyState* state = input()->GetKeyState(key);
  return state != nullptr && state->is_down_frame();
}
