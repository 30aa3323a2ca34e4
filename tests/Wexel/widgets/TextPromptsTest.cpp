/*
 * Checks a one-line text prompt: how it edits on keys, how it places its cursor, anchor and
 * selection, how it maps pixels to characters, how its blink timer counts, what it pings and how
 * it behaves under focus and the mouse. Loose prompts sit in the window with no focus frame, so
 * each test hands them key events through Send, while held keys and Num Lock still come from the
 * input. FocusedPromptTest wraps the prompt in a FocusFrame so that taps and mouse moves reach it
 * through the focus chain. CountingPrompt counts ReformText calls, and the text it edits is never
 * normalised.
 */
#include "Wexel/widgets/TextPrompts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/PromptWidgets.h"
#include "Wexel/widgets/TextWidgetFixture.h"

namespace {

// A string prompt that counts its normalisations.
class CountingPrompt : public StringPromptFrame {
 public:
  using StringPromptFrame::StringPromptFrame;
  // The normalisation is replaced by a counter, so each test sees the text exactly as the edit
  // left it and can count how often an edit asked for a reform.
  void ReformText() override { ++reforms; }
  int reforms = 0;
};

class TextPromptTest : public TextWidgetTest {
 protected:
  // Outside any focus frame the input's own events never reach it, so a
  // test hands it exactly the events it means to.
  CountingPrompt* AddLoosePrompt(const std::string& text, int limit = 100) {
    // The default limit of 100 is above every text length used here, so the limit never cuts a
    // case short.
    auto* prompt = new CountingPrompt(text, limit, gDefaultTextPromptView);
    // Only one id is kept, so a second loose prompt added before RemoveLoosePrompt could no longer
    // be removed through it.
    loose_id_ = window()->AddFrame(prompt, 0, 0, 0, 0, 0);
    // The frame lays the prompt out; without a layout its dummy has no renderer and every
    // measurement is zero, as UnsizedPromptMeasuresZero shows.
    Frame();
    return prompt;
  }
  void RemoveLoosePrompt() {
    // EditingKeys adds a prompt for each case, so each one must be taken out again before the next
    // case adds its own.
    window()->RemoveFrame(loose_id_);
    Frame();
  }
  // The cursor at cursor, the anchor and the selection's other end at anchor.
  static void Place(BaseTextPromptFrame* prompt, int cursor, int anchor) {
    // The anchor is set first with true, then the cursor moves with false so the anchor stays put;
    // Place(p, 3, 1) gives cursor 3, anchor 1 and the selection over characters 1 and 2.
    prompt->SetCursorPos(anchor, true);
    prompt->SetCursorPos(cursor, false);
    prompt->GetDummy()->SetSelection(anchor, cursor);
  }
  // Both edges count as part of the character, so x1 = 1 and x2 = 7 give a width of 7.
  static int Width(const BaseTextPromptFrame* prompt, int i) {
    int x1, x2;
    prompt->GetDummy()->GetCharacterCoords(i, &x1, &x2);
    return x2 - x1 + 1;
  }

