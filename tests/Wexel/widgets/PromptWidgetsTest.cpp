/*
 * Tests the text prompts used to enter values: a string prompt that keeps to a character limit and
 * to printable ASCII, an integer prompt that keeps its text within a min..max range as it is
 * typed, and the widgets that put either prompt in an input box. Keys reach a prompt through the
 * TextWidgetTest fixture's Send and TypeDirect, while SetText and SetCursorPos prepare each case.
 * GetText reads the shown text and Get the integer. The integer prompt's text is reshaped both by
 * typing and by ReformText, and Get reads it the way atoi does, though it saturates on overflow.
 */
#include "Wexel/widgets/PromptWidgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/widgets/Boxes.h"
#include "Wexel/widgets/TextWidgetFixture.h"

namespace {

using PromptWidgetsTest = TextWidgetTest;

TEST_F(PromptWidgetsTest, StringPromptKeepsToItsLimitWhenTyped) {
  StringPromptFrame prompt("abc", 5, gDefaultTextPromptView);
  prompt.SetCursorPos(3, true);
  // The two characters bring the text to the 5-character limit.
  TypeDirect(&prompt, "de");
  EXPECT_EQ(prompt.GetText(), "abcde");
  // A sixth character is claimed by the prompt but not inserted.
  EXPECT_TRUE(Send(&prompt, InputKey('f')));  // swallowed
  EXPECT_EQ(prompt.GetText(), "abcde");
  // The selection goes before the limit is tested.
  prompt.SetCursorPos(1, true);
  prompt.SetCursorPos(4, false);
  // Characters 1 to 4, "bcd", are selected in the full text; x replaces them, and the limit is
  // only tested after the three are gone, giving "axe".
  prompt.GetDummy()->SetSelection(1, 4);
  Send(&prompt, InputKey('x'));
  EXPECT_EQ(prompt.GetText(), "axe");
}

TEST_F(PromptWidgetsTest, StringPromptTextsAndCharacters) {
  StringPromptFrame prompt("twelve chars", 8, gDefaultTextPromptView);
  EXPECT_EQ(prompt.GetText(), "twelve chars");  // the constructor cuts nothing
  // Unlike the constructor, SetText cuts the text to the 8-character limit.
  prompt.SetText("twelve chars");
  EXPECT_EQ(prompt.GetText(), "twelve c");
  // Tab, carriage return, the last control byte, delete and bytes from 128 up are refused even
  // while there is room.
  for (int byte : {9, 13, 31, 127, 128, 200}) EXPECT_FALSE(prompt.CanInsertCharacter(char(byte), true)) << byte;
  // Space, 'A' and '~' lie within printable ASCII and are accepted.
  for (int byte : {32, 65, 126}) EXPECT_TRUE(prompt.CanInsertCharacter(char(byte), true)) << byte;
  EXPECT_FALSE(prompt.CanInsertCharacter('a', false));  // full
}

TEST_F(PromptWidgetsTest, IntegerPromptStartsInItsRange) {
  // A start outside the range is clamped onto its nearer end: 150 to 100, -150 to -100 and -5 to
  // 0. The exception is 7 under a minimum of 10, which stays 7.
  const struct {
    int value, min, max;
    const char* shown;
  } cases[] = {
      {150, -100, 100, "100"}, {-150, -100, 100, "-100"}, {7, 10, 99, "7"}, {-5, 0, 9, "0"},
  };
  for (const auto& c : cases) {
    IntegerPromptFrame prompt(c.value, c.min, c.max, gDefaultTextPromptView);
    EXPECT_EQ(prompt.GetText(), c.shown) << c.value;
  }
  IntegerPromptFrame prompt(3, 0, 9, gDefaultTextPromptView);
  // SetValue clamps as well, so 42 beyond a maximum of 9 shows 9.
  prompt.SetValue(42);
  EXPECT_EQ(prompt.GetText(), "9");
}

// Typed text is compared as text: a number on the small side of the range
// stays, one beyond it snaps to the end.
TEST_F(PromptWidgetsTest, IntegerPromptTyping) {
  // In -100..100, typing 5, 0, 0 shows 5, then 50, and 500 snaps to 100. A leading zero before 5,
  // or a zero after the minus of -5, is refused. A second minus is allowed and reads 0. Where the
  // minimum is -5 or 0, the minus is refused or snaps. In 10..99, 5 stays, while 123 becomes 99.
  const struct {
    int min, max;
    std::string text;
    int cursor;
    std::string typed;
    std::vector<std::string> shown;  // after each character
    int value;
  } cases[] = {
      {-100, 100, "", 0, "500", {"5", "50", "100"}, 100},
      {-100, 100, "", 0, "0", {"0"}, 0},
      {-100, 100, "5", 0, "0", {"5"}, 5},
      {-100, 100, "5", 1, "0", {"50"}, 50},
      {-100, 100, "-5", 1, "0", {"-5"}, -5},
      {-100, 100, "-5", 0, "-", {"--5"}, 0},
      {-5, 100, "-5", 0, "-", {"-5"}, -5},
      {-5, 100, "", 0, "-9", {"-", "-5"}, -5},
      {0, 100, "", 0, "-", {""}, 0},
      {10, 99, "", 0, "5", {"5"}, 5},
      {10, 99, "", 0, "123", {"1", "12", "99"}, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " + " + c.typed);
    IntegerPromptFrame prompt(0, c.min, c.max, gDefaultTextPromptView);
    // The text is set first, so the cursor can then be placed inside it before typing.
    prompt.SetText(c.text);
    prompt.SetCursorPos(c.cursor, true);
    for (size_t i = 0; i < c.typed.size(); ++i) {
      Send(&prompt, InputKey(c.typed[i]));
      EXPECT_EQ(prompt.GetText(), c.shown[i]);
    }
    // Get reads the final text, so "--5" reads 0, as atoi would.
    EXPECT_EQ(prompt.Get(), c.value);
  }
}

TEST_F(PromptWidgetsTest, IntegerPromptNormalisesLeadingZerosAndReadsLikeAtoi) {
  IntegerPromptFrame prompt(0, -1000, 1000, gDefaultTextPromptView);
  // Leading zeros after any minus are dropped. A lone 0 stays, -0 keeps only its minus, and empty
  // stays empty.
  const struct {
    const char* text;
    const char* reformed;
  } cases[] = {{"007", "7"}, {"0", "0"}, {"-007", "-7"}, {"-0", "-"}, {"", ""}};
  for (const auto& c : cases) {
    // The base-class SetText bypasses IntegerPromptFrame's own override, so ReformText alone
    // reshapes the raw text.
    prompt.BaseTextPromptFrame::SetText(c.text);
    prompt.ReformText();
    EXPECT_EQ(prompt.GetText(), c.reformed) << c.text;
  }
  prompt.BaseTextPromptFrame::SetText("-");
  // A lone minus reads as 0.
  EXPECT_EQ(prompt.Get(), 0);
  prompt.BaseTextPromptFrame::SetText("99999999999");
  EXPECT_EQ(prompt.Get(), 2147483647);  // saturated, where atoi is undefined
  // Deleting everything leaves an empty text, read as 0.
  prompt.SetValue(12);
  // SetValue leaves the cursor where two backspaces remove both digits of 12.
  Send(&prompt, kKeyBackspace);
  Send(&prompt, kKeyBackspace);
  EXPECT_EQ(prompt.GetText(), "");
  EXPECT_EQ(prompt.Get(), 0);
}

TEST_F(PromptWidgetsTest, WidgetsBoxAPromptOfTheirWidth) {
  auto* text = Add(new StringPromptWidget("abc", 10, 0.2f, gDefaultTextPromptView,
                                          gDefaultInputBoxView));
  auto* number = new IntegerPromptWidget(5, 0, 9, kUseRequest, gDefaultTextPromptView,
                                         gDefaultInputBoxView);
  // The integer widget asks for kUseRequest, so it takes the width its RecWidthFrame parent
  // offers: 0.3 of 1000.
  window()->AddFrame(new RecWidthFrame(number, 0.3f, -1), 0, 0.5f, 0, 0, 0);
  Frame();
  // 0.2 of the 1000-pixel window, a pixel of air and the box's border.
  EXPECT_EQ(text->GetWidth(), 200 + 2 + 2);
  // The prompt sits 2 pixels in, one pixel of air and one of border on the left.
  EXPECT_EQ(text->GetPrompt()->GetX(), text->GetX() + 2);
  EXPECT_EQ(text->GetType(), "StringPromptWidget");
  EXPECT_EQ(text->GetPrompt()->GetText(), "abc");
  // kUseRequest: as wide as the parent offers.
  EXPECT_EQ(number->GetWidth(), 300);
  EXPECT_EQ(number->GetPrompt()->Get(), 5);
  EXPECT_EQ(number->GetType(), "IntegerPromptWidget");
  // The integer widget's child is its input box.
  EXPECT_EQ(dynamic_cast<InputBoxFrame*>(number->GetChild()) != nullptr, true);
}

}  // namespace
