#include "Orvane/core_keys.h"

#include <lua.hpp>

#include <algorithm>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/core.h"
#include "Orvane/lua_host.h"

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

// Null for a key that cannot have a state: a name whose first byte is above
// 127 gives a negative index, outside every key numbering.
const KeyState* StateOf(const InputKey& key) {
  if (key.index < 0) return nullptr;
  return input()->GetKeyState(key);
}

const char* const kEventTypeNames[] = {"nothing", "release", "press", "press_repeat",
                                       "press_double"};

}  // namespace

InputKey KeyFromName(const std::string& id) {
  for (const NamedKey& entry : kKeysByName) {
    if (id == entry.name) return entry.key;
  }
  // Every name UI_Key gives denotes its key here too ("delete" is Delete,
  // not D); the rest of those names follow the first-character rule anyway.
  for (const NamedKey& entry : kEventKeyNames) {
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

bool IsKeyDownFrame(const std::string& name) {
  const KeyState* state = StateOf(KeyFromName(name));
  return state && state->is_down_frame();
}

bool WasKeyPressed_Frame(const std::string& name) {
  InputKey key = KeyFromName(name);
  if (!StateOf(key)) return false;
  // The input system marks fresh presses on derived keys only; the keys a
  // script names are looked up among the frame's press events instead.
  const std::vector<InputKey>& pressed = input()->GetNewlyPressedKeysFrame();
  return std::find(pressed.begin(), pressed.end(), key) != pressed.end();
}

KeyList::~KeyList() { StopListening(); }

void KeyList::OnKeyEvent(const KeyEvent& event) {
  InputKey key = event.keys.empty() ? kNoKey : event.keys.front();
  std::string name = ScriptKeyName(key);
  // The key's character, not the event's: a release types it too.
  char character = input()->GetAsciiValue(key);
  if (name.empty() && character == 0) return;
  CallScript("UI_Key", LuaFailure::kPerFrame, [&](lua_State* state) {
    if (name.empty()) {
      lua_pushnil(state);
    } else {
      lua_pushstring(state, name.c_str());
    }
    if (character == 0) {
      lua_pushnil(state);
    } else {
      lua_pushlstring(state, &character, 1);
    }
    lua_pushstring(state, KeyEventTypeName(event.type));
    return 3;
  });
}
