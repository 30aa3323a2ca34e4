/*
 * Tests InputPollingThread against a scripted keyboard-mouse device, scripted joysticks placed in
 * the shared OsWindowData, and a clock fixed at now_. Each Poll reads the devices and appends
 * OsKeyEvent records to data_.input_events under data_.lock, stamped with the time, cursor and
 * lock state. TakeQueue drains that queue under the same lock. AppendJoystickRecords, which turns
 * one joystick state into key records, is also checked on its own.
 */
#include "Wexel/platform/InputPollingThread.h"

#include <gtest/gtest.h>

#include <vector>

#include "Wexel/platform/Os.h"

namespace {

// Hands the poller whatever the test put in `next`; keyboard changes are
// handed over once, like a buffered device.
class FakeKeyboardMouse : public KeyboardMouse {
 public:
  // Key changes are cleared after each read so they are delivered once, while cursor, mouse and
  // focus fields carry into the next poll.
  void Read(KeyboardMouseState* state) override {
    *state = next;
    next.keys.clear();
  }
  KeyboardMouseState next;
};

class FakeJoystick : public OsJoystick {
 public:
  // When readable is false, the poller skips this joystick for that poll.
  bool ReadState(JoystickState* state) override {
    *state = next;
    return readable;
  }
  JoystickState next;
  bool readable = true;
};

class PollingThreadTest : public testing::Test {
 protected:
  PollingThreadTest() {
    auto devices = std::make_unique<FakeKeyboardMouse>();
    // The thread owns the device; devices_ is kept only to script what the next read returns.
    devices_ = devices.get();
    devices_->next.has_focus = true;
    devices_->next.cursor_x = 40;
    devices_->next.cursor_y = 30;
    devices_->next.is_num_lock_set = true;
    // The clock lambda returns now_, so every record of a poll carries 500.
    thread_ = std::make_unique<InputPollingThread>(&data_, std::move(devices), [this] { return now_; });
  }

  std::vector<OsKeyEvent> TakeQueue() {
    MutexLock lock(&data_.lock);
    std::vector<OsKeyEvent> taken;
    taken.swap(data_.input_events);
    return taken;
  }

  OsWindowData data_;
  FakeKeyboardMouse* devices_;
  int now_ = 500;
  std::unique_ptr<InputPollingThread> thread_;
};

TEST_F(PollingThreadTest, KeyboardQueuesItsChangesInOrder) {
  // Pressed and released between two polls; the left Windows key has no key.
  devices_->next.keys = {{0x1E, true}, {0xDB, true}, {0x1E, false}};
  // 0x1E maps to 'a' and 0xDB to no key, so three changes give two records, in their order.
  thread_->Poll();
  std::vector<OsKeyEvent> queue = TakeQueue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].key, InputKey('a'));
  EXPECT_EQ(queue[0].press_amount, 1);
  EXPECT_EQ(queue[1].key, InputKey('a'));
  EXPECT_EQ(queue[1].press_amount, 0);
  for (const OsKeyEvent& record : queue) {
    EXPECT_EQ(record.timestamp, 500);
    EXPECT_EQ(record.cursor_x, 40);
    EXPECT_EQ(record.cursor_y, 30);
    EXPECT_TRUE(record.is_num_lock_set);
  }
  thread_->Poll();
  // The first read consumed the changes, so a second poll queues nothing.
  EXPECT_TRUE(TakeQueue().empty());  // nothing changed
}

TEST_F(PollingThreadTest, MouseIsSampledEveryPoll) {
  devices_->next.has_mouse = true;
  devices_->next.mouse_dx = 3;
  devices_->next.mouse_dy = -2;
  devices_->next.wheel = -1;  // one notch toward the user
  devices_->next.buttons[0] = true;
  thread_->Poll();
  std::vector<OsKeyEvent> queue = TakeQueue();
  // The poll queues a motion record with no key, both wheel directions, and one record per mouse
  // button (3 + kNumMouseButtons records), whether or not anything changed.
  ASSERT_EQ(queue.size(), 11u);
  EXPECT_EQ(queue[0].key, kNoKey);
  EXPECT_EQ(queue[0].mouse_dx, 3);
  EXPECT_EQ(queue[0].mouse_dy, -2);
  // A negative wheel value presses wheel-down with amount 1 and reports wheel-up at 0.
  EXPECT_EQ(queue[1].key, kMouseWheelDown);
  EXPECT_EQ(queue[1].press_amount, 1);
  EXPECT_EQ(queue[2].key, kMouseWheelUp);
  EXPECT_EQ(queue[2].press_amount, 0);
  for (int b = 0; b < kNumMouseButtons; ++b) {
    EXPECT_EQ(queue[3 + b].key, InputKey(kMouseLButton.index + b));
    EXPECT_EQ(queue[3 + b].press_amount, b == 0 ? 1 : 0);
  }
}

