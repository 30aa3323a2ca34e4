/*
 * Unit tests for the per-key state machines. KeyState reports transitions from SetIsDown as
 * KeyEvent types, keeps per-frame flags that BeginFrame resets, and runs a double-press timer that
 * Think counts down in milliseconds. OsKeyState adds press amounts from SetPressAmount, held-key
 * repeats, auto-release for wheel and motion keys, and a time-weighted frame average.
 * FilterPressAmount maps raw device values into press amounts.
 */
#include "Wexel/input/KeyState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Type = KeyEvent::Type;

// Steps a device key by 10 ms `steps` times; returns the 1-based steps that
// answered `wanted`.
std::vector<int> StepsAnswering(OsKeyState* state, int steps, Type wanted) {
  // For example, 62 steps of a held key return {50, 56, 62}, the repeats at 500, 560 and 620 ms.
  std::vector<int> hits;
  for (int i = 1; i <= steps; ++i) {
    if (state->Think(10) == wanted) hits.push_back(i);
  }
  return hits;
}

TEST(KeyState, PressIsCountedOnce) {
  KeyState s;
  // The second argument counts the press; a counted press starts the double-press timer at its
  // full window.
  EXPECT_EQ(KeyEvent::Press, s.SetIsDown(true, true));
  EXPECT_TRUE(s.is_down());
  EXPECT_TRUE(s.is_down_frame());
  EXPECT_TRUE(s.is_pressed_frame());
  EXPECT_FALSE(s.is_newly_pressed_frame());  // only the input system and buttons set it
  EXPECT_EQ(kDoublePressWindow, s.double_press_timer());

  s.BeginFrame();
  // The key is already down, so there is no new event and the timer is not restarted.
  EXPECT_EQ(KeyEvent::Nothing, s.SetIsDown(true, true));
  EXPECT_FALSE(s.is_pressed_frame());
  EXPECT_TRUE(s.is_down_frame());  // carried over from the previous frame
  EXPECT_EQ(kDoublePressWindow, s.double_press_timer());

  EXPECT_EQ(KeyEvent::Release, s.SetIsDown(false, true));
  EXPECT_TRUE(s.is_released_frame());
  // The key was down during this frame, so is_down_frame holds until the next BeginFrame.
  EXPECT_TRUE(s.is_down_frame());
  s.BeginFrame();
  EXPECT_FALSE(s.is_down_frame());
  EXPECT_FALSE(s.is_released_frame());
}

TEST(KeyState, DoublePressWindow) {
  struct Case {
    int steps_before_second_press;
    Type second;
  };
  for (const Case c : {Case{0, KeyEvent::DoublePress}, Case{19, KeyEvent::DoublePress}, Case{20, KeyEvent::Press},
                       Case{25, KeyEvent::Press}}) {
    KeyState s;
    s.SetIsDown(true, true);
    for (int i = 0; i < c.steps_before_second_press; ++i) s.Think(10);
    s.SetIsDown(false, true);
    // 19 steps of 10 ms (190 ms) still fall inside the window, while 20 steps (200 ms) do not.
    EXPECT_EQ(c.second, s.SetIsDown(true, true)) << c.steps_before_second_press << " steps";
  }

  // A third quick press starts a new pair.
  KeyState s;
  std::vector<Type> answers;
  for (int i = 0; i < 3; ++i) {
    answers.push_back(s.SetIsDown(true, true));
    s.SetIsDown(false, true);
  }
  // A double press uses up the pair, so the third press inside the window is a plain press.
  EXPECT_EQ((std::vector<Type>{KeyEvent::Press, KeyEvent::DoublePress, KeyEvent::Press}), answers);
}

TEST(KeyState, UncountedPressLeavesPressBookkeepingAlone) {
  KeyState s;
  EXPECT_EQ(KeyEvent::Nothing, s.SetIsDown(true, false));
  EXPECT_TRUE(s.is_down());
  EXPECT_TRUE(s.is_down_frame());
  EXPECT_FALSE(s.is_pressed_frame());
  // An uncounted press leaves the double-press timer at 0, which is why the next counted press is
  // not a double.
  EXPECT_EQ(0, s.double_press_timer());
  EXPECT_EQ(KeyEvent::Release, s.SetIsDown(false, false));
  // So a counted press right after is a plain press.
  EXPECT_EQ(KeyEvent::Press, s.SetIsDown(true, true));
}

