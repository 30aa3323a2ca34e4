// The window's side of input polling: starting and stopping the thread, the
// joystick list and the hand-off of the queued records to the main thread.
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"
#include "Wexel/System.h"

namespace {

// Passed to the polling thread as its clock, and also used to stamp the closing record.
int SystemTime() { return system() ? system()->GetTime() : Os::GetTime(); }

}  // namespace

namespace Os {

std::vector<OsKeyEvent> GetInputEvents(OsWindowData* data) {
  std::vector<OsKeyEvent> events;
  OsKeyEvent closing;
  closing.key = kNoKey;
  {
    MutexLock lock(&data->lock);
    // The swap leaves the shared queue empty, so the polling thread keeps appending to it while
    // the lock is held only briefly.
    events.swap(data->input_events);
    closing.cursor_x = data->cursor_x;
    closing.cursor_y = data->cursor_y;
    closing.is_num_lock_set = data->is_num_lock_set;
    closing.is_caps_lock_set = data->is_caps_lock_set;
  }
  closing.timestamp = SystemTime();
  events.push_back(closing);
  return events;
}

void RefreshJoysticks(OsWindowData* data) {
  // The search opens device nodes, so it runs before the lock is taken; a list that is not kept is
  // destroyed on return, and that closes its devices.
  JoystickList found = data->find_joysticks ? data->find_joysticks() : FindEvdevJoysticks();
  MutexLock lock(&data->lock);
  // Numbering changes only when the number of joysticks does.
  if (found.size() != data->joysticks.size()) data->joysticks.swap(found);
}

int GetNumJoysticks(OsWindowData* data) {
  MutexLock lock(&data->lock);
  return static_cast<int>(data->joysticks.size());
}

bool StartInputPolling(OsWindowData* data, unsigned long x_window) {
  std::unique_ptr<KeyboardMouse> devices = OpenXKeyboardMouse(x_window);
  if (!devices) {
    WX_LOG("Wexel/OsWin32", "Keyboard and mouse unavailable\n");
    return false;
  }
  // Runs before the thread starts, so the first poll already sees the joysticks.
  RefreshJoysticks(data);
  auto* thread = new InputPollingThread(data, std::move(devices), SystemTime);
  // The devices were moved into the thread, so deleting it on failure also lets them go.
  if (!thread->Start()) {
    WX_LOG("Wexel/OsWin32", "Input polling thread not started\n");
    delete thread;
    return false;
  }
  data->polling_thread = thread;
  return true;
}

void StopInputPolling(OsWindowData* data) {
  if (data->polling_thread) {
    data->polling_thread->RequestStop();
    data->polling_thread->Join();
    delete data->polling_thread;
    data->polling_thread = nullptr;
  }
  // Cleared only after the join, so no poll can still be reading the joysticks.
  data->joysticks.clear();
}

}  // namespace Os
