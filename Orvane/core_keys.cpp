#include "Orvane/core_keys.h"

#include "Orvane/debug.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

struct NamedKey {
  const char* name;
  InputKey key;
};

// Compared in this order, whole and case-sensitive.
const NamedKey kKeysByName[] = {
    {"arrow_left", kKeyLeft},          {"arrow_right", kKeyRight},
    {"arrow_up", kKeyUp},              {"arrow_down", kKeyDown},
    {"enter", kKeyEnter},              {"mouse_left", kMouseLButton},
    {"mouse_right", kMouseRButton},    {"mouse_middle", kMouseMButton},
    {"mouse_wheel_up", kMouseWheelUp}, {"mouse_wheel_down", kMouseWheelDown},
    {"shift", kKeyLeftShift},          {"shift_left", kKeyLeftShift},
    {"shift_right", kKeyRightShift},   {"ctrl", kKeyLeftControl},
    {"printscreen", kKeyPrintScreen},  {"escape", kKeyEscape},
};

// Keys that events name; letters, digits and the backquote are named by
// their character.
const NamedKey kEventKeyNames[] = {
    {"mouse_left", kMouseLButton},     {"mouse_right", kMouseRButton},
    {"mouse_middle", kMouseMButton},   {"mouse_wheel_up", kMouseWheelUp},
    {"mouse_wheel_down", kMouseWheelDown}, {"arrow_left", kKeyLeft},
    {"arrow_right", kKeyRight},        {"arrow_up", kKeyUp},
    {"arrow_down", kKeyDown},          {"f2", kKeyF2},
    {"delete", kKeyDelete},            {"printscreen", kKeyPrintScreen},
    {"enter", kKeyEnter},              {"escape", kKeyEscape},
};

const char* const kEventTypeNames[] = {"nothing", "release", "press", "press_repeat",
                                       "press_double"};

}  // namespace

InputKey KeyFromName(const std::string& id) {
  for (const NamedKey& entry : kKeysByName) {
    if (id == entry.name) return entry.key;
  }
  CHECK(id.size() > 0);
  return InputKey(static_cast<signed char>(id[0]));
}

std::string ScriptKeyName(const InputKey& key) {
  for (const NamedKey& entry : kEventKeyNames) {
    if (key == entry.key) return entry.name;
  }
  if (key.IsKeyboardKey()) {
    int i = key.index;
    if ((i >= 'a' && i <= 'z') || (i >= '0' && i <= '9') || i == '`') {
      return std::string(1, static_cast<char>(i));
    }
  }
  return std::string();
}

const char* KeyEventTypeName(int type) {
  if (type < 0 || type >= static_cast<int>(sizeof kEventTypeNames / sizeof *kEventTypeNames)) {
    return "";
  }
  return kEventTypeNames[type];
}
