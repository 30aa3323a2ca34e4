// Key events as the script's UI_Key gets them, and the key queries, on a
// window with no OS window behind it.
#include <gmock/gmock.h>

#include "Orvane/LuaFixture.h"
#include "Orvane/core_keys.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/input/InputFakes.h"

namespace {

class KeyListTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitSystem();
    system()->SetClockForTesting(&clock_);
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

  // One input frame at time now, with these key records queued before it
  // (time, key, down) as the polling thread queues them.
  struct Record {
    int t;
    InputKey key;
    bool down;
  };
  void Frame(int now, std::initializer_list<Record> records = {}) {
    for (const Record& r : records) {
      QueueInputRecord(window()->GetOsData(), r.t, r.key, r.down ? 1.0f : 0.0f);
    }
    clock_.now = now;
    input()->Think(false, 16);
  }
  // Both queries for a name, as "down pressed" with 0 and 1.
  static std::string Queries(const std::string& name) {
    return Run("return (IsKeyDownFrame('" + name + "') and '1' or '0') .. ' ' .. "
               "(WasKeyPressed_Frame('" + name + "') and '1' or '0')");
  }

  ManualClock clock_;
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
  EXPECT_EQ(Run("return IsKeyDownFrame(1)"),
            "No matching overload found, candidates:\n"
            "bool IsKeyDownFrame(std::string const&)\n"
            "bad argument #1 to 'IsKeyDownFrame' (string expected, got number)");
}

// Pressed is true in the frame of a press or double press of the key and in
// no other: not while it is held, not for its timed repeats.
TEST_F(KeyListTest, APressCountsInItsOwnFrameOnly) {
  Frame(1000);
  Frame(1016, {{1005, InputKey('s'), true}});
  EXPECT_EQ(Queries("s"), "1 1");
  Frame(1032);
  EXPECT_EQ(Queries("s"), "1 0");  // held
  Frame(1800);                     // held past the first repeats
  ASSERT_NE(input()->GetPressedKeysFrame().size(), 0u);
  EXPECT_EQ(Queries("s"), "1 0");
  Frame(1816, {{1810, InputKey('s'), false}});
  EXPECT_EQ(Queries("s"), "1 0");  // down at some moment of the frame
  Frame(1832);
  EXPECT_EQ(Queries("s"), "0 0");
  // Released and pressed again inside one frame, then a double press.
  Frame(1900, {{1840, InputKey('s'), true}, {1850, InputKey('s'), false},
               {1860, InputKey('s'), true}});
  EXPECT_EQ(Queries("s"), "1 1");
  EXPECT_EQ(Queries("x"), "0 0");
  Frame(1950, {{1920, InputKey('s'), false}});
  EXPECT_EQ(Queries("s"), "1 0");
}

// Every name UI_Key gives asks both queries for that key: "delete" is the
// Delete key and "f2" the F2 key, not D and F.
TEST_F(KeyListTest, EveryEventNameAsksForItsKey) {
  int now = 1000;
  Frame(now);
  for (int index = 0; index < kNumKeyboardKeys; ++index) {
    InputKey key(index);
    std::string name = ScriptKeyName(key);
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    Frame(now + 16, {{now + 5, key, true}});
    EXPECT_EQ(Queries(name), "1 1");
    Frame(now + 32);
    EXPECT_EQ(Queries(name), "1 0");
    Frame(now + 48, {{now + 40, key, false}});
    Frame(now + 1000);  // past the double-press time and a wheel's automatic release
    Frame(now + 1016);
    EXPECT_EQ(Queries(name), "0 0");
    now += 1000;
  }
  Frame(now + 16, {{now + 5, kKeyDelete, true}, {now + 6, kKeyF2, true}});
  EXPECT_EQ(Queries("d"), "0 0");
  EXPECT_EQ(Queries("f"), "0 0");
  EXPECT_EQ(Queries("delete"), "1 1");
  EXPECT_EQ(Queries("f2"), "1 1");
  Frame(now + 32, {{now + 20, InputKey('d'), true}});
  EXPECT_EQ(Queries("delete"), "1 0");  // still down, not pressed again
  EXPECT_EQ(Queries("dd"), "1 1");      // the first-character rule
}

TEST_F(KeyListTest, MouseFunctions) {
  EXPECT_EQ(Run("return GetMouseX() .. ',' .. GetMouseY()"), "0,0");
  EXPECT_EQ(Run("ShowMouseCursor(false) ShowMouseCursor(true) return 'ok'"), "ok");
  EXPECT_THAT(Run("ShowMouseCursor(1)"),
              testing::MatchesRegex("No matching overload found, candidates:\n"
                                    "void ShowMouseCursor\\(bool\\)\n"
                                    ".*:1: bad argument #1 to 'ShowMouseCursor' \\(boolean "
                                    "expected, got number\\)"));
}

}  // namespace
