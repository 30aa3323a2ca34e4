/*
 * Tests InputKey: equality and defaults, the kind predicates, joystick axis, hat and button
 * numbering, key names, ASCII values under typing modifiers, and the scan-code table with its
 * Linux key-code map. Most tests are tables checked row by row, with Describe or a code labelling
 * each failure. Joystick indices run as 12 axis keys (two per axis), 16 hat keys (four per hat)
 * and 32 buttons, ending at 59. Derived keys need InitDerivedKeys before their names can be read.
 */
#include "Wexel/input/InputKey.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <set>
#include <string>

#include "Wexel/Base.h"
#include "Wexel/input/DerivedKeys.h"

namespace {

// Labels failures with the key's index and device.
std::string Describe(const InputKey& key) { return Format("(%d, %d)", key.index, key.device); }

// The one-argument constructor means the keyboard, and the device alone tells otherwise equal
// indices apart.
TEST(InputKey, EqualityAndDefaults) {
  EXPECT_EQ(kKeyEnter, kKeyReturn);
  EXPECT_EQ(InputKey(), kNoKey);
  EXPECT_EQ(InputKey(97), InputKey(97, kDeviceKeyboard));
  EXPECT_NE(InputKey(0, 0), InputKey(0, 1));
  EXPECT_NE(InputKey(5, kDeviceDerived), InputKey(5, kDeviceAnyJoystick));
}

// Derived keys also pass the joystick predicates for their index: Either Alt at index 2 reads as
// an axis key and Gui confirm at 15 as a hat key. kKeyPause is a keyboard key that is not
// ordinary, and Left gui is not a modifier.
TEST(InputKey, KindTests) {
  struct Row {
    InputKey key;
    bool derived, keyboard, mouse, joystick, axis, hat, button, motion, modifier, ordinary;
  };
  const Row rows[] = {
      // key                         der    kbd    mouse  joy    axis   hat    btn    motion mod    ordinary
      {kNoKey,                       false, false, false, false, false, false, false, false, false, false},
      {kAnyKey,                      false, false, false, false, false, false, false, false, false, false},
      {InputKey(0),                  false, true,  false, false, false, false, false, false, false, true},
      {InputKey(299),                false, true,  false, false, false, false, false, false, false, true},
      {InputKey('a'),                false, true,  false, false, false, false, false, false, false, true},
      {kKeyPause,                    false, true,  false, false, false, false, false, false, false, false},
      {kKeyLeftShift,                false, true,  false, false, false, false, false, false, true,  true},
      {kKeyRightAlt,                 false, true,  false, false, false, false, false, false, true,  true},
      {kKeyLeftGui,                  false, true,  false, false, false, false, false, false, false, true},
      {kMouseUp,                     false, false, true,  false, false, false, false, true,  false, true},
      {kMouseWheelDown,              false, false, true,  false, false, false, false, true,  false, true},
      {kMouseLButton,                false, false, true,  false, false, false, false, false, false, true},
      {InputKey(313),                false, false, true,  false, false, false, false, false, false, true},
      {InputKey(0, 0),               false, false, false, true,  true,  false, false, true,  false, true},
      {InputKey(11, 3),              false, false, false, true,  true,  false, false, true,  false, true},
      {InputKey(12, 0),              false, false, false, true,  false, true,  false, true,  false, true},
      {InputKey(27, 0),              false, false, false, true,  false, true,  false, true,  false, true},
      {InputKey(28, 0),              false, false, false, true,  false, false, true,  false, false, true},
      {InputKey(59, kDeviceAnyJoystick), true, false, false, true, false, false, true, false, false, true},
      {InputKey(5, kDeviceAnyJoystick),  true, false, false, true, true,  false, false, true,  false, true},
      {kKeyEitherAlt,                true,  false, false, true,  true,  false, false, true,  true,  true},
      {kGuiKeyConfirm,               true,  false, false, true,  false, true,  false, true,  false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Describe(r.key));
    EXPECT_EQ(r.derived, r.key.IsDerivedKey());
    EXPECT_EQ(r.keyboard, r.key.IsKeyboardKey());
    EXPECT_EQ(r.mouse, r.key.IsMouseKey());
    EXPECT_EQ(r.joystick, r.key.IsJoystickKey());
    EXPECT_EQ(r.axis, r.key.IsJoystickAxisKey());
    EXPECT_EQ(r.hat, r.key.IsJoystickHatKey());
    EXPECT_EQ(r.button, r.key.IsJoystickButtonKey());
    EXPECT_EQ(r.motion, r.key.IsMotionKey());
    EXPECT_EQ(r.modifier, r.key.IsModifierKey());
    EXPECT_EQ(r.ordinary, r.key.IsOrdinaryKey());
  }
}

// Axis keys pair up, even positive and odd negative, with axis number index / 2, so 5 gives 2.
// Hats start at 12 in four-key groups of up, right, down, left; buttons start at 28, so 59 gives
// 31.
TEST(InputKey, JoystickDirectionsAndNumbers) {
  EXPECT_TRUE(InputKey(4, 0).IsJoystickAxisPositiveKey());
  EXPECT_TRUE(InputKey(5, 0).IsJoystickAxisNegativeKey());
  EXPECT_FALSE(InputKey(12, 0).IsJoystickAxisPositiveKey());
  EXPECT_EQ(2, InputKey(5, 0).GetJoystickAxisNum());

  const InputKey hat1_up(16, 0), hat1_right(17, 0), hat1_down(18, 0), hat1_left(19, 0);
  EXPECT_TRUE(hat1_up.IsJoystickHatUpKey());
  EXPECT_TRUE(hat1_right.IsJoystickHatRightKey());
  EXPECT_TRUE(hat1_down.IsJoystickHatDownKey());
  EXPECT_TRUE(hat1_left.IsJoystickHatLeftKey());
  EXPECT_FALSE(hat1_left.IsJoystickHatUpKey());
  EXPECT_EQ(1, hat1_left.GetJoystickHatNum());
  EXPECT_FALSE(InputKey(28, 0).IsJoystickHatUpKey());  // 28 % 4 == 0, but a button
  EXPECT_EQ(31, InputKey(59, 0).GetJoystickButtonNum());
}

// Derived names need the registry, so it is set up first. Joystick indices 0 to 3 are named as
// stick directions and numbers are shown one-based. Any-joystick names omit the joystick number,
// and unnamed keys give an empty string.
TEST(InputKeyName, Examples) {
  InitDerivedKeys();
  const struct {
    InputKey key;
    const char* name;
  } rows[] = {
      {kNoKey, "None"},
      {kAnyKey, "Any"},
      {InputKey('q'), "Q"},
      {InputKey(92), "\\"},
      {InputKey(39), "'"},
      {InputKey(96), "`"},
      {InputKey(32), "Space bar"},
      {kKeyEnter, "Enter"},
      {kKeyF12, "F12"},
      {kKeyRightGui, "Right gui"},
      {kKeyPadEquals, "Key pad ="},
      {kKeyPad9, "Key pad 9"},
      {kKeyPageDown, "Page down"},
      {kMouseWheelDown, "Mouse wheel down"},
      {kMouseMButton, "Middle mouse button"},
      {InputKey(309), "Mouse button #4"},
      {InputKey(313), "Mouse button #8"},
      {InputKey(0, 0), "Joystick #1 right"},
      {InputKey(1, 0), "Joystick #1 left"},
      {InputKey(2, 0), "Joystick #1 up"},
      {InputKey(3, 0), "Joystick #1 down"},
      {InputKey(4, 0), "Joystick #1 axis #3 +"},
      {InputKey(5, 1), "Joystick #2 axis #3 -"},
      {InputKey(11, 0), "Joystick #1 axis #6 -"},
      {InputKey(13, kDeviceAnyJoystick), "Joystick hat #1 right"},
      {InputKey(27, 2), "Joystick #3 hat #4 left"},
      {InputKey(28, 0), "Joystick #1 button #1"},
      {InputKey(59, kDeviceAnyJoystick), "Joystick button #32"},
      {kKeyEitherShift, "Shift"},
      {kGuiKeySelectPrev, "Gui select prev"},
      {InputKey(1), ""},
      {InputKey(299), ""},
  };
  for (const auto& r : rows) EXPECT_EQ(r.name, r.key.GetName()) << Describe(r.key);
}

TEST(InputKeyName, TableHoldsExactlyTheNamedKeys) {
  // 120 named entries from -2 to 313, none named twice.
  std::set<std::string> names;
  int named = 0;
  // The scan starts at -2 so that None and Any are counted among the 120 names.
  for (int i = -2; i < kNumKeyboardKeys; ++i) {
    std::string name = InputKey(i).GetName();
    if (name.empty()) continue;
    ++named;
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
  }
  EXPECT_EQ(120, named);
}

void HandlerToStderr(const std::string& message) { fprintf(stderr, "HANDLER<%s>", message.c_str()); }

// A joystick index outside 0 to 59 is fatal, on a numbered joystick or any joystick.
TEST(InputKeyNameDeathTest, JoystickIndexOutOfRangeIsFatal) {
  for (const InputKey key : {InputKey(60, 0), InputKey(-1, kDeviceAnyJoystick)}) {
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(HandlerToStderr, false);
          key.GetName();
        },
        testing::ExitedWithCode(255), "file Wexel/Input:\n\nfalse\\.")
        << Describe(key);
  }
}