  ListId loose_id_ = 0;
};

// Edits leave an empty selection at 0; movements collapse it to the cursor
// or stretch it from the anchor.
struct EditCase {
  // Shown by SCOPED_TRACE, so a failure names its case.
  const char* name;
  std::string text;
  // These are the cursor and anchor positions handed to Place before the key is sent.
  int cursor, anchor;
  // These keys are pressed through the input, and the prompt only reads their state; they are
  // never sent to it as events.
  std::vector<InputKey> held;
  bool num_lock;
  InputKey key;
  std::string want_text;
  // These are the cursor and the selection's two ends expected after the key is sent.
  int want_cursor, want_start, want_end;
  // This is the value Send is expected to return, that is whether the prompt took the key.
  bool handled;
};

// A worked case: "abcde" with the cursor at 4 and the anchor at 1 selects "bcd"; typing 'x'
// replaces it, which gives "axe", cursor 2 and an empty selection at 0.
TEST_F(TextPromptTest, EditingKeys) {
  const InputKey ctrl = kKeyLeftControl, shift = kKeyLeftShift;
  const std::string hw = "hello world";
  const EditCase cases[] = {
      {"ctrl-left to the word start", hw, 11, 11, {ctrl}, false, kKeyLeft, hw, 6, 6, 6, true},
      {"ctrl-left to the text start", hw, 6, 6, {ctrl}, false, kKeyLeft, hw, 0, 0, 0, true},
      {"ctrl-right to the next word", hw, 0, 0, {ctrl}, false, kKeyRight, hw, 6, 6, 6, true},
      {"ctrl-right to the end", hw, 6, 6, {ctrl}, false, kKeyRight, hw, 11, 11, 11, true},
      {"ctrl-right from a word start stays", "ab c", 3, 3, {ctrl}, false, kKeyRight, "ab c", 3, 3,
       3, true},
      {"backspace at the start", "abc", 0, 0, {}, false, kKeyBackspace, "abc", 0, 0, 0, true},
      {"backspace deletes the selection", "hello", 3, 1, {}, false, kKeyBackspace, "hlo", 1, 0, 0,
       true},
      {"backspace before the cursor", "hello", 3, 3, {}, false, kKeyBackspace, "helo", 2, 0, 0,
       true},
      {"delete after the cursor", "hello", 1, 1, {}, false, kKeyDelete, "hllo", 1, 0, 0, true},
      {"delete at the end", "hello", 5, 5, {}, false, kKeyDelete, "hello", 5, 5, 5, true},
      {"left refused while right is held", "hello", 3, 1, {kKeyRight}, false, kKeyLeft, "hello",
       3, 3, 3, true},
      {"shift-home selects to the start", hw, 5, 5, {shift}, false, kKeyHome, hw, 0, 0, 5, true},
      {"shift-end selects from the anchor", hw, 0, 5, {shift}, false, kKeyEnd, hw, 11, 5, 11,
       true},
      {"pad 4 types with num lock", "ab", 2, 2, {}, true, kKeyPad4, "ab4", 3, 0, 0, true},
      {"pad 4 moves without it", "ab", 2, 2, {}, false, kKeyPad4, "ab", 1, 1, 1, true},
      {"left refused while pad 6 is held", "ab", 2, 2, {kKeyPad6}, false, kKeyLeft, "ab", 2, 2, 2,
       true},
      {"held pad 6 types under num lock", "ab", 2, 2, {kKeyPad6}, true, kKeyLeft, "ab", 1, 1, 1,
       true},
      {"typing replaces the selection", "abcde", 4, 1, {}, false, InputKey('x'), "axe", 2, 0, 0,
       true},
      {"shift types upper case", "ab", 1, 1, {shift}, false, InputKey('q'), "aQb", 2, 0, 0, true},
      {"a tab is no character here", "ab", 1, 1, {}, false, kKeyTab, "ab", 1, 1, 1, false},
      {"control types nothing", "ab", 1, 1, {ctrl}, false, InputKey('q'), "ab", 1, 1, 1, false},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPrompt* prompt = AddLoosePrompt(c.text);
    // Num Lock decides whether a keypad key types a digit or moves the cursor: pad 4 appends "4"
    // with it on and steps left from 2 to 1 with it off.
    SetNumLock(c.num_lock);
    for (const InputKey& key : c.held) Key(key, true);
    // The frame passes the held keys on to the input state before the event is sent.
    Frame();
    // The cursor and selection are placed after the frame, so that nothing the frame does can move
    // them.
    Place(prompt, c.cursor, c.anchor);
    // A refused move still returns true: with Right held, Left keeps the cursor at 3 and collapses
    // the selection 1..3 to it.
    EXPECT_EQ(Send(prompt, c.key), c.handled);
    EXPECT_EQ(prompt->GetText(), c.want_text);
    EXPECT_EQ(prompt->GetCursorPos(), c.want_cursor);
    EXPECT_EQ(prompt->GetSelectionStart(), c.want_start);
    EXPECT_EQ(prompt->GetSelectionEnd(), c.want_end);
    // The held keys are released so they do not leak into the next case.
    for (const InputKey& key : c.held) Key(key, false);
    RemoveLoosePrompt();
  }
}

// A backspace at position 0 deletes nothing, yet it still counts as a reform; releases and Nothing
// events return false and leave the count alone.
TEST_F(TextPromptTest, DeletionsAlwaysReformAndReleasesAreNotHandled) {
  CountingPrompt* prompt = AddLoosePrompt("abc");
  Place(prompt, 0, 0);
  EXPECT_TRUE(Send(prompt, kKeyBackspace));
  EXPECT_EQ(prompt->reforms, 1);
  EXPECT_FALSE(Send(prompt, kKeyBackspace, KeyEvent::Release));
  EXPECT_FALSE(Send(prompt, kKeyLeft, KeyEvent::Nothing));
  Send(prompt, InputKey('z'));
  EXPECT_EQ(prompt->reforms, 2);
  // The 'z' goes in at the cursor, which is still at 0, and so counts as the second reform.
  EXPECT_EQ(prompt->GetText(), "zabc");
}

TEST_F(TextPromptTest, ShiftedSelectionKeepsItsAnchor) {
  CountingPrompt* prompt = AddLoosePrompt("hello world");
  Place(prompt, 5, 5);
  Key(kKeyLeftShift, true);
  Frame();
  // Home with Shift moves the cursor to 0 while the anchor stays at 5.
  Send(prompt, kKeyHome);
  EXPECT_EQ(prompt->GetAnchor(), 5);
  // End then stretches the selection from the anchor to the text's end, 5..11.
  Send(prompt, kKeyEnd);
  EXPECT_EQ(prompt->GetSelectionStart(), 5);
  EXPECT_EQ(prompt->GetSelectionEnd(), 11);
  // Without Shift the anchor follows the cursor.
  Key(kKeyLeftShift, false);
  Frame();
  // Left without Shift goes from 11 to 10, and the anchor follows, so the selection is empty.
  Send(prompt, kKeyLeft);
  EXPECT_EQ(prompt->GetAnchor(), 10);
  EXPECT_EQ(prompt->GetSelectionStart(), prompt->GetSelectionEnd());
}

TEST_F(TextPromptTest, CharacterRefusedAfterDeletingTheSelectionRestoresEverything) {
  // '0' may be typed in general, but not at the start of a non-empty number.
  auto* prompt = new IntegerPromptFrame(12, -100, 100, gDefaultTextPromptView);
  window()->AddFrame(prompt, 0, 0, 0, 0, 0);
  Frame();
  Place(prompt, 1, 0);
  // The key is still reported as handled, but the text, the selection, the cursor and the anchor
  // all come back as they were before the deletion.
  EXPECT_TRUE(Send(prompt, InputKey('0')));
  EXPECT_EQ(prompt->GetText(), "12");
  EXPECT_EQ(prompt->GetSelectionStart(), 0);
  EXPECT_EQ(prompt->GetSelectionEnd(), 1);
  EXPECT_EQ(prompt->GetCursorPos(), 1);
  EXPECT_EQ(prompt->GetAnchor(), 0);
}

TEST_F(TextPromptTest, MeasuringSplitsCharactersAtTheirMidpoints) {
  CountingPrompt* prompt = AddLoosePrompt("hello");
  const DummyTextPromptFrame* dummy = prompt->GetDummy();
  int x1, x2;
  dummy->GetCharacterCoords(0, &x1, &x2);
  const int left = x1;
  EXPECT_EQ(left, 1);  // the default view's left padding
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    dummy->GetCharacterCoords(i, &x1, &x2);
    // The midpoint uses integer halving: with x1 = 1 and width 7 it is 4, which maps to the
    // boundary before the character, while 5 maps to the boundary after it.
    const int mid = x1 + Width(prompt, i) / 2;
    EXPECT_EQ(dummy->GetCursorPosAt(mid), i);
    EXPECT_EQ(dummy->GetCursorPosAt(mid + 1), i + 1);
    // A character owns the pixels up to and including its right edge + 1.
    EXPECT_EQ(dummy->GetCharacterAt(x1 + 1), i);
    EXPECT_EQ(dummy->GetCharacterAt(x2 + 1), i);
    // For the last character, x2 + 2 lies past the text and is clamped to index 4, which std::min
    // gives here.
    EXPECT_EQ(dummy->GetCharacterAt(x2 + 2), std::min(i + 1, 4));
  }
  // Positions left of the text clamp to 0, and positions right of it clamp to the length or to the
  // last character.
  EXPECT_EQ(dummy->GetCursorPosAt(-20), 0);
  EXPECT_EQ(dummy->GetCursorPosAt(1000), 5);
  EXPECT_EQ(dummy->GetCharacterAt(1000), 4);
  // The cursor mark spans the paddings after its boundary.
  int c1, c2;
  dummy->GetCursorCoords(2, &c1, &c2);
  dummy->GetCharacterCoords(2, &x1, &x2);
  // The mark starts one left padding before the character's left edge.
  EXPECT_EQ(c1, x1 - left);
  // The mark's inclusive width is the prompt's width less the text frame's width, which is the two
  // paddings added together.
  EXPECT_EQ(c2 - c1 + 1, prompt->GetWidth() - dummy->GetTextFrame()->GetWidth());
}

