/*
 * Tests the registry of derived keys and how they follow the device keys and lower derived keys
 * bound to them. The Keyboard fixture holds the key-state tables and plays each device report the
 * way the input system does: it stores the filtered press amount, updates derived keys while
 * collecting releases, then collects the keys a press drives. Release events are returned before
 * press events. InitDerivedKeys runs before each fixture test, so allocated indices start right
 * after the basic keys. Death tests check that each binding precondition ends the process with a
 * message naming it.
 */
#include "Wexel/input/DerivedKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Wexel/Base.h"

namespace {

using Keys = std::vector<InputKey>;

// Lists (index, device) pairs for failure messages.
std::string Describe(const Keys& keys) {
  std::string text = "{";
  for (const InputKey& k : keys) text += Format(" (%d, %d)", k.index, k.device);
  return text + " }";
}

// Key states held the way the input system holds them, driven by device
// reports in the order it processes them.
class Keyboard : public KeyStateTable {
 public:
  // derived_ is sized from the registry at construction, so a derived key allocated later has no
  // state here.
  explicit Keyboard(int num_joysticks) : joysticks_(num_joysticks), derived_(GetNumDerivedKeys()) {}

  // The device picks the table. Derived and per-joystick lookups return nullptr when out of range,
  // while keyboard and any-joystick lookups use at(), which throws on a bad index.
  KeyState* FindKeyState(const InputKey& key) override {
    switch (key.device) {
      case kDeviceKeyboard: return &keyboard_.at(key.index);
      case kDeviceAnyJoystick: return &any_joystick_.at(key.index);
      case kDeviceDerived: return key.index < static_cast<int>(derived_.size()) ? &derived_[key.index] : nullptr;
      default: return key.device < static_cast<int>(joysticks_.size()) ? &joysticks_[key.device].at(key.index) : nullptr;
    }
  }

  // Dereferences without a check, so callers pass only keys that have a state.
  const KeyState& State(const InputKey& key) { return *FindKeyState(key); }

  struct Event {
    Keys keys;
    KeyEvent::Type type;
  };

  // One device report; returns the events it makes.
  std::vector<Event> Report(const InputKey& key, float amount) {
    // Reports come only from keyboard or joystick keys, whose tables hold OsKeyState.
    auto* state = static_cast<OsKeyState*>(FindKeyState(key));
    // The amount is filtered before it is stored; a joystick report of 0.1 counts as zero in
    // JoystickControls.
    KeyEvent::Type type = state->SetPressAmount(FilterPressAmount(key, amount));
    std::vector<Event> events;
    Keys released;
    // The reported key comes first in a release event, followed by the derived keys the update let
    // go.
    if (type == KeyEvent::Release) released.push_back(key);
    // Derived keys must be settled before pressed keys are collected, or a press could list a
    // derived key that is still up.
    UpdateDerivedKeys(key, *this, &released);
    if (!released.empty()) events.push_back({released, KeyEvent::Release});
    // Only press-like events collect keys; a plain change of amount makes no press event.
    if (type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress) {
      Keys keys;
      CollectPressedKeys(key, type, *this, &keys);
      events.push_back({keys, type});
    }
    return events;
  }

  // Anything other than exactly one event of the wanted type yields {kNoKey}, so the comparison
  // fails visibly.
  Keys Press(const InputKey& key) { return Only(Report(key, 1), KeyEvent::Press); }
  Keys Release(const InputKey& key) { return Only(Report(key, 0), KeyEvent::Release); }

 private:
  static Keys Only(const std::vector<Event>& events, KeyEvent::Type type) {
    if (events.size() != 1 || events[0].type != type) return {kNoKey};
    return events[0].keys;
  }

