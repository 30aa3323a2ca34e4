/*
 * Builds the key tables at compile time, each from a short list of entries: display names by
 * index, typed characters with and without shift, a scan-code-to-key map and a
 * Linux-code-to-scan-code map. GetName turns any key into text: derived names come from the
 * derived-key registry, and joystick names are composed from the device and index. GetAsciiValue
 * picks a character from the character tables under the given modifiers. The scan-code maps chain:
 * ScanCodeOfLinuxKey gives a set-1 scan code, and gScanCodeKeys turns that into an InputKey.
 */
#include "Wexel/input/InputKey.h"

#include <linux/input-event-codes.h>

#include "Wexel/Base.h"
#include "Wexel/input/DerivedKeys.h"

namespace {

const char kUnit[] = "Wexel/Input";

// ---- Names ----

struct KeyName {
  int16_t index;
  const char* name;
};

// Order does not matter, but an index listed twice keeps its later name; the first two entries use
// the negative indexes that the table's offset of 2 makes room for.
constexpr KeyName kKeyNames[] = {
    {-2, "None"}, {-1, "Any"},
    {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {27, "Escape"}, {32, "Space bar"},
    {39, "'"}, {44, ","}, {45, "-"}, {46, "."}, {47, "/"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"},
    {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {59, ";"}, {61, "="}, {91, "["}, {92, "\\"}, {93, "]"}, {96, "`"},
    {97, "A"}, {98, "B"}, {99, "C"}, {100, "D"}, {101, "E"}, {102, "F"}, {103, "G"},
    {104, "H"}, {105, "I"}, {106, "J"}, {107, "K"}, {108, "L"}, {109, "M"}, {110, "N"},
    {111, "O"}, {112, "P"}, {113, "Q"}, {114, "R"}, {115, "S"}, {116, "T"}, {117, "U"},
    {118, "V"}, {119, "W"}, {120, "X"}, {121, "Y"}, {122, "Z"},
    {129, "F1"}, {130, "F2"}, {131, "F3"}, {132, "F4"}, {133, "F5"}, {134, "F6"},
    {135, "F7"}, {136, "F8"}, {137, "F9"}, {138, "F10"}, {139, "F11"}, {140, "F12"},
    {150, "Caps lock"}, {151, "Num lock"}, {152, "Scroll lock"}, {153, "Print screen"},
    {154, "Pause"},
    {155, "Left shift"}, {156, "Right shift"}, {157, "Left control"}, {158, "Right control"},
    {159, "Left alt"}, {160, "Right alt"}, {161, "Left gui"}, {162, "Right gui"},
    {166, "Right"}, {167, "Left"}, {168, "Up"}, {169, "Down"},
    {170, "Key pad /"}, {171, "Key pad *"}, {172, "Key pad -"}, {173, "Key pad +"},
    {174, "Key pad enter"}, {175, "Key pad ."}, {176, "Key pad ="},
    {177, "Key pad 0"}, {178, "Key pad 1"}, {179, "Key pad 2"}, {180, "Key pad 3"},
    {181, "Key pad 4"}, {182, "Key pad 5"}, {183, "Key pad 6"}, {184, "Key pad 7"},
    {185, "Key pad 8"}, {186, "Key pad 9"},
    {190, "Delete"}, {191, "Home"}, {192, "Insert"}, {193, "End"}, {194, "Page up"},
    {195, "Page down"},
    {300, "Mouse up"}, {301, "Mouse right"}, {302, "Mouse down"}, {303, "Mouse left"},
    {304, "Mouse wheel up"}, {305, "Mouse wheel down"},
    {306, "Left mouse button"}, {307, "Right mouse button"}, {308, "Middle mouse button"},
    {309, "Mouse button #4"}, {310, "Mouse button #5"}, {311, "Mouse button #6"},
    {312, "Mouse button #7"}, {313, "Mouse button #8"},
};

// One entry per index from -2 to 313; null where a key has no name.
constexpr int kNumKeyNames = kNumKeyboardKeys + 2;

constexpr std::array<const char*, kNumKeyNames> BuildNameTable() {
  std::array<const char*, kNumKeyNames> table{};
  // The shift by 2 puts index -2 in slot 0 and -1 in slot 1; any slot no entry fills stays null.
  for (const KeyName& entry : kKeyNames) table[entry.index + 2] = entry.name;
  return table;
}
constexpr std::array<const char*, kNumKeyNames> kNameTable = BuildNameTable();

// ---- Characters ----

struct KeyChars {
  int16_t index;
  char plain;
  char shifted;
};

// The first field is the key's index, which for printable keys is the character's code, so {',',
// ',', '<'} is the comma key; control keys type their control character in both columns. Letters
// are filled by a loop instead.
constexpr KeyChars kKeyChars[] = {
    {8, 8, 8}, {9, 9, 9}, {13, 13, 13}, {27, 27, 27}, {32, ' ', ' '},
    {'\'', '\'', '"'}, {',', ',', '<'}, {'-', '-', '_'}, {'.', '.', '>'}, {'/', '/', '?'},
    {'0', '0', ')'}, {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
    {'5', '5', '%'}, {'6', '6', '^'}, {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
    {';', ';', ':'}, {'=', '=', '+'}, {'[', '[', '{'}, {'\\', '\\', '|'}, {']', ']', '}'},
    {'`', '`', '`'},
    {170, '/', '/'}, {171, '*', '*'}, {172, '-', '-'}, {173, '+', '+'},
    {174, 13, 13}, {175, '.', '.'},
};

struct CharTables {
  std::array<char, kNumKeyboardKeys> plain;
  std::array<char, kNumKeyboardKeys> shifted;
};

constexpr CharTables BuildCharTables() {
  // Value-initialized, so any key not listed types 0, which GetAsciiValue passes on as no
  // character.
  CharTables tables{};
  for (const KeyChars& entry : kKeyChars) {
    tables.plain[entry.index] = entry.plain;
    tables.shifted[entry.index] = entry.shifted;
  }
  // Letter keys have lowercase indexes: key 'q' types 'q' plain and 'Q' shifted.
  for (int c = 'a'; c <= 'z'; ++c) {
    tables.plain[c] = static_cast<char>(c);
    tables.shifted[c] = static_cast<char>(c - 'a' + 'A');
  }
  return tables;
}
constexpr CharTables kCharTables = BuildCharTables();

// ---- Scan codes ----

// Consecutive scan codes of keys whose indexes are their characters.
struct ScanCodeRun {
  uint8_t first;
  const char* keys;
};

// Each character of keys takes the next scan code: in the first run, code 0x02 gives key '1' and
// 0x03 gives '2'.
constexpr ScanCodeRun kScanCodeRuns[] = {
    {0x02, "1234567890-="}, {0x10, "qwertyuiop[]"}, {0x1E, "asdfghjkl;'`"},
    {0x2B, "\\zxcvbnm,./"},
};

struct ScanCodeKey {
  uint8_t scan_code;
  InputKey key;
};

constexpr ScanCodeKey kScanCodeKeys[] = {
    {0x00, InputKey(0)},  // nameless; the keyboard never sends code 0
    {0x01, kKeyEscape}, {0x0E, kKeyBackspace}, {0x0F, kKeyTab}, {0x1C, kKeyEnter},
    {0x1D, kKeyLeftControl}, {0x2A, kKeyLeftShift}, {0x36, kKeyRightShift},
    {0x37, kKeyPadMultiply}, {0x38, kKeyLeftAlt}, {0x39, InputKey(' ')}, {0x3A, kKeyCapsLock},
    {0x3B, kKeyF1}, {0x3C, kKeyF2}, {0x3D, kKeyF3}, {0x3E, kKeyF4}, {0x3F, kKeyF5},
    {0x40, kKeyF6}, {0x41, kKeyF7}, {0x42, kKeyF8}, {0x43, kKeyF9}, {0x44, kKeyF10},
    {0x45, kKeyNumLock}, {0x46, kKeyScrollLock},
    {0x47, kKeyPad7}, {0x48, kKeyPad8}, {0x49, kKeyPad9}, {0x4A, kKeyPadSubtract},
    {0x4B, kKeyPad4}, {0x4C, kKeyPad5}, {0x4D, kKeyPad6}, {0x4E, kKeyPadAdd},
    {0x4F, kKeyPad1}, {0x50, kKeyPad2}, {0x51, kKeyPad3}, {0x52, kKeyPad0},
    {0x53, kKeyPadDecimal}, {0x57, kKeyF11}, {0x58, kKeyF12},
    {0x9C, kKeyPadEnter}, {0x9D, kKeyRightControl},
    {0xB5, kKeyPadDivide}, {0xB7, kKeyPrintScreen}, {0xB8, kKeyRightAlt},
    {0xC5, kKeyPause}, {0xC7, kKeyHome}, {0xC8, kKeyUp}, {0xC9, kKeyPageUp},
    {0xCB, kKeyLeft}, {0xCD, kKeyRight},
    {0xCF, kKeyEnd}, {0xD0, kKeyDown}, {0xD1, kKeyPageDown}, {0xD2, kKeyInsert},
    {0xD3, kKeyDelete},
};

constexpr std::array<InputKey, 256> BuildScanCodeKeys() {
  std::array<InputKey, 256> keys{};
  // A scan code in neither list maps to kAnyKey.
  for (InputKey& key : keys) key = kAnyKey;
  for (const ScanCodeRun& run : kScanCodeRuns) {
    for (int i = 0; run.keys[i] != 0; ++i) keys[run.first + i] = InputKey(run.keys[i]);
  }
  // Single entries are applied after the runs, so they overwrite anything a run gave the same
  // code.
  for (const ScanCodeKey& entry : kScanCodeKeys) keys[entry.scan_code] = entry.key;
  return keys;
}

// Linux key codes of the main block equal their set-1 scan codes; the
// extended keys are renumbered.
struct LinuxScanCode {
  int16_t linux_code;
  uint8_t scan_code;
};

// Linux codes outside the main block, each with the scan code the key map expects: KEY_HOME gives
// 0xC7, which kScanCodeKeys maps to kKeyHome.
constexpr LinuxScanCode kLinuxExtendedKeys[] = {
    {KEY_102ND, 0x56}, {KEY_F11, 0x57}, {KEY_F12, 0x58},
    {KEY_KPEQUAL, 0x8D}, {KEY_KPENTER, 0x9C}, {KEY_RIGHTCTRL, 0x9D},
    {KEY_KPSLASH, 0xB5}, {KEY_SYSRQ, 0xB7}, {KEY_RIGHTALT, 0xB8}, {KEY_PAUSE, 0xC5},
    {KEY_HOME, 0xC7}, {KEY_UP, 0xC8}, {KEY_PAGEUP, 0xC9}, {KEY_LEFT, 0xCB},
    {KEY_RIGHT, 0xCD}, {KEY_END, 0xCF}, {KEY_DOWN, 0xD0}, {KEY_PAGEDOWN, 0xD1},
    {KEY_INSERT, 0xD2}, {KEY_DELETE, 0xD3},
    {KEY_LEFTMETA, 0xDB}, {KEY_RIGHTMETA, 0xDC}, {KEY_COMPOSE, 0xDD},
};

// Codes at or past this bound have no scan code.
constexpr int kNumLinuxKeyCodes = 256;

constexpr std::array<int16_t, kNumLinuxKeyCodes> BuildLinuxScanCodes() {
  std::array<int16_t, kNumLinuxKeyCodes> codes{};
  // -1 marks a Linux code with no scan code.
  for (int16_t& code : codes) code = -1;
  for (int code = KEY_ESC; code <= KEY_KPDOT; ++code) codes[code] = static_cast<int16_t>(code);
  // Applied after the identity range, so an extended entry wins over it.
  for (const LinuxScanCode& entry : kLinuxExtendedKeys) codes[entry.linux_code] = entry.scan_code;
  return codes;
}
constexpr std::array<int16_t, kNumLinuxKeyCodes> kLinuxScanCodes = BuildLinuxScanCodes();

}  // namespace

// Indexed by any 8-bit scan code, so every value from 0 to 255 has a defined entry.
const std::array<InputKey, 256> gScanCodeKeys = BuildScanCodeKeys();

int ScanCodeOfLinuxKey(int linux_key_code) {
  // Out-of-range and unlisted codes both give -1, so callers test a single value.
  if (linux_key_code < 0 || linux_key_code >= kNumLinuxKeyCodes) return -1;
  return kLinuxScanCodes[linux_key_code];
}

// ---- InputKey ----

bool InputKey::IsMouseMotionKey() const {
  // The range from kMouseUp to kMouseWheelDown covers the four motion keys and both wheel keys.
  return device == kDeviceKeyboard && index >= kMouseUp.index && index <= kMouseWheelDown.index;
}

bool InputKey::IsModifierKey() const {
  // The three derived either-side keys count too, so a filter that skips modifiers also skips
  // kKeyEitherShift and the others.
  static constexpr InputKey kModifiers[] = {
      kKeyLeftShift, kKeyRightShift,  kKeyLeftControl, kKeyRightControl, kKeyLeftAlt,
      kKeyRightAlt,  kKeyEitherShift, kKeyEitherControl, kKeyEitherAlt,
  };
  for (const InputKey& modifier : kModifiers) {
    if (*this == modifier) return true;
  }
  return false;
}

bool InputKey::IsOrdinaryKey() const { return *this != kKeyPause && *this != kNoKey && *this != kAnyKey; }

std::string InputKey::GetName() const {
  if (device == kDeviceKeyboard) {
    // Indexes -2 and -1 are allowed, giving "None" and "Any"; a keyboard key with no table name
    // gives an empty name.
    WX_ASSERT(kUnit, index >= kNoKey.index && index < kNumKeyboardKeys);
    const char* name = kNameTable[index + 2];
    return name ? name : "";
  }
  if (device == kDeviceDerived) return GetDerivedKeyName(index);

  // Devices count from 0 and names from 1: device 0 reads as "Joystick #1 ", while the
  // any-joystick device gets no number.
  std::string prefix = device == kDeviceAnyJoystick ? "Joystick " : Format("Joystick #%d ", device + 1);
  // The two main stick axes read as plain directions.
  switch (index) {
    case 2: return prefix + "up";
    case 0: return prefix + "right";
    case 3: return prefix + "down";
    case 1: return prefix + "left";
    default: break;
  }
  // Axis numbers show 1-based: axis 0 in its positive direction reads "axis #1 +".
  if (IsJoystickAxisKey()) {
    return prefix + Format("axis #%d %c", GetJoystickAxisNum() + 1, IsJoystickAxisPositiveKey() ? '+' : '-');
  }
  if (IsJoystickHatKey()) {
    static const char* const kHatDirections[] = {"up", "right", "down", "left"};
    // The direction is index % 4 in the order up, right, down, left, so it depends on where the
    // hat keys start.
    return prefix + Format("hat #%d %s", GetJoystickHatNum() + 1, kHatDirections[index % 4]);
  }
  if (IsJoystickButtonKey()) return prefix + Format("button #%d", GetJoystickButtonNum() + 1);
  WX_ASSERT(kUnit, false);
  return std::string();
}

char GetAsciiValue(const InputKey& key, const TypingModifiers& modifiers) {
  // Joystick and derived keys never type a character.
  if (!key.IsKeyboardKey()) return 0;
  // Control or alt suppresses every character, even when shift is down.
  if (modifiers.alt || modifiers.control) return 0;
  // With num lock, keypad digits type their digit, so kKeyPad7 gives '7'; without it the tables
  // hold 0 for them, so they type nothing.
  if (key.index >= kKeyPad0.index && key.index <= kKeyPad9.index && modifiers.num_lock) {
    return static_cast<char>('0' + (key.index - kKeyPad0.index));
  }
  bool shift = modifiers.shift;
  // Caps lock flips shift for letters only: with caps lock and shift, 'a' types 'a', while '1'
  // with caps lock alone still types '1'.
  if (key.index >= 'a' && key.index <= 'z' && modifiers.caps_lock) shift = !shift;
  return shift ? kCharTables.shifted[key.index] : kCharTables.plain[key.index];
}
