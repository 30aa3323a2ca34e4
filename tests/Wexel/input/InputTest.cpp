/*
 * Drives the input system end to end against a headless window and a manual clock. Tests queue raw
 * records with QueueInputRecord and run one input frame with Frame, which sets the clock and calls
 * Input::Think. They then compare what listeners received, each KeyEvent logged by Recorder as a
 * short text from Describe. SetUp installs the clock, the window and the joystick finder before
 * the recorder listens, and TearDown stops listening before the system shuts down. Take drains the
 * log, so each expectation covers only the events since the previous Take.
 */
#include "Wexel/input/Input.h"
#include "Wexel/input/InputFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"

namespace {

using Log = std::vector<std::string>;

// "P 13 d15": type, then each key (dN derived, aN any joystick, jD.N joystick D).
std::string Describe(const KeyEvent& event) {
  // event.type must lie in 0..4; type 0 prints as "step", which in these tests carries no keys,
  // and the other types print as one letter.
  static const char* const kTypes[] = {"step", "R", "P", "T", "D"};
  std::string text = kTypes[event.type];
  for (const InputKey& key : event.keys) {
    // A keyboard key prints its bare index, so Enter shows as "13". Any device other than
    // keyboard, derived or any-joystick is a single joystick, so button 28 on device 0 prints
    // "j0.28".
    if (key.device == kDeviceKeyboard)
      text += Format(" %d", key.index);
    else if (key.device == kDeviceDerived)
      text += Format(" d%d", key.index);
    else if (key.device == kDeviceAnyJoystick)
      text += Format(" a%d", key.index);
    else
      text += Format(" j%d.%d", key.device, key.index);
  }
  // Only a nonzero dt is shown; none of the expected strings below carries one.
  if (event.dt != 0) text += Format(" dt%d", event.dt);
  return text;
}

// Appends the description of every event it is told about to a log it does not own, so the log
// must outlive the listening.
class Recorder : public KeyListener {
 public:
  explicit Recorder(Log* log) : log_(log) {}
  void OnKeyEvent(const KeyEvent& event) override { log_->push_back(Describe(event)); }

 private:
  Log* log_;
};

// A focus frame whose content logs what reaches it from the window.
class KeySink : public WexelFrame {
 public:
  explicit KeySink(Log* log) : log_(log) {}
  void Render() const override {}
  // Prefixes "window" so a test can tell what the window's frames delivered apart from what
  // listeners got.
  bool OnKeyEvent(const KeyEvent& event, bool) override {
    log_->push_back("window " + Describe(event));
    return false;
  }

 private:
  Log* log_;
};

// Installed as the window's joystick finder, so the value of num_joysticks_ before a frame decides
// how many StillJoystick devices the system finds.
JoystickList FakeJoysticks(int count) {
  JoystickList list;
  for (int i = 0; i < count; ++i) list.push_back(std::make_unique<StillJoystick>());
  return list;
}

int Count(const Log& log, const std::string& entry) {
  int n = 0;
  // Adds 1 per exact match only; a prefix or partial text does not count.
  for (const std::string& e : log) n += e == entry;
  return n;
}

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    // Fatal errors print their message as FATAL<...> to stderr; the death test below matches its
    // text there.
    SetFatalErrorHandler([](const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); },
                         false);
    InitSystem();
    system()->SetClockForTesting(&clock_);
    window()->CreateHeadlessForTesting(640, 480);
    // The lambda reads num_joysticks_ when called, not when installed, so a test may change it
    // later.
    data()->find_joysticks = [this] { return FakeJoysticks(num_joysticks_); };
    recorder_.StartListening();
  }
  void TearDown() override {
    recorder_.StopListening();
    ShutDownSystem();
  }

  OsWindowData* data() { return window()->GetOsData(); }

  // t is in clock milliseconds; dx and dy add mouse motion to the record.
  void Queue(int t, InputKey key, float amount, int dx = 0, int dy = 0) {
    QueueInputRecord(data(), t, key, amount, dx, dy);
  }
  // One input frame whose closing record is at time now.
  void Frame(int now, bool lost = false) {
    clock_.now = now;
    // Think replays each record and 10 ms step up to clock_.now. With lost=true the frame releases
    // held keys and drops the queue, as the lost-input test shows.
    input()->Think(lost, 16);
  }
  Log Take() {
    // Swapping leaves log_ empty for the next expectation.
    Log taken;
    taken.swap(log_);
    return taken;
  }

  ManualClock clock_;
  int num_joysticks_ = 0;
  Log log_;
  // Declared after log_, which it points at; it starts listening only in SetUp.
  Recorder recorder_{&log_};
};

