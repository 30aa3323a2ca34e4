// Key names in both directions: every name an event carries denotes its key
// in the queries too, which know more names than events carry.
#include <gtest/gtest.h>

#include <string>

#include "Orvane/core_keys.h"

namespace {

TEST(CoreKeys, NamesToKeys) {
  struct Case {
    const char* name;
    InputKey key;
  };
  const Case cases[] = {
      {"arrow_left", kKeyLeft},
      {"mouse_wheel_down", kMouseWheelDown},
      {"shift", kKeyLeftShift},
      {"shift_right", kKeyRightShift},
      {"ctrl", kKeyLeftControl},
      {"escape", kKeyEscape},
      {"x", InputKey('x')},
      {"xylophone", InputKey('x')},  // only the first character counts
      {"delete", kKeyDelete},         // as UI_Key names it
      {"f2", kKeyF2},
      {"deleted", InputKey('d')},     // other names keep the first-character rule
      {"f2 ", InputKey('f')},
      {"Delete", InputKey('D')},
      {"A", InputKey(65)},
      {"Enter", InputKey('E')},       // case matters
      {"#", InputKey('#')},
      {"\xc3\xa9", InputKey(-61)},  // a first byte above 127 is no key
  };
  for (const Case& c : cases) {
    InputKey key = KeyFromName(c.name);
    EXPECT_EQ(key, c.key) << c.name << " gave " << key.index << "/" << key.device;
  }
}

TEST(CoreKeysDeathTest, EmptyNameFailsTheCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(KeyFromName(""), testing::ExitedWithCode(1),
              "Error at Orvane/core:[0-9]+ - id.size\\(\\) > 0");
}

TEST(CoreKeys, KeysToEventNames) {
  struct Case {
    InputKey key;
    const char* name;
  };
  const Case cases[] = {
      {kMouseLButton, "mouse_left"}, {kMouseWheelUp, "mouse_wheel_up"},
      {kKeyUp, "arrow_up"},          {InputKey('q'), "q"},
      {InputKey('0'), "0"},          {InputKey('`'), "`"},
      {kKeyF2, "f2"},                {kKeyDelete, "delete"},
      {kKeyPrintScreen, "printscreen"}, {kKeyEnter, "enter"},
      {kKeyEscape, "escape"},        {kKeyF1, ""},
      {kKeyF12, ""},                 {kKeyLeftShift, ""},
      {InputKey(' '), ""},           {kKeyPad5, ""},
      {kNoKey, ""},                  {InputKey('a', 0), ""},  // a joystick key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptKeyName(c.key), c.name) << c.key.index << "/" << c.key.device;
  }
}

// Every name an event carries asks the queries for that very key.
TEST(CoreKeys, EventNamesDenoteTheirKeys) {
  int named = 0;
  for (int index = 0; index < kNumKeyboardKeys; ++index) {
    InputKey key(index);
    std::string name = ScriptKeyName(key);
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(KeyFromName(name), key) << name;
  }
  EXPECT_EQ(named, 26 + 10 + 1 + 14);  // letters, digits, backquote, the table
}

TEST(CoreKeys, EventTypeNames) {
  const char* expected[] = {"nothing", "release", "press", "press_repeat", "press_double"};
  for (int type = 0; type < 5; ++type) EXPECT_STREQ(KeyEventTypeName(type), expected[type]);
  EXPECT_STREQ(KeyEventTypeName(5), "");
  EXPECT_STREQ(KeyEventTypeName(-1), "");
}

}  // namespace
