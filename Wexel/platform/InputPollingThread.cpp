/*
 * Turns device reads into OsKeyEvent records. Poll stamps a base record with the clock's time and
 * reads the keyboard and mouse. Then, under the window's lock, it copies cursor and lock flags
 * into the window data and appends records for key changes, mouse motion, wheel directions, mouse
 * buttons and joystick keys. Keyboard records come only for reported changes, while the wheel,
 * buttons and joysticks get a full-state record on every poll with focus. AppendJoystickRecords
 * maps one joystick snapshot onto keys 0–59.
 */
#include "Wexel/platform/InputPollingThread.h"

#include "Wexel/platform/Os.h"

namespace {

// Joystick keys 0-11: each axis pushed either way. The stick pushed up reads
// negative, so "up" (key 2) is the negated y axis.
struct AxisKey {
  JoystickState::Axis axis;
  float sign;
};
// Even entries push the axis's positive direction and odd entries the negative one, matching
// IsJoystickAxisPositiveKey; for example, y at −kJoystickAxisRange gives key 2 the amount
// (−1)(−range)/range = 1.
constexpr AxisKey kAxisKeys[12] = {
    {JoystickState::kX, 1},  {JoystickState::kX, -1},  {JoystickState::kY, -1},  {JoystickState::kY, 1},
    {JoystickState::kZ, 1},  {JoystickState::kZ, -1},  {JoystickState::kRz, 1},  {JoystickState::kRz, -1},
    {JoystickState::kRx, 1}, {JoystickState::kRx, -1}, {JoystickState::kRy, 1},  {JoystickState::kRy, -1},
};
constexpr int kFirstHatKey = 12;
constexpr int kFirstButtonKey = 28;

// A hat's direction as (x right, y up), each -1 to 1, moving linearly
// between the eight compass points.
void HatComponents(uint32_t value, float* x, float* y) {
  // A low word of 0xFFFF means centred; other values run clockwise from up, so 9000 gives x = 1, y
  // = 0 (right) and 2250 gives x = 0.5, y = 1.
  if ((value & 0xFFFF) == 0xFFFF) {
    *x = *y = 0;
    return;
  }
  float v = static_cast<float>(value);
  if (value < 4500) {
    *x = v / 4500;
    *y = 1;
  } else if (value <= 13500) {
    *x = 1;
    *y = 1 - (v - 4500) / 4500;
  } else if (value < 22500) {
    *x = 1 - (v - 13500) / 4500;
    *y = -1;
  } else if (value <= 31500) {
    *x = -1;
    *y = (v - 22500) / 4500 - 1;
  } else {
    *x = (v - 31500) / 4500 - 1;
    *y = 1;
  }
}

OsKeyEvent Record(const OsKeyEvent& base, const InputKey& key, float amount) {
  OsKeyEvent record = base;
  record.key = key;
  record.press_amount = amount;
  return record;
}

}  // namespace

void AppendJoystickRecords(const JoystickState& state, int device, const OsKeyEvent& base,
                           std::vector<OsKeyEvent>* records) {
  for (int i = 0; i < 12; ++i) {
    float amount = kAxisKeys[i].sign * static_cast<float>(state.axes[kAxisKeys[i].axis]) / kJoystickAxisRange;
    records->push_back(Record(base, InputKey(i, device), amount));
  }
  for (int h = 0; h < kNumJoystickHats; ++h) {
    float x, y;
    HatComponents(state.hats[h], &x, &y);
    // The key is 12 + 4h + k, so the order up, right, down, left matches the index % 4 tests of
    // InputKey.
    const float amounts[4] = {y, x, -y, -x};  // up, right, down, left
    for (int k = 0; k < 4; ++k)
      records->push_back(Record(base, InputKey(kFirstHatKey + 4 * h + k, device), amounts[k]));
  }
  for (int b = 0; b < kNumJoystickButtons; ++b)
    records->push_back(Record(base, InputKey(kFirstButtonKey + b, device), state.buttons[b] ? 1.0f : 0.0f));
}

InputPollingThread::InputPollingThread(OsWindowData* os_data, std::unique_ptr<KeyboardMouse> devices,
                                       Clock clock)
    : os_data_(os_data), devices_(std::move(devices)), clock_(std::move(clock)) {}

InputPollingThread::~InputPollingThread() = default;

void InputPollingThread::Run() {
  while (!IsStopRequested()) {
    Poll();
    Os::Sleep(kInputPollInterval);
  }
}

void InputPollingThread::Poll() {
  OsKeyEvent base;
  base.key = kNoKey;
  // Taken before the read, so every record of this poll carries the same time.
  base.timestamp = clock_();
  // Outside the lock: a read that never comes back (the X server gone) must
  // not leave the main thread waiting for the lock.
  devices_->Read(&state_);

  MutexLock lock(&os_data_->lock);
  std::vector<OsKeyEvent>& queue = os_data_->input_events;
  base.cursor_x = os_data_->cursor_x = state_.cursor_x;
  base.cursor_y = os_data_->cursor_y = state_.cursor_y;
  base.is_num_lock_set = os_data_->is_num_lock_set = state_.is_num_lock_set;
  base.is_caps_lock_set = os_data_->is_caps_lock_set = state_.is_caps_lock_set;

  if (state_.has_focus) {
    for (const KeyboardMouseState::KeyChange& change : state_.keys) {
      if (change.scan_code < 0 || change.scan_code >= 255) continue;
      const InputKey& key = gScanCodeKeys[change.scan_code];
      // Codes the table maps to kAnyKey yield no record.
      if (key != kAnyKey) queue.push_back(Record(base, key, change.is_down ? 1.0f : 0.0f));
    }
    if (state_.has_mouse) {
      OsKeyEvent motion = base;
      motion.mouse_dx = state_.mouse_dx;
      motion.mouse_dy = state_.mouse_dy;
      // The motion record keeps kNoKey from base.
      queue.push_back(motion);
      // The wheel gives one record per direction, so a notch downward also sends 0 to the upward
      // key, which ends it.
      queue.push_back(Record(base, kMouseWheelDown, state_.wheel < 0 ? 1.0f : 0.0f));
      queue.push_back(Record(base, kMouseWheelUp, state_.wheel > 0 ? 1.0f : 0.0f));
      for (int b = 0; b < kNumMouseButtons; ++b)
        queue.push_back(Record(base, InputKey(kMouseLButton.index + b), state_.buttons[b] ? 1.0f : 0.0f));
    }
  }
  // Joysticks are read either way, so what they did meanwhile is not kept.
  JoystickState joystick_state;
  // Device numbers follow the order of os_data_->joysticks; a snapshot that fails to read adds no
  // records.
  for (size_t j = 0; j < os_data_->joysticks.size(); ++j) {
    if (os_data_->joysticks[j]->ReadState(&joystick_state) && state_.has_focus)
      AppendJoystickRecords(joystick_state, static_cast<int>(j), base, &queue);
  }
}