TEST_F(InputTest, RecordsReplayOnATenMillisecondGrid) {
  Queue(1003, InputKey('a'), 1);
  Queue(1031, InputKey('a'), 0);
  Queue(1045, InputKey('b'), 1);
  Frame(1045);
  // Records play at their own times between grid steps: press at 1003, steps at 1010, 1020 and
  // 1030, release at 1031, a step at 1040, then the press at 1045.
  EXPECT_EQ((Log{"P 97", "step", "step", "step", "R 97", "step", "P 98"}), Take());

  // The next frame steps on from the last record: 1050, 1060.
  Frame(1062);
  EXPECT_EQ((Log{"step", "step"}), Take());
}

TEST_F(InputTest, ALongGapRestartsTheGrid) {
  Frame(1000);
  // An hour without frames: a bounded replay of its last minute, not 360,000 steps.
  Queue(3601000, InputKey('a'), 1);
  Frame(3601000);
  Log log = Take();
  // A minute of 10 ms steps is 60 s / 10 ms = 6000, and the queued press comes after them.
  EXPECT_EQ(Count(log, "step"), 6000);
  EXPECT_EQ(log.back(), "P 97");
}

TEST_F(InputTest, AKeyHeldThroughAStallReplaysEveryStepAndRepeat) {
  Queue(1000, kKeyEnter, 1);
  Frame(1000);
  Take();
  Frame(2990);  // two seconds without a frame
  Log log = Take();
  // Steps run from 1010 to 2990, which is (2990 - 1010) / 10 + 1 = 199. Repeats every 60 ms from
  // 1500 give (2940 - 1500) / 60 + 1 = 25.
  EXPECT_EQ(Count(log, "step"), 199);
  EXPECT_EQ(Count(log, "T 13 d15"), 25);  // at 1500, 1560, ... 2940
}

TEST_F(InputTest, TheTimeWithoutInputIsNotReplayed) {
  Queue(1000, kKeyEnter, 1);
  Frame(1000);
  Frame(1020, true);
  Take();
  Queue(5000, InputKey('a'), 1);
  Frame(5000);
  // The lost frame ends the replay, so the 4 s up to the next record produce no steps.
  EXPECT_EQ((Log{"P 97"}), Take());
}

TEST_F(InputTest, KeyboardChangesBecomeEventsWithTheirDerivedKeys) {
  Frame(1000);
  Take();
  struct Case {
    std::vector<std::pair<InputKey, float>> records;  // all in one poll
    Log expected;
  };
  // Derived indexes as the expectations show them: Enter adds d15, Left Shift adds d0, and Tab
  // while Shift is down adds d20. A release reports the derived key together with its source.
  const Case cases[] = {
      // Pressed and released between two polls: both, no step between.
      {{{InputKey('a'), 1}, {InputKey('a'), 0}}, {"P 97", "R 97"}},
      {{{kKeyEnter, 1}}, {"P 13 d15"}},
      {{{kKeyEnter, 0}}, {"R 13 d15"}},
      {{{kKeyLeftShift, 1}, {kKeyTab, 1}}, {"P 155 d0", "P 9 d20"}},
      {{{kKeyTab, 0}, {kKeyLeftShift, 0}}, {"R 9 d20", "R 155 d0"}},
  };
  int t = 1000;
  for (const Case& c : cases) {
    t += 100;
    for (const auto& record : c.records) Queue(t, record.first, record.second);
    Frame(t);
    Log log = Take();
    // Steps are dropped so only key changes are compared; each case comes 100 ms after the
    // previous one.
    log.erase(std::remove(log.begin(), log.end(), "step"), log.end());
    // &c - cases is the case's position in the array.
    EXPECT_EQ(c.expected, log) << "case " << &c - cases;
  }
}

