/*
 * Drives the window's input each frame. Think first settles the derived keys and refreshes
 * joysticks when due. It then replays the polling thread's records in time order, calling Step on
 * each 10 ms grid point between them and feeding each record to OnOsKeyEvent. Step advances every
 * key state and turns the summed mouse deltas into the four motion keys. Any key change goes
 * through ProcessKeyEvent, which updates the derived keys and hands release and press events to
 * DispatchKeyEvent. That method fills the frame lists and sends each event to the window, then to
 * the registered KeyListeners; Input is also the KeyStateTable the derived-key rules read.
 */
#include "Wexel/input/Input.h"

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"

namespace {

const char kUnit[] = "Wexel/Input";

// Every Step advances each key state by this amount, and grid points are its multiples.
constexpr int kStepMs = 10;
// The amount of dt that must build up between two joystick refreshes.
constexpr int kJoystickRefreshInterval = 250;
// The longest stretch of time one replay steps through. Ordinary stalls
// (loading, a slow frame) replay exactly; a longer gap (a process stopped in
// a debugger for minutes, frames that did not run for hours) restarts the
// grid instead of stepping through millions of points.
constexpr int kMaxReplayGap = 60000;

// Times wrap; only differences mean anything.
int TimeDiff(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
// Adds with the same wrap-around as TimeDiff, so a grid point past the largest int carries on from
// the smallest.
int TimeAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

// The first point of the 10 ms grid at or after t.
int GridAtOrAfter(int t) {
  // The C++ remainder keeps the sign of t, so a negative t takes the other branch: 23 gives r = 3
  // and returns 30, while -23 gives r = -3 and returns -20.
  int r = t % kStepMs;
  if (r == 0) return t;
  return TimeAdd(t, r > 0 ? kStepMs - r : -r);
}

// The three types that count as presses for the frame lists and for CollectPressedKeys.
bool IsPressType(KeyEvent::Type type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

}  // namespace

// ---------------------------------------------------------------------------
// KeyListener

KeyListener::~KeyListener() { StopListening(); }

void KeyListener::StartListening() {
  // A nonzero id marks a registered listener, so a second call adds no duplicate entry.
  if (listener_id_ != 0) return;
  listener_id_ = input()->key_listeners_.push_back(this);
}

void KeyListener::StopListening() {
  if (listener_id_ == 0) return;
  // After shutdown the list went with its input object.
  if (system() != nullptr) input()->key_listeners_.erase(listener_id_);
  listener_id_ = 0;
}

// ---------------------------------------------------------------------------
// Input

Input* input() { return system()->GetWindow()->GetInput(); }

Input::Input(WexelWindow* window) : window_(window) {
  // Only the six mouse motion and wheel keys get an auto-release setting, each group with its own
  // delay and flag.
  for (const InputKey& key : {kMouseUp, kMouseRight, kMouseDown, kMouseLeft})
    keyboard_states_[key.index].SetAutoRelease(kMouseMotionReleaseDelay, false);
  for (const InputKey& key : {kMouseWheelUp, kMouseWheelDown})
    keyboard_states_[key.index].SetAutoRelease(kMouseWheelReleaseDelay, true);
}

void Input::ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick) {
  ::ConfigureGuiKeys(keyboard, mouse, joystick);
}

template <typename F>
void Input::ForEachKeyState(F f) {
  for (size_t i = 0; i < derived_states_.size(); ++i) f(InputKey(i, kDeviceDerived), derived_states_[i]);
  for (int i = 0; i < kNumJoystickKeys; ++i) f(InputKey(i, kDeviceAnyJoystick), any_joystick_states_[i]);
  for (int i = 0; i < kNumKeyboardKeys; ++i) f(InputKey(i, kDeviceKeyboard), keyboard_states_[i]);
  for (size_t j = 0; j < joystick_states_.size(); ++j)
    for (int i = 0; i < kNumJoystickKeys; ++i) f(InputKey(i, j), joystick_states_[j][i]);
}

// Unlike GetKeyState, an out-of-range key gives null instead of failing, as the KeyStateTable
// contract asks; a joystick counts only while its device index is below num_joysticks_.
KeyState* Input::FindKeyState(const InputKey& key) {
  int index = key.index;
  switch (key.device) {
    case kDeviceKeyboard:
      return index >= 0 && index < kNumKeyboardKeys ? &keyboard_states_[index] : nullptr;
    case kDeviceAnyJoystick:
      return index >= 0 && index < kNumJoystickKeys ? &any_joystick_states_[index] : nullptr;
    case kDeviceDerived:
      return index >= 0 && index < static_cast<int>(derived_states_.size()) ? &derived_states_[index] : nullptr;
    default:
      if (key.device >= 0 && key.device < num_joysticks_ && index >= 0 && index < kNumJoystickKeys)
        return &joystick_states_[key.device][index];
      return nullptr;
  }
}

// Precondition: key is a keyboard key or a key of an attached joystick, since no range check is
// made here.
OsKeyState* Input::GetOsKeyState(const InputKey& key) {
  if (key.device == kDeviceKeyboard) return &keyboard_states_[key.index];
  return &joystick_states_[key.device][key.index];
}

const KeyState* Input::GetKeyState(const InputKey& key) const {
  switch (key.device) {
    case kDeviceKeyboard:
      WX_ASSERT(kUnit, key.index >= 0 && key.index < kNumKeyboardKeys);
      return &keyboard_states_[key.index];
    case kDeviceAnyJoystick:
      WX_ASSERT(kUnit, key.index >= 0 && key.index < kNumJoystickKeys);
      return &any_joystick_states_[key.index];
    case kDeviceDerived:
      WX_ASSERT(kUnit, key.index >= 0 && key.index < GetNumDerivedKeys());
      // A derived key allocated since the last Think has no state yet.
      return key.index < static_cast<int>(derived_states_.size()) ? &derived_states_[key.index] : nullptr;
    default:
      // Any device at or past num_joysticks_ is a joystick that is not attached, and it gives null
      // rather than a failure.
      WX_ASSERT(kUnit, key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys);
      return key.device < num_joysticks_ ? &joystick_states_[key.device][key.index] : nullptr;
  }
}

char Input::GetAsciiValue(const InputKey& key) const {
  // A modifier whose state is missing reads as up.
  auto is_down = [this](const InputKey& k) {
    const KeyState* state = GetKeyState(k);
    return state != nullptr && state->is_down();
  };
  TypingModifiers modifiers;
  modifiers.shift = is_down(kKeyEitherShift);
  modifiers.control = is_down(kKeyEitherControl);
  modifiers.alt = is_down(kKeyEitherAlt);
  modifiers.num_lock = is_num_lock_set_;
  modifiers.caps_lock = is_caps_lock_set_;
  return ::GetAsciiValue(key, modifiers);
}

void Input::Think(bool is_input_lost, int dt) {
  OsWindowData* os_data = window_->GetOsData();

  // Derived keys whose bindings changed since the last frame settle here.
  derived_states_.resize(GetNumDerivedKeys());
  // Each derived key is recomputed in index order, and its releases go out at once as their own
  // event, before the frame lists are cleared below.
  for (int i = 0; i < GetNumDerivedKeys(); ++i) {
    std::vector<InputKey> released;
    UpdateDerivedKeyState(InputKey(i, kDeviceDerived), *this, &released);
    if (!released.empty()) DispatchKeyEvent(KeyEvent{released, KeyEvent::Release, 0});
  }

  UpdateCursorVisibility();

  // The timer starts at the interval with a refresh pending, so the first frame refreshes; after
  // that a refresh needs both kJoystickRefreshInterval of accumulated dt and the pending flag.
  if (joystick_refresh_timer_ < kJoystickRefreshInterval) {
    joystick_refresh_timer_ += dt;
  } else if (is_joystick_refresh_pending_) {
    RefreshJoysticks(&is_input_lost);
  }

  // Records are read after any refresh, so a change in joystick count has already marked input
  // lost before they could be replayed.
  std::vector<OsKeyEvent> os_events = Os::GetInputEvents(os_data);
  Os::GetWindowPosition(os_data, &window_x_, &window_y_);
  int n = static_cast<int>(os_events.size());
  // At least one record must come back, because the lost-input branch reads the last one for lock
  // and cursor state.
  WX_ASSERT(kUnit, n > 0);

  if (is_input_lost) {
    const OsKeyEvent& last = os_events.back();
    is_num_lock_set_ = last.is_num_lock_set;
    is_caps_lock_set_ = last.is_caps_lock_set;
    mouse_x_ = last.cursor_x - window_x_;
    mouse_y_ = last.cursor_y - window_y_;
    ReleaseAllKeys();
    // Nothing is held, so the time without input needs no replay.
    has_last_event_time_ = false;
  }

  // The frame lists and each state's frame flags start over only after the releases above, so this
  // frame's lists hold just what the replay below produces.
  down_keys_frame_.clear();
  pressed_keys_frame_.clear();
  newly_pressed_keys_frame_.clear();
  ForEachKeyState([](const InputKey&, KeyState& state) { state.BeginFrame(); });

  if (!is_input_lost) {
    for (int i = 0; i < n; ++i) {
      const OsKeyEvent& record = os_events[i];
      int t = record.timestamp;
      // prev is the previous record's time; for the first record it is the latest time seen in
      // earlier frames.
      int prev = i == 0 ? last_event_time_ : os_events[i - 1].timestamp;
      // With no earlier time (the first frame, or after lost input), the record starts the grid at
      // its own time, so no steps run before it.
      if (!has_last_event_time_) {
        has_last_event_time_ = true;
        last_event_time_ = t;
        prev = t;
      }
      // Grid points in [prev, t) are stepped, so each point runs once, after every record at or
      // before it: with prev 103 and t 127, steps run at 110 and 120.
      int grid = GridAtOrAfter(prev);
      // last_event_time_ only moves forward. A record earlier than the one before it gets a grid
      // start past t, so it steps nothing.
      if (TimeDiff(t, last_event_time_) >= 0) last_event_time_ = t;
      // With t 100000 and grid 0, the grid restarts at 40000, which leaves 6000 steps instead of
      // 10000.
      if (TimeDiff(t, grid) > kMaxReplayGap) grid = GridAtOrAfter(TimeAdd(t, -kMaxReplayGap));
      for (; TimeDiff(t, grid) > 0; grid = TimeAdd(grid, kStepMs)) Step();

      is_num_lock_set_ = record.is_num_lock_set;
      is_caps_lock_set_ = record.is_caps_lock_set;
      mouse_x_ = record.cursor_x - window_x_;
      mouse_y_ = record.cursor_y - window_y_;
      // A record with no key carries only mouse motion, which is summed until the next Step turns
      // it into motion keys.
      if (record.key == kNoKey) {
        mouse_dx_ += record.mouse_dx;
        mouse_dy_ += record.mouse_dy;
      } else {
        WX_ASSERT(kUnit, !os_events[i].key.IsDerivedKey());
        OnOsKeyEvent(record.key, record.press_amount);
      }
    }
  }

  ForEachKeyState([this](const InputKey& key, KeyState& state) {
    if (state.is_down_frame()) down_keys_frame_.push_back(key);
  });
}

void Input::RefreshJoysticks(bool* is_input_lost) {
  OsWindowData* os_data = window_->GetOsData();
  Os::RefreshJoysticks(os_data);
  int count = Os::GetNumJoysticks(os_data);
  // A change in count rebuilds every joystick state from default and marks input lost, so Think
  // releases all keys and drops this frame's records, which may name old joystick indexes.
  if (count != num_joysticks_) {
    num_joysticks_ = count;
    *is_input_lost = true;
    joystick_states_.assign(count, std::array<OsKeyState, kNumJoystickKeys>());
  }
  joystick_refresh_timer_ = 0;
  is_joystick_refresh_pending_ = false;
}

void Input::ReleaseAllKeys() {
  auto release = [this](const InputKey& key) {
    // Only a state that reports an actual release produces an event; keys already up stay silent.
    if (GetOsKeyState(key)->Release() == KeyEvent::Release) ProcessKeyEvent(key, KeyEvent::Release);
  };
  for (int i = 0; i < kNumKeyboardKeys; ++i) release(InputKey(i, kDeviceKeyboard));
  for (int j = 0; j < num_joysticks_; ++j)
    for (int i = 0; i < kNumJoystickKeys; ++i) release(InputKey(i, j));
}

void Input::Step() {
  // Derived and any-joystick states only advance their timers here; their key changes come from
  // UpdateDerivedKeys when a source key moves.
  for (KeyState& state : derived_states_) state.Think(kStepMs);
  for (KeyState& state : any_joystick_states_) state.Think(kStepMs);
  auto step = [this](const InputKey& key) {
    // An OS key's own timer may yield an event, which then takes the same path as an OS record.
    KeyEvent::Type type = GetOsKeyState(key)->Think(kStepMs);
    if (type != KeyEvent::Nothing) ProcessKeyEvent(key, type);
  };
  for (int i = 0; i < kNumKeyboardKeys; ++i) step(InputKey(i, kDeviceKeyboard));
  for (int j = 0; j < num_joysticks_; ++j)
    for (int i = 0; i < kNumJoystickKeys; ++i) step(InputKey(i, j));

  // The mouse deltas summed since the last step become amounts on the four motion keys, each the
  // negation of its opposite: dx 20 at sensitivity 1 gives right 6 and left -6.
  float s = mouse_sensitivity_ * 3 / 10;
  float dx = static_cast<float>(mouse_dx_), dy = static_cast<float>(mouse_dy_);
  OnOsKeyEvent(kMouseUp, -dy * s);
  OnOsKeyEvent(kMouseRight, dx * s);
  OnOsKeyEvent(kMouseDown, dy * s);
  OnOsKeyEvent(kMouseLeft, -dx * s);
  // Reset so each delta counts in one step only.
  mouse_dx_ = mouse_dy_ = 0;

  // One keyless event of type Nothing closes every step, even when no key changed.
  DispatchKeyEvent(KeyEvent{{}, KeyEvent::Nothing, 0});
}

void Input::OnOsKeyEvent(const InputKey& key, float amount) {
  // Drops keys of joysticks that are not attached, such as records that name an index beyond the
  // current count.
  if (key.device >= num_joysticks_) return;
  amount = FilterPressAmount(key, amount);
  OsKeyState* state = GetOsKeyState(key);
  float old = state->press_amount();
  KeyEvent::Type type = state->SetPressAmount(amount);
  // An analog change without a press or release still moves the derived keys.
  if (type != KeyEvent::Nothing || amount != old) ProcessKeyEvent(key, type);
}

void Input::ProcessKeyEvent(const InputKey& key, KeyEvent::Type type) {
  std::vector<InputKey> released;
  // A released source key leads the list, followed by any derived keys it brought up, all in one
  // Release event sent before any press event.
  if (type == KeyEvent::Release) released.push_back(key);
  UpdateDerivedKeys(key, *this, &released);
  if (!released.empty()) DispatchKeyEvent(KeyEvent{released, KeyEvent::Release, 0});
  if (IsPressType(type)) {
    KeyEvent event{{}, type, 0};
    CollectPressedKeys(key, type, *this, &event.keys);
    DispatchKeyEvent(event);
  } else if (type != KeyEvent::Nothing && type != KeyEvent::Release) {
    WX_ASSERT(kUnit, false);
  }
}

void Input::DispatchKeyEvent(const KeyEvent& event) {
  if (IsPressType(event.type))
    pressed_keys_frame_.insert(pressed_keys_frame_.end(), event.keys.begin(), event.keys.end());
  if (event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress) {
    newly_pressed_keys_frame_.insert(newly_pressed_keys_frame_.end(), event.keys.begin(),
                                     event.keys.end());
  }
  // The window sees each event before any listener does.
  window_->OnKeyEvent(event);
  // The next id is taken first, so a listener may stop listening from its call.
  for (ListId id = key_listeners_.first(); id != 0;) {
    KeyListener* listener = key_listeners_[id];
    id = key_listeners_.next(id);
    listener->OnKeyEvent(event);
  }
}

void Input::UpdateCursorVisibility() {
  // The OS cursor hides only while the cursor is set invisible, the window has focus and the
  // cursor lies inside the window's bounds.
  bool hide = !is_cursor_visible_ && window_->IsInFocus() && mouse_x_ >= 0 && mouse_x_ < window_->GetWidth() &&
              mouse_y_ >= 0 && mouse_y_ < window_->GetHeight();
  // The OS is called only when the wanted state differs from the last one set.
  if (!hide == is_os_cursor_shown_) return;
  is_os_cursor_shown_ = !hide;
  Os::ShowMouseCursor(is_os_cursor_shown_);
}

void Input::SetMouseCursorVisible(bool is_visible) {
  is_cursor_visible_ = is_visible;
  UpdateCursorVisibility();
}

// Adds the window's screen position from the last Think to turn window coordinates into screen
// ones.
void Input::SetMousePosition(int x, int y) { Os::SetMousePosition(x + window_x_, y + window_y_); }

// Derived keys never come back. Mouse buttons, modifiers and motion keys are skipped unless their
// flag is set, and motion keys get past the mouse-button filter. The returned reference points
// into pressed_keys_frame_ and lasts until the next Think clears it.
const InputKey& Input::GetFirstPressedKey(bool mouse_buttons, bool modifiers, bool motion) const {
  for (const InputKey& key : pressed_keys_frame_) {
    if (key.IsDerivedKey()) continue;
    if (!mouse_buttons && key.IsMouseKey() && !key.IsMotionKey()) continue;
    if (!modifiers && key.IsModifierKey()) continue;
    if (!motion && key.IsMotionKey()) continue;
    return key;
  }
  return kNoKey;
}

InputKey Input::WaitForKeyPress(bool mouse_buttons, bool modifiers, bool motion) {
  // Presses already under way belong to whoever was reading before.
  system()->Think();
  while (window_->IsCreated()) {
    system()->Think();
    const InputKey& key = GetFirstPressedKey(mouse_buttons, modifiers, motion);
    if (key != kNoKey) return key;
  }
  return kNoKey;
}