// Shift and caps lock cancel on letters, and caps lock leaves digits unshifted. Backtick and space
// stay the same with Shift. Keypad digits need num lock, while pad enter and pad divide do not.
// Control or Alt, non-keyboard keys and derived keys give 0.
TEST(GetAsciiValue, ShiftLocksAndModifiers) {
  TypingModifiers none, shift, caps, caps_shift, num, ctrl, alt;
  shift.shift = true;
  caps.caps_lock = true;
  caps_shift.caps_lock = caps_shift.shift = true;
  num.num_lock = true;
  ctrl.control = true;
  alt.alt = true;
  const struct {
    InputKey key;
    TypingModifiers modifiers;
    char expected;
  } rows[] = {
      {InputKey('a'), none, 'a'},
      {InputKey('a'), shift, 'A'},
      {InputKey('z'), caps, 'Z'},
      {InputKey('a'), caps_shift, 'a'},
      {InputKey('1'), shift, '!'},
      {InputKey('1'), caps, '1'},
      {InputKey('0'), shift, ')'},
      {InputKey('\''), shift, '"'},
      {InputKey('\\'), shift, '|'},
      {InputKey('/'), shift, '?'},
      {InputKey('`'), shift, '`'},
      {InputKey(' '), shift, ' '},
      {kKeyBackspace, none, 8},
      {kKeyPad5, num, '5'},
      {kKeyPad0, num, '0'},
      {kKeyPad5, none, 0},
      {kKeyPadEquals, num, 0},
      {kKeyPadEnter, none, 13},
      {kKeyPadDivide, shift, '/'},
      {kKeyPadDecimal, num, '.'},
      {InputKey('a'), ctrl, 0},
      {InputKey('a'), alt, 0},
      {kKeyPad5, ctrl, 0},
      {kKeyF1, none, 0},
      {kKeyLeftShift, shift, 0},
      {kMouseLButton, none, 0},
      {kNoKey, none, 0},
      {InputKey(28, 0), none, 0},
      {InputKey('a', kDeviceDerived), none, 0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.expected, GetAsciiValue(r.key, r.modifiers)) << Describe(r.key);
  }
}