// A prompt that thinks for weeks without being drawn keeps the blink's
// phase instead of running past the end of an int.
TEST_F(TextPromptTest, BlinkTimerOfAPromptNeverDrawnKeepsItsPhase) {
  // This prompt is never placed in a window, so it is never drawn, and Think alone advances its
  // timer.
  DummyTextPromptFrame prompt("abc", gDefaultTextPromptView);
  prompt.Think(INT_MAX - 100);
  EXPECT_EQ(prompt.GetCursorTimer(), INT_MAX - 100);
  // INT_MAX - 100 + 600 would run past INT_MAX; the timer stays non-negative and keeps the same
  // remainder modulo 1000 as the true sum, which is worked out in 64 bits.
  prompt.Think(600);
  EXPECT_GE(prompt.GetCursorTimer(), 0);
  EXPECT_EQ(prompt.GetCursorTimer() % 1000, int((int64_t(INT_MAX) + 500) % 1000));
  // A second step of INT_MAX must keep that phase too.
  prompt.Think(INT_MAX);
  EXPECT_EQ(prompt.GetCursorTimer() % 1000, int((int64_t(INT_MAX) * 2 + 500) % 1000));
}

TEST_F(TextPromptTest, UnsizedPromptMeasuresZero) {
  CountingPrompt prompt("hello", 100, gDefaultTextPromptView);
  // The prompt has not been laid out, so it has no renderer; every query below is answered without
  // one.
  ASSERT_EQ(prompt.GetDummy()->GetTextFrame()->GetRenderer(), nullptr);
  int x1 = -1, x2 = -1;
  prompt.GetDummy()->GetCharacterCoords(3, &x1, &x2);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, 0);
  EXPECT_EQ(prompt.GetDummy()->GetCursorPosAt(50), 0);
  EXPECT_EQ(prompt.GetDummy()->GetCharacterAt(50), 0);
}

