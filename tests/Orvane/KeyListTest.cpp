// Key events as the script's UI_Key gets them, and the key queries, on a
// window with no OS window behind it.
#include <gmock/gmock.h>

#include "LuaFixture.h"
#include "Orvane/core_keys.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

namespace {

class KeyListTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitSystem();
    window()->CreateHeadlessForTesting(1024, 768);
    Start(std::string(kPlainWrap) +
          "seen = ''\n"
          "function UI_Key(key, char, event)\n"
          "  seen = seen .. tostring(key) .. '|' .. tostring(char) .. '|' .. event .. ';'\n"
          "end\n");
  }
  void TearDown() override {
    if (L) CloseLua();
    ShutDownSystem();
    LuaFixture::TearDown();
  }
};

TEST_F(KeyListTest, EventsWithANameOrACharacterReachTheScript) {
  struct Case {
    std::vector<InputKey> keys;
    KeyEvent::Type type;
    const char* seen;  // what UI_Key got; empty when it was not called
  };
  const Case cases[] = {
      {{InputKey('a')}, KeyEvent::Press, "a|a|press;"},
      {{InputKey('a')}, KeyEvent::Release, "a|a|release;"},
      {{InputKey('7')}, KeyEvent::RepeatPress, "7|7|press_repeat;"},
      {{kMouseLButton}, KeyEvent::DoublePress, "mouse_left|nil|press_double;"},
      {{kKeyDelete}, KeyEvent::Press, "delete|nil|press;"},
      {{InputKey(' ')}, KeyEvent::Press, "nil| |press;"},
      {{kKeyF1}, KeyEvent::Press, ""},
      {{kKeyF12}, KeyEvent::Press, ""},
      {{kKeyLeftShift}, KeyEvent::Press, ""},
      {{}, KeyEvent::Nothing, ""},
      {{InputKey(28, 0)}, KeyEvent::Press, ""},  // a joystick button
  };
  KeyList keys;
  for (const Case& c : cases) {
    Run("seen = ''");
    KeyEvent event;
    event.keys = c.keys;
    event.type = c.type;
    keys.OnKeyEvent(event);
    EXPECT_EQ(Run("return seen"), c.seen) << c.seen;
  }
}

TEST_F(KeyListTest, QueriesOfKeysThatAreUpOrCannotExistAreFalse) {
  for (const char* name : {"x", "mouse_wheel_down", "A", "#", "\xc3\xa9"}) {
    EXPECT_EQ(Run(std::string("return IsKeyDownFrame('") + name + "')"), "false") << name;
    EXPECT_EQ(Run(std::string("return WasKeyPressed_Frame('") + name + "')"), "false") << name;
  }
  EXPECT_THAT(Run("return IsKeyDownFrame(1)"),
              testing::HasSubstr("No matching overload found, candidates:\n"));
}

TEST_F(KeyListTest, MouseFunctions) {
  EXPECT_EQ(Run("return GetMouseX() .. ',' .. GetMouseY()"), "0,0");
  EXPECT_EQ(Run("ShowMouseCursor(false) ShowMouseCursor(true) return 'ok'"), "ok");
  EXPECT_THAT(Run("ShowMouseCursor(1)"),
              testing::HasSubstr("No matching overload found, candidates:\n"));
}

}  // namespace
