// Text frames the script owns, and their deletion through the kill list.
#include <gmock/gmock.h>

#include "Orvane/WindowLuaFixture.h"
#include "Orvane/script/script_frames.h"

namespace {

using testing::HasSubstr;

// Starts a Lua state bound to a window, so the text frame functions can be called from the tests.
class ScriptFrames : public WindowLuaFixture {
 protected:
  ScriptFrames() : WindowLuaFixture(1024, 768, true) {}
  void SetUp() override {
    WindowLuaFixture::SetUp();
    // Start runs only after the fixture reports it is ready.
    if (IsReady()) Start();
  }
};

TEST_F(ScriptFrames, FramesLetGoAreQueuedThenDeletedByTheDrain) {
  Run("a, b, c = TextFrame_Make('a'), FancyTextFrame_Make('b'), TextFrame_Make('c')");
  // Two full collections run here, and by the next check both released frames, one plain and one
  // fancy, must be on the kill list.
  Run("a, b = nil, nil collectgarbage() collectgarbage()");
  EXPECT_EQ(gKillList.size(), 2u);
  // Frame c is still referenced, so it keeps working while the other two wait on the list.
  EXPECT_EQ(Run("return c:GetText()"), "c");
  DrainKillList();
  EXPECT_TRUE(gKillList.empty());

  // Frame c is the only one still held, so it is the single entry queued.
  CloseLua();  // the last frame goes to the list with its state
  EXPECT_EQ(gKillList.size(), 1u);
  DrainKillList();
}

TEST_F(ScriptFrames, PlainTextFrameSizesOnRequestAndTakesItsColour) {
  // Width and height read 0x0 until UpdateSize is called.
  EXPECT_EQ(Run("t = TextFrame_Make('Hello') return t:GetWidth() .. 'x' .. t:GetHeight()"), "0x0");
  Run("t:UpdateSize(1024, 768) t:SetPosition(10, 20, 0, 0, 1023, 767)");
  EXPECT_EQ(Run("return t:GetWidth() > 0 and t:GetHeight() > 0"), "true");
  std::string size = Run("return t:GetWidth() .. 'x' .. t:GetHeight()");
  Run("Text_SetColor(t, 1, 0, 0, 1) t:Render()");
  // Setting the colour and rendering leave the measured size unchanged.
  EXPECT_EQ(Run("return t:GetWidth() .. 'x' .. t:GetHeight()"), size);
  EXPECT_EQ(Run("return t:GetX() .. ',' .. t:GetY() .. ',' .. t:GetClipX2()"), "10,20,1023");
  Run("t:SetText('Hello, world') t:UpdateSize(1024, 768)");
  EXPECT_NE(Run("return t:GetWidth() .. 'x' .. t:GetHeight()"), size);
}

TEST_F(ScriptFrames, FancyTextFrameLaysOutItsText) {
  Run("f = FancyTextFrame_Make('one two') f:UpdateSize(400, 300) f:SetPosition(5, 6, 0, 0, 99, 99)");
  EXPECT_EQ(Run("return f:GetText() .. ' ' .. f:GetX() .. ' ' .. f:GetY()"), "one two 5 6");
  EXPECT_EQ(Run("return f:GetHeight() > 0"), "true");
  // GetWidth is nil on a fancy frame, even though it answers GetHeight.
  EXPECT_EQ(Run("f:Render() return f.GetWidth"), "nil");  // not one of its methods
}

TEST_F(ScriptFrames, WrongCallsAreLuaErrors) {
  Run("t, f = TextFrame_Make('t'), FancyTextFrame_Make('f')");
  for (const char* call : {"TextFrame_Make(1)", "t:SetColor({1, 0, 0, 1})",
                           "Text_SetColor(f, 1, 0, 0, 1)", "Text_SetColor(t, 1, 0, 0)"}) {
    // The pattern accepts either Lua's bad-argument message or the argument-count message, and it
    // must end the error text.
    EXPECT_THAT(Run(call), testing::ContainsRegex(
                               "(bad argument #[0-9]+ to '[A-Za-z_]+' \\(.+ expected, got .+\\)|"
                               "'[A-Za-z_]+' takes [0-9 or]+ argument\\(s\\), not [0-9]+)$")) << call;
  }
  // A nil frame gets its own message instead of the generic type error.
  EXPECT_THAT(Run("Text_SetColor(nil, 1, 0, 0, 1)"), HasSubstr("Text_SetColor needs a text frame"));
}

}  // namespace