TEST_F(InputTest, HeldKeyRepeatsAfterHalfASecondThenEverySixtyMilliseconds) {
  Queue(1000, kKeyEnter, 1);
  Frame(1000);
  Frame(1700);
  Log log = Take();
  EXPECT_EQ(log.front(), "P 13 d15");
  EXPECT_EQ(Count(log, "T 13 d15"), 4);  // at 1500, 1560, 1620, 1680
  EXPECT_TRUE(input()->GetKeyState(kKeyEnter)->is_down());
  // The derived confirm key counts as pressed in this frame through the repeats, although the
  // first press came a frame earlier.
  EXPECT_TRUE(input()->GetKeyState(kGuiKeyConfirm)->is_pressed_frame());
}

TEST_F(InputTest, RebindingReleasesADerivedKeyAtTheNextFrame) {
  Queue(1000, kKeyEnter, 1);
  Frame(1000);
  ASSERT_TRUE(input()->GetKeyState(kGuiKeyConfirm)->is_down());
  Take();
  // ConfigureGuiKeys is static, so the binding outlives this test; it is restored at the end for
  // the tests that follow.
  Input::ConfigureGuiKeys(false, true, false);  // Enter no longer confirms
  // A frame at the same time runs no steps, so the rebinding alone releases d15 while Enter itself
  // stays down.
  Frame(1000);
  EXPECT_EQ((Log{"R d15"}), Take());
  EXPECT_TRUE(input()->GetKeyState(kKeyEnter)->is_down());
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(InputTest, MouseMotionDrivesTheMotionKeys) {
  Queue(1003, kNoKey, 0, 5, -4);
  Frame(1011);  // one step, at 1010
  // Motion of 5 right and 4 up (dy -4) gives amounts of 1.5 and 1.2, 0.3 per unit here; the
  // opposite keys stay at 0.
  EXPECT_FLOAT_EQ(input()->GetKeyState(kMouseRight)->press_amount(), 1.5f);
  EXPECT_FLOAT_EQ(input()->GetKeyState(kMouseUp)->press_amount(), 1.2f);
  EXPECT_EQ(input()->GetKeyState(kMouseLeft)->press_amount(), 0);
  EXPECT_EQ(input()->GetKeyState(kMouseDown)->press_amount(), 0);
  EXPECT_TRUE(input()->GetKeyState(kMouseRight)->is_down());

  // Up 100 ms after the motion stopped.
  Frame(1101);
  EXPECT_TRUE(input()->GetKeyState(kMouseRight)->is_down());
  Frame(1131);
  EXPECT_FALSE(input()->GetKeyState(kMouseRight)->is_down());
  EXPECT_EQ(Count(Take(), "R 301"), 1);
}

TEST_F(InputTest, TimeStepsReachTheWindowAndEveryListener) {
  Log window_log;
  auto* sink = new KeySink(&window_log);
  // The window also gets key events through its frames, here a FocusFrame around the logging sink.
  window()->AddFrame(new FocusFrame(sink), 0, 0, 0, 0, 0);
  Log second_log;
  Recorder second(&second_log);
  second.StartListening();
  second.StartListening();  // registered once all the same

  Frame(1000);
  Frame(1030);
  // The double registration still yields one entry per step.
  EXPECT_EQ((Log{"step", "step", "step"}), Take());
  EXPECT_EQ((Log{"step", "step", "step"}), second_log);
  EXPECT_EQ((Log{"window step", "window step", "window step"}), window_log);

  second.StopListening();
  Frame(1040);
  // After StopListening the second log stays at 3, while the fixture's recorder still gets the
  // 1040 step.
  EXPECT_EQ(Count(second_log, "step"), 3);
  EXPECT_EQ(Count(Take(), "step"), 1);
}

TEST_F(InputTest, LosingInputReleasesHeldKeysAndDropsTheQueue) {
  Queue(1000, kKeyEnter, 1);
  Frame(1000);
  Take();
  Queue(1010, InputKey('b'), 1);
  Frame(1020, true);
  // The lost frame releases Enter with its derived key and drops the queued press of b before it
  // is seen.
  EXPECT_EQ((Log{"R 13 d15"}), Take());
  EXPECT_FALSE(input()->GetKeyState(InputKey('b'))->is_down());
  EXPECT_FALSE(input()->GetKeyState(kGuiKeyConfirm)->is_down());
}

TEST_F(InputTest, JoystickButtonCountsForAnyJoystickAndTheGuiKeys) {
  Input::ConfigureGuiKeys(true, true, true);
  num_joysticks_ = 2;
  Frame(1000);  // finds the joysticks: a lost frame
  Take();
  // Joystick keys exist only for found devices: with two joysticks device 1 has states, and device
  // 2 returns null.
  EXPECT_NE(input()->GetKeyState(InputKey(28, 1)), nullptr);
  EXPECT_EQ(input()->GetKeyState(InputKey(28, 2)), nullptr);

  Queue(1010, InputKey(28, 0), 1);
  Queue(1010, InputKey(28, 5), 1);  // no such joystick: ignored
  Frame(1010);
  // With the third ConfigureGuiKeys flag set, button 28 on device 0 drives the any-joystick key
  // and derived d15 in one event; the flags are restored below.
  EXPECT_EQ((Log{"P j0.28 a28 d15"}), Take());
  Input::ConfigureGuiKeys(true, true, false);
}

TEST_F(InputTest, FirstPressedKeyFilters) {
  Queue(1000, kMouseLButton, 1);
  Queue(1000, kKeyLeftShift, 1);
  Frame(1000);
  // The flags choose which keys count: the first admits the mouse button, the second admits
  // keyboard Shift, and with all three off nothing is returned.
  EXPECT_EQ(input()->GetFirstPressedKey(false, false, false), kNoKey);
  EXPECT_EQ(input()->GetFirstPressedKey(true, false, false), kMouseLButton);
  EXPECT_EQ(input()->GetFirstPressedKey(false, true, false), kKeyLeftShift);
  // Down at some moment of the frame, derived keys included.
  const std::vector<InputKey>& down = input()->GetDownKeysFrame();
  // kKeyEitherShift is derived from Left Shift and still appears in the list.
  EXPECT_NE(std::find(down.begin(), down.end(), kKeyEitherShift), down.end());
}

TEST_F(InputTest, NewlyPressedKeysLeaveOutRepeats) {
  Queue(1000, InputKey('a'), 1);
  Frame(1000);
  EXPECT_EQ(input()->GetNewlyPressedKeysFrame(), std::vector<InputKey>{InputKey('a')});
  Frame(1016);
  // A key held since an earlier frame is not newly pressed.
  EXPECT_TRUE(input()->GetNewlyPressedKeysFrame().empty());
  Frame(1600);  // held into its timed repeats
  EXPECT_EQ(input()->GetPressedKeysFrame().front(), InputKey('a'));
  // Timed repeats count as pressed but not as newly pressed.
  EXPECT_TRUE(input()->GetNewlyPressedKeysFrame().empty());
  // A release and two presses: a press, then a double press.
  Queue(1610, InputKey('a'), 0);
  Queue(1620, InputKey('a'), 1);
  Queue(1630, InputKey('a'), 0);
  Queue(1640, InputKey('a'), 1);
  Frame(1640);
  // The press at 1620 comes long after the press at 1000, so it is a plain press. The press at
  // 1640 comes 20 ms later and is a double press, and both count as newly pressed.
  EXPECT_EQ(input()->GetNewlyPressedKeysFrame(),
            (std::vector<InputKey>{InputKey('a'), InputKey('a')}));
}

TEST_F(InputTest, CursorAndLocksFollowTheRecordsInWindowCoordinates) {
  data()->x = 100;
  data()->y = 50;
  data()->cursor_x = 130;
  data()->cursor_y = 70;
  data()->is_caps_lock_set = true;
  Queue(1000, kKeyLeftShift, 1);
  Frame(1000);
  // Window coordinates: 130 - 100 = 30 and 70 - 50 = 20.
  EXPECT_EQ(input()->GetMouseX(), 30);
  EXPECT_EQ(input()->GetMouseY(), 20);
  EXPECT_TRUE(input()->IsCapsLockSet());
  EXPECT_FALSE(input()->IsNumLockSet());
  // Shift and Caps Lock cancel out on letters; digits only see Shift.
  EXPECT_EQ(input()->GetAsciiValue(InputKey('a')), 'a');
  EXPECT_EQ(input()->GetAsciiValue(InputKey('1')), '!');
  // With Num Lock off the keypad key has no ASCII value.
  EXPECT_EQ(input()->GetAsciiValue(kKeyPad5), 0);
}

TEST_F(InputTest, WaitForKeyPressEndsWhenTheWindowIsGone) {
  window()->Destroy();
  EXPECT_EQ(input()->WaitForKeyPress(true, true, true), kNoKey);
}

TEST_F(InputTest, HandOffClosesTheQueueWithThePresentMoment) {
  clock_.now = 777;
  data()->cursor_x = 12;
  data()->cursor_y = 34;
  data()->is_caps_lock_set = true;
  // With an empty queue the hand-off returns only its closing record. That record has no key and
  // is stamped with the clock's present time and the current cursor and lock state.
  std::vector<OsKeyEvent> events = Os::GetInputEvents(data());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, kNoKey);
  EXPECT_EQ(events[0].timestamp, 777);
  EXPECT_EQ(events[0].cursor_x, 12);
  EXPECT_EQ(events[0].cursor_y, 34);
  EXPECT_TRUE(events[0].is_caps_lock_set);

  Queue(700, InputKey('a'), 1);
  events = Os::GetInputEvents(data());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, InputKey('a'));
  // Each call takes the queued records, so a third call again returns only the closing record.
  EXPECT_EQ(Os::GetInputEvents(data()).size(), 1u);
}

