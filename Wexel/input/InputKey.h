// Keys: the numbering of every keyboard, mouse, joystick and derived key,
// their display names, the characters keyboard keys type and the table from
// keyboard scan codes to keys. Plain data and pure functions only; key states
// live in KeyState and the input system.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kDeviceKeyboard = -1;     // keyboard and mouse
constexpr int kDeviceAnyJoystick = -2;  // a joystick key on any joystick
constexpr int kDeviceDerived = -3;      // derived keys (DerivedKeys.h)
// Joysticks are devices 0, 1, 2, ... in the order the devices were found.

constexpr int kNumKeyboardKeys = 314;  // 0-299 keyboard, 300-313 mouse
constexpr int kNumJoystickKeys = 60;   // 0-11 axes, 12-27 hats, 28-59 buttons

struct InputKey {
  int16_t index;
  int16_t device;

  constexpr InputKey() : index(-2), device(kDeviceKeyboard) {}
  // Not explicit: a keyboard key is often written as its index alone.
  constexpr InputKey(int index, int device = kDeviceKeyboard)
      : index(static_cast<int16_t>(index)), device(static_cast<int16_t>(device)) {}

  constexpr bool operator==(const InputKey& o) const { return index == o.index && device == o.device; }
  constexpr bool operator!=(const InputKey& o) const { return !(*this == o); }

  // Any-joystick keys count as derived: their state follows from other keys.
  bool IsDerivedKey() const { return device == kDeviceDerived || device == kDeviceAnyJoystick; }
  bool IsKeyboardKey() const { return device == kDeviceKeyboard && index >= 0 && index < 300; }
  bool IsMouseKey() const { return device == kDeviceKeyboard && index >= 300; }
  bool IsJoystickKey() const { return device != kDeviceKeyboard; }
  bool IsJoystickAxisKey() const { return IsJoystickKey() && index >= 0 && index <= 11; }
  bool IsJoystickAxisPositiveKey() const { return IsJoystickAxisKey() && index % 2 == 0; }
  bool IsJoystickAxisNegativeKey() const { return IsJoystickAxisKey() && index % 2 == 1; }
  bool IsJoystickHatKey() const { return IsJoystickKey() && index >= 12 && index <= 27; }
  bool IsJoystickHatUpKey() const { return IsJoystickHatKey() && index % 4 == 0; }
  bool IsJoystickHatRightKey() const { return IsJoystickHatKey() && index % 4 == 1; }
  bool IsJoystickHatDownKey() const { return IsJoystickHatKey() && index % 4 == 2; }
  bool IsJoystickHatLeftKey() const { return IsJoystickHatKey() && index % 4 == 3; }
  bool IsJoystickButtonKey() const { return IsJoystickKey() && index >= 28 && index <= 59; }
  bool IsMouseMotionKey() const;
  bool IsMotionKey() const { return IsMouseMotionKey() || IsJoystickAxisKey() || IsJoystickHatKey(); }
  bool IsModifierKey() const;
  bool IsOrdinaryKey() const;

  int GetJoystickAxisNum() const { return index / 2; }
  int GetJoystickHatNum() const { return (index - 12) / 4; }
  int GetJoystickButtonNum() const { return index - 28; }

  // The display name: "Space bar", "Left mouse button", "Joystick #1 button #1",
  // or the name the derived key was allocated with. Keyboard indexes that no
  // device reports have an empty name.
  std::string GetName() const;
};

constexpr InputKey kNoKey(-2);
constexpr InputKey kAnyKey(-1);

constexpr InputKey kKeyBackspace(8);
constexpr InputKey kKeyTab(9);
constexpr InputKey kKeyEnter(13);
constexpr InputKey kKeyReturn(13);
constexpr InputKey kKeyEscape(27);

constexpr InputKey kKeyF1(129);
constexpr InputKey kKeyF2(130);
constexpr InputKey kKeyF3(131);
constexpr InputKey kKeyF4(132);
constexpr InputKey kKeyF5(133);
constexpr InputKey kKeyF6(134);
constexpr InputKey kKeyF7(135);
constexpr InputKey kKeyF8(136);
constexpr InputKey kKeyF9(137);
constexpr InputKey kKeyF10(138);
constexpr InputKey kKeyF11(139);
constexpr InputKey kKeyF12(140);

constexpr InputKey kKeyCapsLock(150);
constexpr InputKey kKeyNumLock(151);
constexpr InputKey kKeyScrollLock(152);
constexpr InputKey kKeyPrintScreen(153);
constexpr InputKey kKeyPause(154);
constexpr InputKey kKeyLeftShift(155);
constexpr InputKey kKeyRightShift(156);
constexpr InputKey kKeyLeftControl(157);
constexpr InputKey kKeyRightControl(158);
constexpr InputKey kKeyLeftAlt(159);
constexpr InputKey kKeyRightAlt(160);
constexpr InputKey kKeyLeftGui(161);
constexpr InputKey kKeyRightGui(162);

constexpr InputKey kKeyRight(166);
constexpr InputKey kKeyLeft(167);
constexpr InputKey kKeyUp(168);
constexpr InputKey kKeyDown(169);

constexpr InputKey kKeyPadDivide(170);
constexpr InputKey kKeyPadMultiply(171);
constexpr InputKey kKeyPadSubtract(172);
constexpr InputKey kKeyPadAdd(173);
constexpr InputKey kKeyPadEnter(174);
constexpr InputKey kKeyPadDecimal(175);
constexpr InputKey kKeyPadEquals(176);
constexpr InputKey kKeyPad0(177);
constexpr InputKey kKeyPad1(178);
constexpr InputKey kKeyPad2(179);
constexpr InputKey kKeyPad3(180);
constexpr InputKey kKeyPad4(181);
constexpr InputKey kKeyPad5(182);
constexpr InputKey kKeyPad6(183);
constexpr InputKey kKeyPad7(184);
constexpr InputKey kKeyPad8(185);
constexpr InputKey kKeyPad9(186);

constexpr InputKey kKeyDelete(190);
constexpr InputKey kKeyHome(191);
constexpr InputKey kKeyInsert(192);
constexpr InputKey kKeyEnd(193);
constexpr InputKey kKeyPageUp(194);
constexpr InputKey kKeyPageDown(195);

constexpr InputKey kMouseUp(300);
constexpr InputKey kMouseRight(301);
constexpr InputKey kMouseDown(302);
constexpr InputKey kMouseLeft(303);
constexpr InputKey kMouseWheelUp(304);
constexpr InputKey kMouseWheelDown(305);
constexpr InputKey kMouseLButton(306);
constexpr InputKey kMouseRButton(307);
constexpr InputKey kMouseMButton(308);

// Keyboard keys by keyboard scan code (set 1, extended keys with bit 7 set).
// kAnyKey marks a code that maps to no key; readers skip it.
extern const std::array<InputKey, 256> gScanCodeKeys;

// The scan code of gScanCodeKeys for a Linux input key code (an X keycode
// minus 8), or -1 for a code the keyboard table does not know.
int ScanCodeOfLinuxKey(int linux_key_code);

// What decides the character a key types, as the input system sees it.
struct TypingModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool num_lock = false;
  bool caps_lock = false;
};

// The character a keyboard key types, 0 for none. Input::GetAsciiValue
// forwards here with the states of its derived modifier keys and lock flags.
char GetAsciiValue(const InputKey& key, const TypingModifiers& modifiers);