TEST(KeyState, FrameAverageIsTimeWeighted) {
  OsKeyState s;
  s.BeginFrame();
  s.Think(10);
  s.SetPressAmount(1);
  s.Think(10);
  // 10 ms at 0 and 10 ms at 1 average to 0.5 over 20 ms; after 20 ms more at 1 the average is (10
  // + 20) / 40 = 0.75.
  EXPECT_FLOAT_EQ(0.5f, s.frame_press_amount());
  EXPECT_EQ(20, s.frame_time());
  s.Think(20);
  EXPECT_FLOAT_EQ(0.75f, s.frame_press_amount());
  s.BeginFrame();
  // A new frame with no time yet reports the current amount as its average.
  EXPECT_FLOAT_EQ(1.0f, s.frame_press_amount());
  EXPECT_EQ(0, s.frame_time());
}

TEST(KeyState, ZeroLengthStepsChangeNothing) {
  OsKeyState os;
  os.SetPressAmount(1);
  os.BeginFrame();
  os.Think(10);
  const float average = os.frame_press_amount();
  const int repeat = os.repeat_timer(), window = os.double_press_timer();
  // A 0 ms step leaves the average, the frame time and both timers as they were.
  EXPECT_EQ(KeyEvent::Nothing, os.Think(0));
  EXPECT_EQ(average, os.frame_press_amount());
  EXPECT_EQ(10, os.frame_time());
  EXPECT_EQ(repeat, os.repeat_timer());
  EXPECT_EQ(window, os.double_press_timer());

  // A plain state stepped by nothing at the start of a frame keeps a real average.
  KeyState plain;
  plain.BeginFrame();
  plain.Think(0);
  EXPECT_FALSE(std::isnan(plain.frame_press_amount()));
  // With zero frame time the average falls back to the current amount, 0, rather than a NaN.
  EXPECT_EQ(0.0f, plain.frame_press_amount());
}

TEST(KeyState, ReleaseAndFollow) {
  OsKeyState s;
  s.SetPressAmount(0.7f);
  EXPECT_EQ(KeyEvent::Release, s.Release());
  EXPECT_EQ(0.0f, s.press_amount());
  // Release on a key that is already up reports Nothing.
  EXPECT_EQ(KeyEvent::Nothing, s.Release());

  KeyState derived;
  // Follow sets the amount and the down state without press bookkeeping, so there is no Press
  // event and no pressed flag; amounts above 1 are kept.
  EXPECT_EQ(KeyEvent::Nothing, derived.Follow(2, true));
  EXPECT_TRUE(derived.is_down());
  EXPECT_FALSE(derived.is_pressed_frame());
  EXPECT_EQ(2.0f, derived.press_amount());
  EXPECT_EQ(KeyEvent::Nothing, derived.Follow(1, true));
  EXPECT_EQ(1.0f, derived.press_amount());
  // Only the change to up is reported, as Release.
  EXPECT_EQ(KeyEvent::Release, derived.Follow(0, false));
}

TEST(KeyState, MarkPressedByType) {
  const struct {
    Type type;
    bool pressed, newly;
  } rows[] = {
      {KeyEvent::Press, true, true},
      {KeyEvent::DoublePress, true, true},
      {KeyEvent::RepeatPress, true, false},
      {KeyEvent::Release, false, false},
      {KeyEvent::Nothing, false, false},
  };
  for (const auto& r : rows) {
    KeyState s;
    s.MarkPressed(r.type);
    // Press and DoublePress mark both flags, RepeatPress marks only pressed, and Release and
    // Nothing mark neither.
    EXPECT_EQ(r.pressed, s.is_pressed_frame()) << r.type;
    EXPECT_EQ(r.newly, s.is_newly_pressed_frame()) << r.type;
  }
}

TEST(OsKeyState, HeldKeyRepeatsAfter500ThenEvery60) {
  OsKeyState s;
  EXPECT_EQ(KeyEvent::Press, s.SetPressAmount(1));
  EXPECT_EQ(KeyEvent::Nothing, s.SetPressAmount(1));  // still held: no repeat per report
  // Repeats come at step 50 (500 ms) and then every 6 steps (60 ms).
  EXPECT_EQ((std::vector<int>{50, 56, 62}), StepsAnswering(&s, 62, KeyEvent::RepeatPress));

  s.BeginFrame();
  s.Think(60);  // one long step still repeats once, keeping the rhythm
  EXPECT_TRUE(s.is_pressed_frame());
  // repeat_timer counts down to the next repeat: the 60 ms step fires one repeat and leaves a full
  // 60 ms.
  EXPECT_EQ(60, s.repeat_timer());
  EXPECT_EQ(KeyEvent::Release, s.SetPressAmount(0));  // an ordinary key goes up at once
}

TEST(OsKeyState, OvershootCarriesIntoTheNextRepeat) {
  OsKeyState s;
  s.SetPressAmount(1);
  EXPECT_EQ(KeyEvent::RepeatPress, s.Think(530));  // 30 ms past the first repeat
  // 530 ms is 500 ms to the first repeat plus 30 ms into the 60 ms gap, so 30 ms remain and a 30
  // ms step fires the next repeat.
  EXPECT_EQ(30, s.repeat_timer());
  EXPECT_EQ(KeyEvent::RepeatPress, s.Think(30));
}

