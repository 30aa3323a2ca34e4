#include "Wexel/widgets/Buttons.h"

#include <gtest/gtest.h>

#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/frames/PingRecorder.h"
#include "Wexel/widgets/HotKeys.h"
#include "Wexel/widgets/WidgetFixture.h"

namespace {

KeyEvent Event(KeyEvent::Type type, std::vector<InputKey> keys) {
  return KeyEvent{std::move(keys), type, 0};
}

// ---------------------------------------------------------------------------
// The tracker alone

TEST(HotKeyTracker, AnyKeyMatchesKeysThatTypeOrClick) {
  struct Case {
    InputKey key;
    bool matches;
  } cases[] = {
      {InputKey('a'), true},        {kMouseLButton, true},    {kKeyEnter, true},
      {kKeyLeftShift, false},       {kMouseRight, false},     {kGuiKeyConfirm, false},
      {InputKey(0, kDeviceAnyJoystick), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key.index << "/" << c.key.device);
    EXPECT_EQ(IsHotKeyMatch(kAnyKey, c.key), c.matches);
  }
  EXPECT_TRUE(IsHotKeyMatch(InputKey('a'), InputKey('a')));
  EXPECT_FALSE(IsHotKeyMatch(InputKey('a'), InputKey('b')));
}

TEST(HotKeyTracker, ReportsWhatItsOwnerShouldActOn) {
  HotKeyTracker tracker;
  tracker.AddHotKey(InputKey('x'));
  tracker.AddHotKey(InputKey('y'));
  int type;

  EXPECT_FALSE(tracker.OnKeyEvent(Event(KeyEvent::Press, {InputKey('z')}), &type));
  EXPECT_EQ(type, KeyEvent::Nothing);

  EXPECT_TRUE(tracker.OnKeyEvent(Event(KeyEvent::Press, {InputKey('x')}), &type));
  EXPECT_EQ(type, KeyEvent::Press);
  EXPECT_TRUE(tracker.OnKeyEvent(Event(KeyEvent::DoublePress, {InputKey('y')}), &type));
  EXPECT_EQ(type, KeyEvent::DoublePress);
  EXPECT_TRUE(tracker.GetState().is_down());
  // Pressing a hot key counts no press on the tracker's own state.
  EXPECT_FALSE(tracker.GetState().is_pressed_frame());

  // One of two held keys released: still down, and the release is reported.
  EXPECT_TRUE(tracker.OnKeyEvent(Event(KeyEvent::Release, {InputKey('x')}), &type));
  EXPECT_EQ(type, KeyEvent::Release);
  EXPECT_TRUE(tracker.GetState().is_down());
  // The last one: up, and nothing to act on.
  EXPECT_TRUE(tracker.OnKeyEvent(Event(KeyEvent::Release, {InputKey('y')}), &type));
  EXPECT_EQ(type, KeyEvent::Nothing);
  EXPECT_FALSE(tracker.GetState().is_down());

  // A repeat reports itself even for a key that is not held.
  EXPECT_TRUE(tracker.OnKeyEvent(Event(KeyEvent::RepeatPress, {InputKey('x')}), &type));
  EXPECT_EQ(type, KeyEvent::RepeatPress);
  EXPECT_EQ(tracker.GetNumDownKeys(), 0);

  // A time step with a dt of its own only steps the state.
  KeyEvent step = Event(KeyEvent::Nothing, {});
  step.dt = 10;
  EXPECT_FALSE(tracker.OnKeyEvent(step, &type));
  EXPECT_EQ(tracker.GetState().frame_time(), 10);
}

TEST(HotKeyTracker, KeyMatchedTwiceIsHeldTwiceAndReleasedOnce) {
  HotKeyTracker tracker;
  tracker.AddHotKey(InputKey('q'));
  tracker.AddHotKey(kAnyKey);
  int type;
  tracker.OnKeyEvent(Event(KeyEvent::Press, {InputKey('q')}), &type);
  EXPECT_EQ(tracker.GetNumDownKeys(), 2);
  tracker.OnKeyEvent(Event(KeyEvent::Release, {InputKey('q')}), &type);
  EXPECT_EQ(tracker.GetNumDownKeys(), 0);
  EXPECT_FALSE(tracker.GetState().is_down());
}

TEST(HotKeyTracker, RemovingTheOnlyHeldHotKeyLeavesTheReleaseToTheOwner) {
  HotKeyTracker tracker;
  ListId a = tracker.AddHotKey(InputKey('a'));
  ListId b = tracker.AddHotKey(InputKey('b'));
  int type;
  tracker.OnKeyEvent(Event(KeyEvent::Press, {InputKey('a')}), &type);
  tracker.OnKeyEvent(Event(KeyEvent::Press, {InputKey('b')}), &type);
  EXPECT_FALSE(tracker.RemoveHotKey(a));  // 'b' still holds it
  EXPECT_EQ(tracker.GetNumDownKeys(), 1);
  EXPECT_TRUE(tracker.RemoveHotKey(b));
  EXPECT_EQ(tracker.GetNumDownKeys(), 0);
  EXPECT_TRUE(tracker.GetState().is_down());
  tracker.ReleaseAll();
  EXPECT_FALSE(tracker.GetState().is_down());
}

// ---------------------------------------------------------------------------
// Buttons, through the input system and the focus chain

class ButtonsTest : public WidgetTest {
 protected:
  // A focus frame around a ping recorder around a button of 57 x 27 (a
  // 50 x 20 content in the default view's up padding 3, 3, 4, 4), placed
  // at (x, y) in the window.
  ButtonFrame* AddButton(float rel_x, float rel_y, PingRecorder** recorder = nullptr,
                         FocusFrame** focus = nullptr) {
    auto* button = new ButtonFrame(new LayoutLeaf(50, 20), gDefaultButtonView);
    auto* pings = new PingRecorder(button);
    auto* frame = new FocusFrame(pings);
    window()->AddFrame(frame, rel_x, rel_y, 0, 0, 0);
    if (recorder != nullptr) *recorder = pings;
    if (focus != nullptr) *focus = frame;
    Frame();  // laid out before any click can find it
    return button;
  }
  static bool IsDown(const ButtonFrame* b) { return b->GetDummy()->IsDown(); }
};

TEST_F(ButtonsTest, ClickOverTheButtonIsOneFullPress) {
  PingRecorder* pings;
  ButtonFrame* button = AddButton(0, 0, &pings);
  EXPECT_EQ(button->GetWidth(), 57);
  EXPECT_EQ(button->GetHeight(), 27);

  MoveMouse(10, 10);
  Key(kMouseLButton, true);
  Frame();
  EXPECT_TRUE(IsDown(button));
  EXPECT_EQ(pings->pings, 1);
  EXPECT_TRUE(button->GetButtonState().is_newly_pressed_frame());
  EXPECT_FALSE(button->WasFullPress());
  // Down, the content sits one pixel further in.
  EXPECT_EQ(button->GetDummy()->GetPadded()->GetLeftPadding(), 4);

  Key(kMouseLButton, false);
  Frame();
  EXPECT_FALSE(IsDown(button));
  EXPECT_TRUE(button->WasFullPress());
  EXPECT_EQ(pings->pings, 1);
  Frame();
  EXPECT_FALSE(button->WasFullPress());  // for one frame only
}

TEST_F(ButtonsTest, ClickHeldOutsideTheButtonIsNoPress) {
  ButtonFrame* button = AddButton(0, 0);
  MoveMouse(10, 10);
  Key(kMouseLButton, true);
  Frame();
  ASSERT_TRUE(IsDown(button));
  // Out while held: up at the next time step, and back down on return.
  MoveMouse(300, 300);
  Frame();
  EXPECT_FALSE(IsDown(button));
  EXPECT_FALSE(button->WasFullPress());
  MoveMouse(20, 20);
  Frame();
  EXPECT_TRUE(IsDown(button));
  // Released outside: no full press.
  MoveMouse(300, 300);
  Key(kMouseLButton, false);
  Frame();
  EXPECT_FALSE(IsDown(button));
  EXPECT_FALSE(button->WasFullPress());

  // Pressed outside and moved over while held: stays up.
  Key(kMouseLButton, true);
  Frame();
  MoveMouse(10, 10);
  Frame();
  EXPECT_FALSE(IsDown(button));
  Key(kMouseLButton, false);
  Frame();
  EXPECT_FALSE(button->WasFullPress());
}

TEST_F(ButtonsTest, TwoHotKeysHeldGiveOneFullPressAtTheLastRelease) {
  ButtonFrame* button = AddButton(0, 0);
  button->GetHotKeyTracker().AddHotKey(InputKey('x'));
  button->GetHotKeyTracker().AddHotKey(InputKey('y'));
  Key(InputKey('x'), true);
  Frame();
  Key(InputKey('y'), true);
  Frame();
  Key(InputKey('x'), false);
  Frame();
  EXPECT_TRUE(IsDown(button));
  EXPECT_FALSE(button->WasFullPress());
  Key(InputKey('y'), false);
  Frame();
  EXPECT_FALSE(IsDown(button));
  EXPECT_TRUE(button->WasFullPress());
}

TEST_F(ButtonsTest, HeldHotKeyRepeatsWithoutNewPresses) {
  ButtonFrame* button = AddButton(0, 0);
  button->GetHotKeyTracker().AddHotKey(InputKey('x'));
  Key(InputKey('x'), true);
  Frame();
  EXPECT_TRUE(button->GetButtonState().is_newly_pressed_frame());
  int waited = 0;
  do {
    Frame();
    waited += 16;
  } while (!button->GetButtonState().is_pressed_frame() && waited < 2000);
  EXPECT_GE(waited, 480);  // the first repeat comes 500 ms after the press
  EXPECT_LE(waited, 530);
  EXPECT_FALSE(button->GetButtonState().is_newly_pressed_frame());
  EXPECT_TRUE(IsDown(button));
}

TEST_F(ButtonsTest, ConfirmPressesOnlyTheButtonWithThePrimaryFocus) {
  FocusFrame* first_focus;
  FocusFrame* second_focus;
  ButtonFrame* first = AddButton(0, 0, nullptr, &first_focus);
  ButtonFrame* second = AddButton(0.5f, 0.5f, nullptr, &second_focus);
  ASSERT_EQ(window()->GetFocusFrame(), first_focus);
  Key(kKeyEnter, true);
  Frame();
  EXPECT_TRUE(IsDown(first));
  EXPECT_FALSE(IsDown(second));

  // Focus lost while Enter holds it: up without a full press, and the later
  // release is not its own.
  second_focus->RequestFocus();
  EXPECT_FALSE(IsDown(first));
  Key(kKeyEnter, false);
  Frame();
  EXPECT_FALSE(first->WasFullPress());
  EXPECT_FALSE(second->WasFullPress());

  Tap(kKeyEnter);
  EXPECT_EQ(second->GetButtonState().is_released_frame(), true);
}

TEST_F(ButtonsTest, HotKeyPullsTheFocusToItsButton) {
  FocusFrame* second_focus;
  ButtonFrame* first = AddButton(0, 0);
  ButtonFrame* second = AddButton(0.5f, 0.5f, nullptr, &second_focus);
  second->GetHotKeyTracker().AddHotKey(InputKey('s'));
  Key(InputKey('s'), true);
  Frame();
  EXPECT_EQ(window()->GetFocusFrame(), second_focus);
  EXPECT_TRUE(IsDown(second));
  Key(InputKey('s'), false);
  Frame();
  EXPECT_TRUE(second->WasFullPress());
  EXPECT_FALSE(first->WasFullPress());
}

// A hot key may be a derived key the program makes for itself; one made
// after the input's last frame has no state until the next frame begins,
// and then works like any other.
TEST_F(ButtonsTest, DerivedHotKeyMadeBetweenFrames) {
  ButtonFrame* button = AddButton(0, 0);
  const InputKey hot = AllocateDerivedKey("Test hot key");
  BindDerivedKey(hot, InputKey('k'));
  button->GetHotKeyTracker().AddHotKey(hot);
  EXPECT_EQ(input()->GetKeyState(hot), nullptr);
  Key(InputKey('k'), true);
  Frame();
  ASSERT_NE(input()->GetKeyState(hot), nullptr);
  EXPECT_TRUE(IsDown(button));
  Key(InputKey('k'), false);
  Frame();
  EXPECT_TRUE(button->WasFullPress());
}

}  // namespace
