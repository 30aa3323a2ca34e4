// Text prompts: one-line editable text fields. Text is a byte string, one
// byte per character, and positions are byte indexes; a cursor position p
// is the boundary before character p (0..n), a selection the half-open
// range [start, end).
//
// DummyTextPromptFrame shows the text with its cursor and selection
// through a TextPromptView and knows nothing of keys. BaseTextPromptFrame
// edits it from key and mouse events and asks its derived classes which
// characters may be typed and how the text is normalised after an edit.
// A prompt is no focus frame itself: it is in focus when the focus frame
// around it is, and it pings its cursor so that an enclosing scrolling
// frame can bring it into view.
#pragma once

#include <string>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/frames/WexelFrameBase.h"
#include "Wexel/input/InputKey.h"

class TextFrame;

class DummyTextPromptFrame : public SingleParentFrame {
 public:
  DummyTextPromptFrame(const std::string& text, TextPromptView* view);

  const std::string& GetText() const;
  int GetCursorPos() const { return cursor_pos_; }
  int GetSelectionStart() const { return selection_start_; }
  int GetSelectionEnd() const { return selection_end_; }
  int GetCursorTimer() const { return cursor_timer_; }
  TextFrame* GetTextFrame() const;

  // An unchanged text changes nothing; otherwise the cursor goes to the end
  // and the selection is emptied.
  void SetText(const std::string& text);
  // Clamped into the text; restarts the blink.
  void SetCursorPos(int pos);
  // Either order; both ends clamped into the text.
  void SetSelection(int a, int b);

  // Measuring, x relative to the frame's left edge. Each walks the text
  // from its start; before the text frame has a renderer everything
  // measures 0.
  void GetCharacterCoords(int index, int* x1, int* x2) const;
  void GetCursorCoords(int pos, int* x1, int* x2) const;
  // The character under x, never beyond the last one.
  int GetCharacterAt(int x) const;
  // The boundary nearest to x; a midpoint belongs to the boundary before.
  int GetCursorPosAt(int x) const;

  std::string GetType() const override;
  void Render() const override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnFocusChange() override;

 private:
  int Length() const { return static_cast<int>(GetText().size()); }
  // Width of character i with the first/last flags the caller passes.
  int CharWidth(int i, bool is_first, bool is_last) const;
  // Of the characters before index, each measured within the whole text.
  int WidthBefore(int index) const;

  int cursor_pos_;
  mutable int cursor_timer_;  // the view reduces it while drawing
  int selection_start_;
  int selection_end_;
  int left_padding_;
  int top_padding_;
  int right_padding_;
  TextPromptView* view_;
};

enum FocusGainBehavior {
  kFocusGainNone = 0,
  kFocusGainCursorToStart = 1,
  kFocusGainCursorToEnd = 2,
  kFocusGainSelectAll = 3,
};

class BaseTextPromptFrame : public SingleParentFrame {
 public:
  // Keeps the characters around one cursor position in view.
  class CharacterPing : public WexelFrame::Ping {
   public:
    CharacterPing(BaseTextPromptFrame* prompt, int character)
        : Ping(prompt, false), character_(character) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) const override;

   private:
    int character_;
  };

  BaseTextPromptFrame(const std::string& text, TextPromptView* view);

  DummyTextPromptFrame* GetDummy() const;
  const std::string& GetText() const { return GetDummy()->GetText(); }
  int GetCursorPos() const { return GetDummy()->GetCursorPos(); }
  int GetSelectionStart() const { return GetDummy()->GetSelectionStart(); }
  int GetSelectionEnd() const { return GetDummy()->GetSelectionEnd(); }
  int GetAnchor() const { return anchor_; }
  bool IsDragging() const { return is_dragging_; }

  void SetFocusGainBehavior(FocusGainBehavior behavior) { focus_gain_behavior_ = behavior; }
  FocusGainBehavior GetFocusGainBehavior() const { return focus_gain_behavior_; }

  // Empties the selection and brings the anchor to the cursor, which is at
  // the end when the text changed.
  void SetText(const std::string& text);
  // Leaves the selection alone: callers set it afterwards.
  void SetCursorPos(int pos, bool move_anchor);

  // Edits as the keys make them, without ReformText.
  void InsertCharacter(char ch);
  void DeleteCharacter(bool after_cursor);
  void DeleteSelection();

  // Words are separated by spaces only; both searches clamp pos into the
  // text's characters first.
  int FindPrevWordStart(int pos) const;
  int FindNextWordStart(int pos) const;

  void PingCursor();

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void OnFocusChange() override;

  // Could ch ever be typed here (ignore_context), or may it be inserted now
  // at the cursor into the current text?
  virtual bool CanInsertCharacter(char ch, bool ignore_context) = 0;
  // Normalises the text after every edit made from the keyboard.
  virtual void ReformText() = 0;

 private:
  bool HandleMouse(const KeyEvent& event);
  bool HandleTyping(char ch);
  bool HandleMovement(const InputKey& key);

  FocusGainBehavior focus_gain_behavior_;
  bool is_dragging_;
  int anchor_;  // the fixed end of the selection; the cursor is the other
};