TEST_F(PollingThreadTest, NothingIsQueuedWithoutTheFocus) {
  auto joystick = std::make_unique<FakeJoystick>();
  data_.joysticks.push_back(std::move(joystick));
  devices_->next.has_focus = false;
  devices_->next.has_mouse = true;
  devices_->next.keys = {{0x1E, true}};
  devices_->next.cursor_x = 77;
  thread_->Poll();
  // Without focus, none of the keyboard, the mouse or the joystick queues anything.
  EXPECT_TRUE(TakeQueue().empty());
  // The hand-off still learns where the cursor is.
  EXPECT_EQ(data_.cursor_x, 77);
  EXPECT_TRUE(data_.is_num_lock_set);
}

TEST_F(PollingThreadTest, JoysticksQueueSixtyRecordsEachOnTheirOwnDevice) {
  auto first = std::make_unique<FakeJoystick>();
  auto second = std::make_unique<FakeJoystick>();
  second->next.buttons[1] = true;
  FakeJoystick* unreadable = first.get();
  data_.joysticks.push_back(std::move(first));
  data_.joysticks.push_back(std::move(second));
  thread_->Poll();
  std::vector<OsKeyEvent> queue = TakeQueue();
  // Each joystick adds 60 records, all of the first device's before the second's.
  ASSERT_EQ(queue.size(), 120u);
  EXPECT_EQ(queue[0].key, InputKey(0, 0));
  EXPECT_EQ(queue[60].key, InputKey(0, 1));
  // buttons[1] is key 29, so button i maps to key 28 + i.
  EXPECT_EQ(queue[60 + 29].key, InputKey(29, 1));
  EXPECT_EQ(queue[60 + 29].press_amount, 1);

  unreadable->readable = false;  // skipped for this poll
  thread_->Poll();
  queue = TakeQueue();
  // The unreadable joystick adds nothing, leaving only device 1's records.
  ASSERT_EQ(queue.size(), 60u);
  EXPECT_EQ(queue[0].key, InputKey(0, 1));
}

TEST(JoystickRecords, AxesAndHatsSplitIntoDirections) {
  JoystickState state;
  state.axes[JoystickState::kX] = 10000;
  state.axes[JoystickState::kY] = -10000;  // pushed up
  state.axes[JoystickState::kRz] = 5000;
  struct Hat {
    uint32_t value;
    float up, right, down, left;
  };
  const Hat hats[] = {
      {0, 1, 0, -1, 0},
      {4500, 1, 1, -1, -1},
      {9000, 0, 1, 0, -1},
      {2250, 1, 0.5f, -1, -0.5f},
  };
  for (int h = 0; h < 4; ++h) state.hats[h] = hats[h].value;
  std::vector<OsKeyEvent> records;
  OsKeyEvent base;
  base.timestamp = 9;
  AppendJoystickRecords(state, 3, base, &records);
  ASSERT_EQ(records.size(), 60u);
  // Each axis fills two keys of opposite sign. X 10000 gives keys 0 and 1 as 1 and -1, Y -10000
  // gives keys 2 and 3 as 1 and -1, and Rz 5000 gives keys 6 and 7 as 0.5 and -0.5; zero axes give
  // 0.
  const float axes[12] = {1, -1, 1, -1, 0, 0, 0.5f, -0.5f, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(records[i].key, InputKey(i, 3));
    EXPECT_FLOAT_EQ(records[i].press_amount, axes[i]) << "axis key " << i;
  }
  for (int h = 0; h < 4; ++h) {
    const float expected[4] = {hats[h].up, hats[h].right, hats[h].down, hats[h].left};
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(records[12 + 4 * h + k].press_amount, expected[k]) << "hat " << hats[h].value << " key " << k;
  }
  // Every record carries the timestamp of the base record.
  EXPECT_EQ(records[59].timestamp, 9);

  state.hats[0] = 0xFFFF;  // centred
  records.clear();
  AppendJoystickRecords(state, 0, base, &records);
  // A centred hat gives 0 in all four directions.
  for (int k = 12; k < 16; ++k) EXPECT_EQ(records[k].press_amount, 0);
}

TEST_F(PollingThreadTest, RunsUntilStoppedAndJoins) {
  devices_->next.has_mouse = true;
  ASSERT_TRUE(thread_->Start());
  // The thread queues 11 records every 10 ms: two polls, however late
  // (a thread that never polls is left to the test runner's timeout).
  for (bool queued = false; !queued;) {
    {
      MutexLock lock(&data_.lock);
      // 22 records are two polls of 11; the lock is held only to read the size.
      queued = data_.input_events.size() >= 22;
    }
    if (!queued) Os::Sleep(1);
  }
  thread_->RequestStop();
  thread_->Join();
  EXPECT_FALSE(thread_->IsRunning());
  std::vector<OsKeyEvent> queue = TakeQueue();
  // The test expects each poll's 11 records to land together, so the queue never holds part of a
  // poll.
  EXPECT_EQ(queue.size() % 11, 0u);  // only whole polls
}

}  // namespace
