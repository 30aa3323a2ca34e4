// The window's input polling thread: every 10 ms it reads the keyboard, the
// mouse and every joystick and queues what it saw as OsKeyEvent records, all
// under the window's lock. The main thread takes the queue once per frame
// (Os::GetInputEvents) and replays it (Input::Think).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Wexel/input/InputKey.h"
#include "Wexel/platform/OsJoystick.h"
#include "Wexel/platform/Thread.h"

struct OsWindowData;

struct OsKeyEvent {
  InputKey key;  // kNoKey in mouse-motion and closing records
  float press_amount = 0;  // 0 or 1 for keys and buttons; axes and hats are scaled
  int mouse_dx = 0, mouse_dy = 0;  // motion records only
  int timestamp = 0;  // ms, the start of the poll that made the record
  int cursor_x = 0, cursor_y = 0;  // screen coordinates
  bool is_num_lock_set = false, is_caps_lock_set = false;
};

constexpr int kInputPollInterval = 10;  // ms
constexpr int kNumMouseButtons = 8;

// What the keyboard and mouse showed since the previous read.
struct KeyboardMouseState {
  // Whether our window has the input focus. Without it nothing else is
  // reported: input meant for other programs is none of ours.
  bool has_focus = false;
  int cursor_x = 0, cursor_y = 0;
  bool is_num_lock_set = false, is_caps_lock_set = false;
  struct KeyChange {
    int scan_code;
    bool is_down;
  };
  std::vector<KeyChange> keys;  // in order of arrival
  bool has_mouse = false;
  int mouse_dx = 0, mouse_dy = 0;
  int wheel = 0;  // notches, positive away from the user
  bool buttons[kNumMouseButtons] = {};  // left, right, middle, then the extra buttons
};

// The keyboard and mouse behind one window. The X implementation lives in
// OsXInput.cpp; tests drive the thread with a device of their own.
class KeyboardMouse {
 public:
  virtual ~KeyboardMouse() = default;
  // Refills *state; called on the polling thread only, without the window's lock.
  virtual void Read(KeyboardMouseState* state) = 0;
};

// The keyboard and mouse of the X server, seen through a connection of their
// own; null when the server lacks what they need. x_window is our window.
std::unique_ptr<KeyboardMouse> OpenXKeyboardMouse(unsigned long x_window);

class InputPollingThread : public Thread {
 public:
  using Clock = std::function<int()>;

  InputPollingThread(OsWindowData* os_data, std::unique_ptr<KeyboardMouse> devices, Clock clock);
  ~InputPollingThread() override;

  // One poll: reads every device and queues the records, stamped with the
  // clock's time. Holds the window's lock throughout.
  void Poll();

 protected:
  void Run() override;

 private:
  OsWindowData* os_data_;  // not owned
  std::unique_ptr<KeyboardMouse> devices_;
  Clock clock_;
  KeyboardMouseState state_;  // kept to reuse its storage
};

// Appends the 60 records of one joystick snapshot (12 axis keys, 16 hat keys,
// 32 buttons) on the given device number; base gives time, cursor and locks.
void AppendJoystickRecords(const JoystickState& state, int device, const OsKeyEvent& base,
                           std::vector<OsKeyEvent>* records);