TEST(OsKeyState, WheelRepeatsPerNotchAndReleasesAfter150) {
  OsKeyState s;
  // The true flag makes each notch a RepeatPress while the key is down, and holds the amount at 1
  // when the device reports 0 until the delay runs out.
  s.SetAutoRelease(kMouseWheelReleaseDelay, true);
  EXPECT_EQ(KeyEvent::Press, s.SetPressAmount(1));
  EXPECT_EQ(KeyEvent::RepeatPress, s.SetPressAmount(1));
  EXPECT_EQ(KeyEvent::Nothing, s.SetPressAmount(0));
  EXPECT_TRUE(s.is_down());
  EXPECT_EQ(1.0f, s.press_amount());
  // No timed repeats for an impulse key, and the release comes at step 15.
  EXPECT_EQ(std::vector<int>{}, StepsAnswering(&s, 14, KeyEvent::RepeatPress));
  EXPECT_TRUE(s.is_down());
  // The fifteenth 10 ms step reaches 150 ms and releases.
  EXPECT_EQ(KeyEvent::Release, s.Think(10));
  EXPECT_EQ(0.0f, s.press_amount());

  // A notch within the delay restarts it.
  s.SetPressAmount(1);
  s.SetPressAmount(0);
  StepsAnswering(&s, 10, KeyEvent::Release);
  // After 10 steps the key is still down, so a new notch is a repeat and the 150 ms count starts
  // over, ending at step 15 again.
  EXPECT_EQ(KeyEvent::RepeatPress, s.SetPressAmount(1));
  s.SetPressAmount(0);
  EXPECT_EQ(std::vector<int>{15}, StepsAnswering(&s, 20, KeyEvent::Release));
}

TEST(OsKeyState, MouseMotionDropsAmountThenReleasesAfter100) {
  OsKeyState s;
  // With false, a report of 0 drops the amount at once, but the key stays down for the delay.
  s.SetAutoRelease(kMouseMotionReleaseDelay, false);
  EXPECT_EQ(KeyEvent::Press, s.SetPressAmount(3.0f));
  EXPECT_EQ(3.0f, s.press_amount());
  EXPECT_EQ(KeyEvent::Nothing, s.SetPressAmount(0));
  EXPECT_EQ(0.0f, s.press_amount());
  EXPECT_TRUE(s.is_down());
  // The release comes at step 10, 100 ms after the amount fell to 0.
  EXPECT_EQ(std::vector<int>{10}, StepsAnswering(&s, 12, KeyEvent::Release));
  EXPECT_FALSE(s.is_down());
}

TEST(OsKeyState, ContinuousMotionRepeatsOnTheTimer) {
  OsKeyState s;
  s.SetAutoRelease(kMouseMotionReleaseDelay, false);
  s.SetPressAmount(1);
  std::vector<int> repeats;
  for (int i = 1; i <= 56; ++i) {
    if (s.Think(10) == KeyEvent::RepeatPress) repeats.push_back(i);
    // Each fresh report of motion keeps the key down and returns Nothing, while Think still times
    // repeats like a held key.
    EXPECT_EQ(KeyEvent::Nothing, s.SetPressAmount(1));
  }
  EXPECT_EQ((std::vector<int>{50, 56}), repeats);
}

TEST(FilterPressAmount, AxisDeadZoneAndNegatives) {
  const struct {
    InputKey key;
    float raw, expected;
  } rows[] = {
      {InputKey(0, 0), 0.2f, 0.0f},  {InputKey(1, 0), 0.6f, 0.5f},
      {InputKey(4, 1), 1.0f, 1.0f},  {InputKey(3, 0), -0.5f, 0.0f},
      {InputKey(0, 0), 0.1f, 0.0f},  {InputKey(11, kDeviceAnyJoystick), 0.6f, 0.5f},
      {InputKey(13, 0), 0.1f, 0.1f},  // hats are not filtered
      {InputKey(28, 0), 1.0f, 1.0f},  {InputKey(12, 0), -1.0f, 0.0f},
      {kMouseRight, 1.5f, 1.5f},     {kMouseLeft, -1.5f, 0.0f},
  };
  for (const auto& r : rows) {
    // Axis values under the dead zone and negative values give 0, 0.6 gives 0.5 and a full 1 stays
    // 1. Mouse motion passes unchanged even above 1, but negative mouse motion gives 0.
    EXPECT_FLOAT_EQ(r.expected, FilterPressAmount(r.key, r.raw)) << r.key.index << " raw " << r.raw;
  }
}

}  // namespace