  std::array<OsKeyState, kNumKeyboardKeys> keyboard_;
  std::vector<std::array<OsKeyState, kNumJoystickKeys>> joysticks_;
  std::array<KeyState, kNumJoystickKeys> any_joystick_;
  std::vector<KeyState> derived_;
};

class DerivedKeys : public testing::Test {
 protected:
  // Resetting the registry keeps keys allocated by earlier tests from shifting indices.
  void SetUp() override { InitDerivedKeys(); }
};

TEST_F(DerivedKeys, RegistryAfterInit) {
  EXPECT_EQ(kNumBasicDerivedKeys, GetNumDerivedKeys());
  const char* const names[] = {
      "Shift", "Control", "Alt", "Gui page up", "Gui page right", "Gui page down", "Gui page left",
      "Gui scroll up", "Gui scroll right", "Gui scroll down", "Gui scroll left", "Gui up", "Gui right",
      "Gui down", "Gui left", "Gui confirm", "Gui cancel", "Gui primary click", "Gui secondary click",
      "Gui select next", "Gui select prev",
  };
  // The 21 names are in index order, which is why the first allocation gets index 21.
  for (int i = 0; i < kNumBasicDerivedKeys; ++i) EXPECT_EQ(names[i], InputKey(i, kDeviceDerived).GetName());

  InputKey mine = AllocateDerivedKey("Jump");
  EXPECT_EQ(InputKey(21, kDeviceDerived), mine);
  EXPECT_EQ("Jump", mine.GetName());
  EXPECT_EQ(InputKey(22, kDeviceDerived), AllocateDerivedKey("Jump"));  // names need not be unique

  // Starting again gives the same numbering.
  InitDerivedKeys();
  EXPECT_EQ(kNumBasicDerivedKeys, GetNumDerivedKeys());
}

// ResetDerivedKeys removes program keys but keeps the basic bindings; Enter still drives confirm.
TEST_F(DerivedKeys, ResetKeepsExactlyTheBasicKeys) {
  AllocateDerivedKey("Jump");
  ResetDerivedKeys();
  EXPECT_EQ(kNumBasicDerivedKeys, GetNumDerivedKeys());
  EXPECT_EQ("Gui select prev", kGuiKeySelectPrev.GetName());
  Keyboard k(0);
  EXPECT_EQ((Keys{kKeyEnter, kGuiKeyConfirm}), k.Press(kKeyEnter));  // bindings kept
}

TEST_F(DerivedKeys, EnterPressAndReleaseCarryConfirm) {
  Keyboard k(0);
  // These literal pairs must equal kKeyEnter and kGuiKeyConfirm, which pins their index and device
  // numbers.
  const Keys enter_and_confirm{InputKey(13, -1), InputKey(15, -3)};
  EXPECT_EQ(enter_and_confirm, k.Press(kKeyEnter));
  EXPECT_TRUE(k.State(kGuiKeyConfirm).is_newly_pressed_frame());
  EXPECT_TRUE(k.State(kGuiKeyConfirm).is_pressed_frame());
  EXPECT_EQ(enter_and_confirm, k.Release(kKeyEnter));
}

// Tab selects next alone and prev with either Shift. Any Alt suppresses both selection keys, and
// Control changes nothing.
TEST_F(DerivedKeys, TabSelectsByShiftAndAlt) {
  struct Case {
    const char* held;
    Keys modifiers;
    Keys tab_event;
  };
  const Case cases[] = {
      {"nothing", {}, {kKeyTab, kGuiKeySelectNext}},
      {"left shift", {kKeyLeftShift}, {kKeyTab, kGuiKeySelectPrev}},
      {"right shift", {kKeyRightShift}, {kKeyTab, kGuiKeySelectPrev}},
      {"alt", {kKeyLeftAlt}, {kKeyTab}},
      {"shift and alt", {kKeyLeftShift, kKeyRightAlt}, {kKeyTab}},
      {"control", {kKeyLeftControl}, {kKeyTab, kGuiKeySelectNext}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    Keyboard k(0);
    for (const InputKey& m : c.modifiers) k.Press(m);
    Keys keys = k.Press(kKeyTab);
    EXPECT_EQ(c.tab_event, keys) << Describe(keys);
  }

  Keyboard k(0);
  EXPECT_EQ((Keys{kKeyLeftShift, kKeyEitherShift}), k.Press(kKeyLeftShift));
  EXPECT_EQ((Keys{kKeyTab, kGuiKeySelectPrev}), k.Press(kKeyTab));
  // Only the selection key matching the held modifiers is down.
  EXPECT_FALSE(k.State(kGuiKeySelectNext).is_down());
  // Letting Shift go while Tab is held swaps the selection keys: prev goes up
  // with Shift, next comes down without a press.
  EXPECT_EQ((Keys{kKeyLeftShift, kKeyEitherShift, kGuiKeySelectPrev}), k.Release(kKeyLeftShift));
  EXPECT_TRUE(k.State(kGuiKeySelectNext).is_down());
}

// A derived key's amount is the sum over its active bindings. It stays down while any binding
// holds, so releasing one of two sources lists only that source.
TEST_F(DerivedKeys, AmountsSumOverActiveBindings) {
  Keyboard k(0);
  k.Press(kKeyLeftShift);
  k.Press(kKeyRightShift);
  EXPECT_EQ(2.0f, k.State(kKeyEitherShift).press_amount());
  EXPECT_EQ((Keys{kKeyLeftShift}), k.Release(kKeyLeftShift));
  EXPECT_EQ(1.0f, k.State(kKeyEitherShift).press_amount());
  EXPECT_TRUE(k.State(kKeyEitherShift).is_down());
  EXPECT_EQ((Keys{kKeyRightShift, kKeyEitherShift}), k.Release(kKeyRightShift));

  // A second source gives a press of its own key only; confirm is already down.
  EXPECT_EQ((Keys{kKeyEnter, kGuiKeyConfirm}), k.Press(kKeyEnter));
  EXPECT_EQ((Keys{kKeyPadEnter, kGuiKeyConfirm}), k.Press(kKeyPadEnter));
  EXPECT_EQ(2.0f, k.State(kGuiKeyConfirm).press_amount());
  EXPECT_EQ((Keys{kKeyEnter}), k.Release(kKeyEnter));
  EXPECT_TRUE(k.State(kGuiKeyConfirm).is_down());
  EXPECT_EQ((Keys{kKeyPadEnter, kGuiKeyConfirm}), k.Release(kKeyPadEnter));
}

// BeginFrame clears the frame flags, so a repeat afterwards marks confirm pressed in this frame
// but not newly pressed.
TEST_F(DerivedKeys, RepeatMarksDerivedKeysPressedButNotNew) {
  Keyboard k(0);
  k.Press(kKeyEnter);
  KeyState& confirm = *k.FindKeyState(kGuiKeyConfirm);
  confirm.BeginFrame();
  Keys keys;
  CollectPressedKeys(kKeyEnter, KeyEvent::RepeatPress, k, &keys);
  EXPECT_EQ((Keys{kKeyEnter, kGuiKeyConfirm}), keys);
  EXPECT_TRUE(confirm.is_pressed_frame());
  EXPECT_FALSE(confirm.is_newly_pressed_frame());
}

TEST_F(DerivedKeys, JoystickControls) {
  // With this configuration, Enter, Escape and the left mouse button no longer drive GUI keys,
  // while joystick button 28 drives confirm.
  ConfigureGuiKeys(false, false, true);
  Keyboard k(2);
  EXPECT_EQ((Keys{kKeyEnter}), k.Press(kKeyEnter));
  EXPECT_EQ((Keys{kKeyEscape}), k.Press(kKeyEscape));
  EXPECT_EQ((Keys{kMouseLButton}), k.Press(kMouseLButton));
  EXPECT_EQ((Keys{InputKey(28, 0), InputKey(28, kDeviceAnyJoystick), kGuiKeyConfirm}), k.Press(InputKey(28, 0)));
  EXPECT_FALSE(k.State(kGuiKeyCancel).is_down());

  // Axes sum over joysticks after the dead zone; the stick pushed up selects backwards.
  k.Report(InputKey(2, 0), 0.6f);
  k.Report(InputKey(2, 1), 1.0f);
  // Joystick 0 later falls to zero contribution and the sum becomes 1.0, so its 0.6 report counted
  // as 0.5.
  EXPECT_FLOAT_EQ(1.5f, k.State(InputKey(2, kDeviceAnyJoystick)).press_amount());
  EXPECT_TRUE(k.State(kGuiKeyUp).is_down());
  EXPECT_TRUE(k.State(kGuiKeySelectPrev).is_down());
  EXPECT_FALSE(k.State(kGuiKeySelectNext).is_down());
  k.Report(InputKey(2, 0), 0.1f);  // inside the dead zone
  EXPECT_FLOAT_EQ(1.0f, k.State(InputKey(2, kDeviceAnyJoystick)).press_amount());
  // Releasing the last push gives one release event: the joystick key, the any-joystick key and
  // the GUI keys it drove.
  std::vector<Keyboard::Event> events = k.Report(InputKey(2, 1), 0);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ((Keys{InputKey(2, 1), InputKey(2, kDeviceAnyJoystick), kGuiKeyUp, kGuiKeySelectPrev}), events[0].keys);
}

// With no joysticks, every any-joystick key settles at amount 0 and up, and the update releases
// nothing.
TEST_F(DerivedKeys, AnyJoystickKeysStayUpWithoutJoysticks) {
  Keyboard k(0);
  for (int i = 0; i < kNumJoystickKeys; ++i) {
    Keys released;
    UpdateDerivedKeyState(InputKey(i, kDeviceAnyJoystick), k, &released);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(0.0f, k.State(InputKey(i, kDeviceAnyJoystick)).press_amount());
    EXPECT_FALSE(k.State(InputKey(i, kDeviceAnyJoystick)).is_down());
  }
}

// IsDerivedFrom needs a live binding and a candidate that is down, which is why page down is false
// here.
TEST_F(DerivedKeys, IsDerivedFromFollowsLiveBindings) {
  Keyboard k(1);
  k.Press(kKeyPad9);
  EXPECT_TRUE(IsDerivedFrom(kGuiKeyPageUp, kKeyPad9, k));
  EXPECT_FALSE(IsDerivedFrom(kGuiKeyPageDown, kKeyPad9, k));  // candidate up
  ClearDerivedKeyBindings(kGuiKeyPageUp);
  // Clearing bindings does not touch the state; the next UpdateDerivedKeyState releases the key.
  EXPECT_TRUE(k.State(kGuiKeyPageUp).is_down());  // settles at the next update
  EXPECT_FALSE(IsDerivedFrom(kGuiKeyPageUp, kKeyPad9, k));
  Keys released;
  UpdateDerivedKeyState(kGuiKeyPageUp, k, &released);
  EXPECT_EQ((Keys{kGuiKeyPageUp}), released);

  // Any-joystick candidates take their index from any joystick, never the keyboard.
  k.Press(InputKey(3, 0));
  EXPECT_TRUE(IsDerivedFrom(InputKey(3, kDeviceAnyJoystick), InputKey(3, 0), k));
  EXPECT_FALSE(IsDerivedFrom(InputKey(3, kDeviceAnyJoystick), InputKey(3, kDeviceKeyboard), k));
  EXPECT_FALSE(IsDerivedFrom(InputKey(3, kDeviceAnyJoystick), InputKey(4, 0), k));
}

// A program key may bind GUI keys, device keys and lower program keys, so Enter reaches accept
// through confirm. loud_accept needs accept with Shift held down.
TEST_F(DerivedKeys, ProgramKeysChainThroughLowerDerivedKeys) {
  InputKey accept = AllocateDerivedKey("Accept");
  InputKey loud_accept = AllocateDerivedKey("Loud accept");
  BindDerivedKey(accept, kGuiKeyConfirm);
  BindDerivedKey(accept, InputKey(' '));
  BindDerivedKey(loud_accept, accept, kKeyEitherShift, true);
  Keyboard k(0);
  EXPECT_EQ((Keys{kKeyEnter, kGuiKeyConfirm, accept}), k.Press(kKeyEnter));
  // Loud accept comes down with Shift, but Shift is its modifier, not its key.
  EXPECT_EQ((Keys{kKeyLeftShift, kKeyEitherShift}), k.Press(kKeyLeftShift));
  EXPECT_TRUE(k.State(loud_accept).is_down());
  // accept was already down from Enter, yet the space press lists it again with loud_accept.
  EXPECT_EQ((Keys{InputKey(' '), accept, loud_accept}), k.Press(InputKey(' ')));
  EXPECT_EQ(2.0f, k.State(accept).press_amount());
  // A derived key allocated after the states were made has none and counts as up.
  InputKey late = AllocateDerivedKey("Late");
  BindDerivedKey(late, kKeyEscape);
  EXPECT_EQ((Keys{kKeyEscape, kGuiKeyCancel}), k.Press(kKeyEscape));
}

// Writes the fatal message to stderr, where EXPECT_EXIT looks for it.
void HandlerToStderr(const std::string& message) { fprintf(stderr, "HANDLER<%s>", message.c_str()); }

// Binding needs a derived, non-fixed, allocated key and equal numbers of modifiers and down flags.
// A derived modifier must have a lower index than the key it modifies. Index 21 is unallocated
// because each child re-runs InitDerivedKeys.
TEST(DerivedKeysDeathTest, BindingChecks) {
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"not derived", [] { BindDerivedKey(kKeyEnter, kKeyTab); }, "derived_key.device == kDeviceDerived"},
      {"fixed key", [] { BindDerivedKey(kKeyEitherAlt, kKeyTab); },
       "index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys\\(\\)"},
      {"unallocated", [] { BindDerivedKey(InputKey(21, kDeviceDerived), kKeyTab); },
       "index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys\\(\\)"},
      {"sizes", [] { BindDerivedKey(kGuiKeyConfirm, kKeyTab, {kKeyLeftShift, kKeyLeftAlt}, {true}); },
       "modifiers.size\\(\\) == down.size\\(\\)"},
      {"modifier of same index", [] { BindDerivedKey(kGuiKeyConfirm, kKeyTab, kGuiKeyConfirm, true); },
       "modifiers\\[i\\].device != kDeviceDerived \\|\\| modifiers\\[i\\].index < index"},
      {"modifier of higher index", [] { BindDerivedKey(kGuiKeyConfirm, kKeyTab, kKeyLeftAlt, false, kGuiKeyCancel, true); },
       "modifiers\\[i\\].device != kDeviceDerived \\|\\| modifiers\\[i\\].index < index"},
      {"clear fixed key", [] { ClearDerivedKeyBindings(kKeyEitherShift); },
       "index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys\\(\\)"},
      {"clear non-derived", [] { ClearDerivedKeyBindings(InputKey(3, 0)); }, "derived_key.device == kDeviceDerived"},
  };
  // The handler and InitDerivedKeys are set inside the child, so the parent's state is untouched.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(HandlerToStderr, false);
          InitDerivedKeys();
          c.call();
        },
        testing::ExitedWithCode(255), std::string("file Wexel/Input:\n\n") + c.message + "\\.")
        << c.what;
  }
}

}  // namespace