TEST(ScanCodes, Examples) {
  const struct {
    int scan_code;
    InputKey key;
  } rows[] = {
      {0x00, InputKey(0)},    {0x01, kKeyEscape},      {0x02, InputKey('1')},  {0x0B, InputKey('0')},
      {0x0D, InputKey('=')},  {0x10, InputKey('q')},   {0x1C, kKeyEnter},      {0x1E, InputKey('a')},
      {0x29, InputKey('`')},  {0x2B, InputKey('\\')},  {0x32, InputKey('m')},  {0x35, InputKey('/')},
      {0x39, InputKey(' ')},  {0x44, kKeyF10},         {0x52, kKeyPad0},       {0x53, kKeyPadDecimal},
      {0x57, kKeyF11},        {0x9C, kKeyPadEnter},    {0xB7, kKeyPrintScreen}, {0xC5, kKeyPause},
      {0xC8, kKeyUp},         {0xD3, kKeyDelete},      {0x54, kAnyKey},        {0xDB, kAnyKey},
      {0xDC, kAnyKey},        {0xFF, kAnyKey},
  };
  // Unmapped codes hold kAnyKey; code 0 maps to keyboard index 0, which has no name.
  for (const auto& r : rows) EXPECT_EQ(r.key, gScanCodeKeys[r.scan_code]) << Format("0x%02X", r.scan_code);
  EXPECT_EQ("A", gScanCodeKeys[0x1E].GetName());
}