TEST_F(TextPromptTest, PingsShowTheCursorWithItsNeighbours) {
  CountingPrompt* prompt = AddLoosePrompt("");
  // With no text and no selection, one ping is enough.
  prompt->PingCursor();
  ASSERT_EQ(PingsOf(prompt), 1);
  int x1, y1, x2, y2;
  // The newest pending ping is the one this prompt just made.
  gPendingPings[gPendingPings.last()]->GetCoords(&x1, &y1, &x2, &y2);
  // An empty prompt shows the cursor mark alone.
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, prompt->GetWidth() - 1);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(y2, prompt->GetHeight() - 1);
  Frame();

  prompt->SetText("abc");
  Place(prompt, 2, 0);
  prompt->PingCursor();
  ASSERT_EQ(PingsOf(prompt), 2);  // the anchor's first, then the cursor's
  gPendingPings[gPendingPings.last()]->GetCoords(&x1, &y1, &x2, &y2);
  int a1, a2, b1, b2;
  prompt->GetDummy()->GetCharacterCoords(1, &a1, &a2);
  prompt->GetDummy()->GetCharacterCoords(2, &b1, &b2);
  // With the anchor at 0 and the cursor at 2, the cursor's ping runs from character 1's left edge
  // to character 2's right edge, which are the characters on either side of the boundary.
  EXPECT_EQ(x1, a1);
  EXPECT_EQ(x2, b2);
}