TEST_F(InputTest, JoystickRefreshKeepsTheDevicesWhileTheirNumberHolds) {
  num_joysticks_ = 1;
  Os::RefreshJoysticks(data());
  ASSERT_EQ(Os::GetNumJoysticks(data()), 1);
  OsJoystick* first = data()->joysticks[0].get();
  Os::RefreshJoysticks(data());
  // With the count unchanged, the refresh keeps the existing device object.
  EXPECT_EQ(data()->joysticks[0].get(), first);
  num_joysticks_ = 2;
  Os::RefreshJoysticks(data());
  // A new count makes the refresh pick up the added device.
  EXPECT_EQ(Os::GetNumJoysticks(data()), 2);
}

using InputDeathTest = InputTest;

TEST_F(InputDeathTest, KeysWithoutAnyStateAreFatal) {
  struct Case {
    InputKey key;
    const char* message;
  };
  const Case cases[] = {
      {kAnyKey, "key.index >= 0 && key.index < kNumKeyboardKeys"},
      {kNoKey, "key.index >= 0 && key.index < kNumKeyboardKeys"},
      {InputKey(60, kDeviceAnyJoystick), "key.index >= 0 && key.index < kNumJoystickKeys"},
      {InputKey(500, kDeviceDerived), "key.index >= 0 && key.index < GetNumDerivedKeys\\(\\)"},
      {InputKey(3, -4), "key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys"},
  };
  for (const Case& c : cases) {
    // The expected text is a regular expression matched against stderr, so the parentheses and the
    // final period are escaped; the fatal path exits with code 255.
    EXPECT_EXIT(input()->GetKeyState(c.key), testing::ExitedWithCode(255),
                std::string("file Wexel/Input:\n\n") + c.message + "\\.");
  }
}

}  // namespace