// Each mapped code gives a distinct, named keyboard key, and neither Gui key nor pad equals has a
// scan code.
TEST(ScanCodes, EveryNamedKeyboardKeyButGuiAndPadEqualsOnce) {
  std::set<int> seen;
  for (int code = 1; code < 256; ++code) {
    InputKey key = gScanCodeKeys[code];
    if (key == kAnyKey) continue;
    EXPECT_TRUE(key.IsKeyboardKey()) << code;
    EXPECT_FALSE(key.GetName().empty()) << code;
    EXPECT_TRUE(seen.insert(key.index).second) << "twice: " << key.GetName();
  }
  for (InputKey never : {kKeyLeftGui, kKeyRightGui, kKeyPadEquals}) EXPECT_EQ(0u, seen.count(never.index));
  // 120 names less None, Any, 14 mouse keys and the three above.
  EXPECT_EQ(101u, seen.size());
}

TEST(ScanCodes, LinuxKeyCodes) {
  const struct {
    int linux_code;
    InputKey key;
  } rows[] = {
      {KEY_ESC, kKeyEscape},       {KEY_A, InputKey('a')},     {KEY_GRAVE, InputKey('`')},
      {KEY_KPDOT, kKeyPadDecimal}, {KEY_F11, kKeyF11},         {KEY_F12, kKeyF12},
      {KEY_KPENTER, kKeyPadEnter}, {KEY_RIGHTCTRL, kKeyRightControl}, {KEY_KPSLASH, kKeyPadDivide},
      {KEY_SYSRQ, kKeyPrintScreen}, {KEY_RIGHTALT, kKeyRightAlt}, {KEY_PAUSE, kKeyPause},
      {KEY_HOME, kKeyHome},        {KEY_PAGEDOWN, kKeyPageDown}, {KEY_LEFT, kKeyLeft},
      {KEY_RIGHT, kKeyRight},      {KEY_DELETE, kKeyDelete},   {KEY_LEFTMETA, kAnyKey},
      {KEY_KPEQUAL, kAnyKey},
  };
  for (const auto& r : rows) {
    int scan_code = ScanCodeOfLinuxKey(r.linux_code);
    ASSERT_GE(scan_code, 0) << r.linux_code;
    EXPECT_EQ(r.key, gScanCodeKeys[scan_code]) << r.linux_code;
  }
  // Unknown and out-of-range Linux codes, negatives included, give -1.
  for (int unknown : {KEY_RESERVED, KEY_MUTE, KEY_MAX, -1, 100000}) EXPECT_EQ(-1, ScanCodeOfLinuxKey(unknown));

  // Every key a scan code gives is reachable from Linux, and no Linux code
  // gives the nameless key of scan code 0.
  std::set<int> from_scan, from_linux;
  for (int code = 1; code < 256; ++code) {
    if (gScanCodeKeys[code] != kAnyKey) from_scan.insert(gScanCodeKeys[code].index);
  }
  // The sets must match, and no Linux code may reach scan code 0, whose key has no name.
  for (int code = 0; code <= KEY_MAX; ++code) {
    int scan_code = ScanCodeOfLinuxKey(code);
    if (scan_code < 0) continue;
    EXPECT_NE(0, scan_code) << code;
    if (gScanCodeKeys[scan_code] != kAnyKey) from_linux.insert(gScanCodeKeys[scan_code].index);
  }
  EXPECT_EQ(from_scan, from_linux);
}

}  // namespace