// ---------------------------------------------------------------------------
// Through the input and the focus chain

class FocusedPromptTest : public TextPromptTest {
 protected:
  void SetUp() override {
    TextPromptTest::SetUp();
    // The first FocusFrame added takes the focus, and the prompt gains it by selecting all of its
    // text, as the next test checks.
    prompt_ = new CountingPrompt("hello world", 100, gDefaultTextPromptView);
    focus_ = Add(new FocusFrame(prompt_));
    // This second focusable frame lets the tests move the focus away from the prompt and back
    // again.
    other_ = Add(new FocusFrame(new LayoutLeaf(10, 10)));
    Frame();
  }
  // The mouse over character i, a pixel right of its left edge.
  void MouseOver(int i) {
    int x1, x2;
    prompt_->GetDummy()->GetCharacterCoords(i, &x1, &x2);
    // Adding 2 puts the mouse inside the text row as well as over the character.
    MoveMouse(prompt_->GetX() + x1 + 1, prompt_->GetY() + 2);
  }

  CountingPrompt* prompt_ = nullptr;
  FocusFrame* focus_ = nullptr;
  FocusFrame* other_ = nullptr;
};

TEST_F(FocusedPromptTest, FocusSelectsAllAndLosingItDropsTheSelection) {
  ASSERT_TRUE(prompt_->IsInFocus());
  EXPECT_EQ(prompt_->GetSelectionStart(), 0);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 11);
  EXPECT_EQ(prompt_->GetCursorPos(), 11);
  Tap(kKeyLeft);
  ASSERT_EQ(prompt_->GetCursorPos(), 10);
  // Losing the focus empties the selection to 0..0, but the cursor stays at 10.
  window()->SetFocusFrame(other_, false);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 0);
  EXPECT_EQ(prompt_->GetCursorPos(), 10);  // the cursor stays
  window()->SetFocusFrame(focus_, false);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 11);
  EXPECT_EQ(prompt_->GetCursorPos(), 11);
}

// Each case takes the focus away, sets the cursor to 4 and gives the focus back; None keeps the 4,
// and only the two cursor moves ping.
TEST_F(FocusedPromptTest, FocusGainBehaviours) {
  const struct {
    FocusGainBehavior behavior;
    int cursor, start, end, pings;
  } cases[] = {
      {kFocusGainNone, 4, 0, 0, 0},
      {kFocusGainCursorToStart, 0, 0, 0, 1},
      {kFocusGainCursorToEnd, 11, 11, 11, 1},
      {kFocusGainSelectAll, 11, 0, 11, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behavior);
    window()->SetFocusFrame(other_, false);
    Frame();
    prompt_->SetCursorPos(4, true);
    prompt_->SetFocusGainBehavior(c.behavior);
    window()->SetFocusFrame(focus_, false);
    EXPECT_EQ(prompt_->GetCursorPos(), c.cursor);
    EXPECT_EQ(prompt_->GetSelectionStart(), c.start);
    EXPECT_EQ(prompt_->GetSelectionEnd(), c.end);
    EXPECT_EQ(PingsOf(prompt_), c.pings);
  }
}

TEST_F(FocusedPromptTest, TypedKeysEditTheText) {
  Tap(kKeyEnd);
  Key(kKeyLeftShift, true);
  // A shifted '1' types '!', so the text becomes "hello world!" before " x" is added.
  Tap(InputKey('1'));
  Key(kKeyLeftShift, false);
  Tap(InputKey(' '));
  Tap(InputKey('x'));
  EXPECT_EQ(prompt_->GetText(), "hello world! x");
  Tap(kKeyBackspace);
  Tap(kKeyHome);
  // Backspace removes the 'x' and leaves the space; Home then Delete removes the 'h'.
  Tap(kKeyDelete);
  EXPECT_EQ(prompt_->GetText(), "ello world! ");
}

TEST_F(FocusedPromptTest, DoubleClickSelectsTheWordWithItsSpaces) {
  MouseOver(1);  // the 'e'
  // A tap followed by a second press counts as a double press, and it selects the word with its
  // trailing space, 0..6.
  Tap(kMouseLButton);
  Key(kMouseLButton, true);
  Frame();
  EXPECT_EQ(prompt_->GetSelectionStart(), 0);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 6);
  Key(kMouseLButton, false);
  Frame();
  Frame();  // well past the double-press time
  // These frames wait well past the double-press time, so the next tap starts a fresh click.
  for (int i = 0; i < 40; ++i) Frame();
  MouseOver(6);  // the 'w'
  Tap(kMouseLButton);
  Key(kMouseLButton, true);
  Frame();
  // "world" ends the text, so its selection 6..11 has no space after it.
  EXPECT_EQ(prompt_->GetSelectionStart(), 6);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 11);
  Key(kMouseLButton, false);
  Frame();
}

TEST_F(FocusedPromptTest, DraggingSelectsFromWhereThePressWas) {
  MouseOver(2);
  Key(kMouseLButton, true);
  Frame();
  EXPECT_TRUE(prompt_->IsDragging());
  // The press sets the anchor under the mouse, and the drag then stretches the selection from it.
  EXPECT_EQ(prompt_->GetAnchor(), 2);
  MouseOver(7);
  Frame();
  EXPECT_EQ(prompt_->GetSelectionStart(), 2);
  EXPECT_EQ(prompt_->GetSelectionEnd(), 7);
  Key(kMouseLButton, false);
  Frame();
  EXPECT_FALSE(prompt_->IsDragging());
  MouseOver(9);
  Frame();
  // After the release, moving the mouse leaves the selection alone.
  EXPECT_EQ(prompt_->GetSelectionEnd(), 7);
}

// A prompt clipped on the right: the held click reaches one character past
// the visible part at each repeat, and the ping scrolls it into view.
TEST_F(TextPromptTest, HeldClickPastTheEdgeStepsAtEachRepeat) {
  auto* prompt = new CountingPrompt("abcdefghijklmnopqrstuvwxyz", 100, gDefaultTextPromptView);
  auto* focus = Add(new FocusFrame(new ExactWidthFrame(prompt, 0.08f)));
  Frame();
  // This assert guarantees that the 26 letters cannot all fit inside the 80-pixel focus frame.
  ASSERT_EQ(focus->GetWidth(), 80);
  MoveMouse(5, 5);
  Key(kMouseLButton, true);
  Frame();
  MoveMouse(200, 5);  // right of the prompt, button held
  Frame();
  Frame();
  // Moving past the right edge brings the cursor first to the last boundary that is still visible.
  const int edge = prompt->GetCursorPos();
  ASSERT_GT(edge, 0);
  ASSERT_LT(edge, 26);
  auto visible = [&] {
    int x1, x2;
    prompt->GetDummy()->GetCursorCoords(prompt->GetCursorPos(), &x1, &x2);
    return prompt->GetX() + x1 <= focus->GetClipX2();
  };
  EXPECT_TRUE(visible());  // the last visible boundary
  // Time steps alone keep it there until the click repeats.
  for (int ms = 0; ms < 400; ms += 16) Frame();
  EXPECT_EQ(prompt->GetCursorPos(), edge);
  int moves = 0;
  // The 3000 ms limit stops the loop even if the cursor never reaches the end.
  for (int ms = 0; ms < 3000 && prompt->GetCursorPos() < 26; ms += 16) {
    const int before = prompt->GetCursorPos();
    Frame();
    moves += prompt->GetCursorPos() != before;
    EXPECT_TRUE(visible());
  }
  EXPECT_EQ(prompt->GetCursorPos(), 26);
  // More than one move shows that the cursor walks to the end in repeated steps, with the ping
  // scrolling each step into view, and does not jump there at once.
  EXPECT_GT(moves, 1);
  Key(kMouseLButton, false);
  Frame();
}

}  // namespace
