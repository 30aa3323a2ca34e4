#include "Wexel/widgets/TextPrompts.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/WidgetKeys.h"

namespace {

// The default view blinks the cursor once a second.
constexpr int kBlinkPeriod = 1000;

int Clamp(int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); }

// The cursor keys: a step or a jump to one end, each with its key pad twin,
// which moves only while Num Lock is off (with it on, the pad types digits).
struct Movement {
  InputKey key;
  InputKey pad_key;
  bool is_left;
  bool is_jump;  // to the start or the end
};

constexpr Movement kMovements[] = {
    {kKeyLeft, kKeyPad4, true, false},
    {kKeyHome, kKeyPad7, true, true},
    {kKeyRight, kKeyPad6, false, false},
    {kKeyEnd, kKeyPad1, false, true},
};

bool IsMovementKey(const Movement& m, const InputKey& key, bool num_lock) {
  return key == m.key || (!num_lock && key == m.pad_key);
}

// A movement is refused while a key of the other direction is held.
bool IsOppositeHeld(bool is_left, bool num_lock) {
  for (const Movement& m : kMovements) {
    if (m.is_left == is_left) continue;
    if (IsKeyDown(m.key) || (!num_lock && IsKeyDown(m.pad_key))) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The look

DummyTextPromptFrame::DummyTextPromptFrame(const std::string& text, TextPromptView* view)
    : SingleParentFrame(new TextFrame(text, view->GetTextStyle())),
      cursor_pos_(0),
      cursor_timer_(0),
      selection_start_(0),
      selection_end_(0),
      left_padding_(0),
      top_padding_(0),
      right_padding_(0),
      view_(view) {}

TextFrame* DummyTextPromptFrame::GetTextFrame() const { return static_cast<TextFrame*>(child_); }

const std::string& DummyTextPromptFrame::GetText() const { return GetTextFrame()->GetText(); }

std::string DummyTextPromptFrame::GetType() const { return "DummyTextPromptFrame"; }

void DummyTextPromptFrame::SetText(const std::string& text) {
  if (text == GetText()) return;
  GetTextFrame()->SetText(text);
  SetCursorPos(Length());
  SetSelection(0, 0);
}

void DummyTextPromptFrame::SetCursorPos(int pos) {
  cursor_pos_ = Clamp(pos, 0, Length());
  cursor_timer_ = 0;  // full strength right after every move
}

void DummyTextPromptFrame::SetSelection(int a, int b) {
  selection_start_ = Clamp(std::min(a, b), 0, Length());
  selection_end_ = Clamp(std::max(a, b), 0, Length());
}

int DummyTextPromptFrame::CharWidth(int i, bool is_first, bool is_last) const {
  return GetTextFrame()->GetRenderer()->GetCharWidth(GetText()[i], is_first, is_last);
}

int DummyTextPromptFrame::WidthBefore(int index) const {
  const int n = Length();
  int x = 0;
  for (int j = 0; j < std::min(index, n); ++j) x += CharWidth(j, j == 0, j == n - 1);
  return x;
}

void DummyTextPromptFrame::GetCharacterCoords(int index, int* x1, int* x2) const {
  *x1 = *x2 = 0;
  if (GetTextFrame()->GetRenderer() == nullptr) return;
  const int n = Length();
  const int x = left_padding_ + WidthBefore(index);
  *x1 = x;
  *x2 = x + (index >= 0 && index < n ? CharWidth(index, index == 0, index == n - 1) : 0) - 1;
}

void DummyTextPromptFrame::GetCursorCoords(int pos, int* x1, int* x2) const {
  *x1 = *x2 = 0;
  if (GetTextFrame()->GetRenderer() == nullptr) return;
  *x1 = WidthBefore(pos);
  *x2 = *x1 + left_padding_ + right_padding_ - 1;
}

int DummyTextPromptFrame::GetCharacterAt(int x) const {
  const int n = Length();
  if (n == 0 || GetTextFrame()->GetRenderer() == nullptr) return 0;
  int r = x - left_padding_ - CharWidth(0, true, n == 1);
  int i = 0;
  while (r > 0 && i < n - 1) {
    r -= CharWidth(i + 1, false, false);
    ++i;
  }
  return i;
}

int DummyTextPromptFrame::GetCursorPosAt(int x) const {
  const int n = Length();
  if (n == 0 || GetTextFrame()->GetRenderer() == nullptr) return 0;
  // Each character splits into a left half of w / 2 and a right half of
  // (w + 1) / 2; x picks the boundary between the halves it falls into.
  int r = x - left_padding_ - CharWidth(0, true, n == 1) / 2;
  int i = 0;
  while (r > 0) {
    if (i == n - 1) return n;
    r -= (CharWidth(i, i == 0, false) + 1) / 2 + CharWidth(i + 1, false, i + 1 == n - 1) / 2;
    ++i;
  }
  return i;
}

void DummyTextPromptFrame::RecomputeSize(int rec_width, int rec_height) {
  TextFrame* text = GetTextFrame();
  text->UpdateSize(rec_width, rec_height);
  int bottom_padding;
  view_->GetPadding(rec_width, rec_height, text, &left_padding_, &top_padding_, &right_padding_,
                    &bottom_padding);
  width_ = left_padding_ + text->GetWidth() + right_padding_;
  height_ = top_padding_ + text->GetHeight() + bottom_padding;
}

void DummyTextPromptFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                       int clip_y2) {
  GetTextFrame()->SetPosition(x + left_padding_, y + top_padding_, clip_x1, clip_y1, clip_x2,
                              clip_y2);
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

// The view draws the selection, the text and the cursor.
void DummyTextPromptFrame::Render() const {
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, cursor_pos_, &cursor_timer_,
                selection_start_, selection_end_, IsInFocus(), GetTextFrame());
}

// Only drawing reduces the timer; a prompt that thinks for weeks without
// being drawn keeps the blink's phase instead of running past an int.
void DummyTextPromptFrame::Think(int dt) {
  int64_t timer = int64_t(cursor_timer_) + dt;
  if (timer > INT_MAX || timer < INT_MIN)
    timer = (timer % kBlinkPeriod + kBlinkPeriod) % kBlinkPeriod;
  cursor_timer_ = int(timer);
  GetTextFrame()->Think(dt);
}

void DummyTextPromptFrame::OnFocusChange() {
  if (IsInFocus()) {
    cursor_timer_ = 0;
  } else {
    selection_start_ = selection_end_ = 0;  // the cursor stays
  }
}

// ---------------------------------------------------------------------------
// The editor

BaseTextPromptFrame::BaseTextPromptFrame(const std::string& text, TextPromptView* view)
    : SingleParentFrame(new DummyTextPromptFrame(text, view)),
      focus_gain_behavior_(kFocusGainSelectAll),
      is_dragging_(false),
      anchor_(-1) {}

DummyTextPromptFrame* BaseTextPromptFrame::GetDummy() const {
  return static_cast<DummyTextPromptFrame*>(child_);
}

std::string BaseTextPromptFrame::GetType() const { return "BaseTextPromptFrame"; }

void BaseTextPromptFrame::SetText(const std::string& text) {
  GetDummy()->SetText(text);
  GetDummy()->SetSelection(0, 0);
  anchor_ = GetCursorPos();
}

void BaseTextPromptFrame::SetCursorPos(int pos, bool move_anchor) {
  GetDummy()->SetCursorPos(pos);
  if (move_anchor) anchor_ = GetCursorPos();
}

void BaseTextPromptFrame::InsertCharacter(char ch) {
  const int c = GetCursorPos();
  std::string text = GetText();
  text.insert(text.begin() + c, ch);
  SetText(text);
  SetCursorPos(c + 1, true);
}

void BaseTextPromptFrame::DeleteCharacter(bool after_cursor) {
  const int k = after_cursor ? GetCursorPos() : GetCursorPos() - 1;
  std::string text = GetText();
  text.erase(k, 1);
  SetText(text);
  SetCursorPos(k, true);
}

void BaseTextPromptFrame::DeleteSelection() {
  const int s = GetSelectionStart();
  std::string text = GetText();
  text.erase(s, GetSelectionEnd() - s);
  SetText(text);
  SetCursorPos(s, true);
  is_dragging_ = false;
}

namespace {

bool IsWordStart(const std::string& t, int p) {
  return p > 0 && p < static_cast<int>(t.size()) && t[p - 1] == ' ' && t[p] != ' ';
}

}  // namespace

int BaseTextPromptFrame::FindPrevWordStart(int pos) const {
  const std::string& t = GetText();
  const int n = static_cast<int>(t.size());
  int p = Clamp(pos, 0, std::max(n - 1, 0));
  while (p > 0 && p < n && !IsWordStart(t, p)) --p;
  return p;
}

int BaseTextPromptFrame::FindNextWordStart(int pos) const {
  const std::string& t = GetText();
  const int n = static_cast<int>(t.size());
  int p = Clamp(pos, 0, std::max(n - 1, 0));
  while (p > 0 && p < n && !IsWordStart(t, p)) ++p;
  return p;
}

// The cursor's ping comes last: it wins when both ends cannot be shown.
void BaseTextPromptFrame::PingCursor() {
  if (GetSelectionStart() != GetSelectionEnd()) AddPing(new CharacterPing(this, anchor_));
  AddPing(new CharacterPing(this, GetCursorPos()));
}

void BaseTextPromptFrame::CharacterPing::GetCoords(int* x1, int* y1, int* x2, int* y2) const {
  const DummyTextPromptFrame* dummy = static_cast<BaseTextPromptFrame*>(frame)->GetDummy();
  const int n = static_cast<int>(dummy->GetText().size());
  const int p = Clamp(character_, 0, n);
  int c1, c2;
  dummy->GetCursorCoords(p, &c1, &c2);
  *x1 = c1;
  *x2 = c2;
  if (n > 0) {
    // The character before the cursor, the cursor mark and the one after.
    int a1, a2, b1, b2;
    dummy->GetCharacterCoords(std::max(p - 1, 0), &a1, &a2);
    dummy->GetCharacterCoords(std::min(p, n - 1), &b1, &b2);
    *x1 = std::min(c1, a1);
    *x2 = std::max(b2, c2);
  }
  *y1 = 0;
  *y2 = frame->GetHeight() - 1;
}

void BaseTextPromptFrame::OnFocusChange() {
  if (!IsInFocus()) return;
  switch (focus_gain_behavior_) {
    case kFocusGainCursorToStart:
    case kFocusGainCursorToEnd:
      SetCursorPos(focus_gain_behavior_ == kFocusGainCursorToStart ? 0 : int(GetText().size()),
                   true);
      GetDummy()->SetSelection(anchor_, GetCursorPos());
      PingCursor();
      break;
    case kFocusGainSelectAll:
      anchor_ = 0;
      SetCursorPos(static_cast<int>(GetText().size()), false);
      GetDummy()->SetSelection(0, GetCursorPos());
      break;
    default:
      break;
  }
}

// True when the event is used up by the mouse. A held click drags the
// selection end within the visible part; each press, repeat or double
// press of the click reaches one character beyond, and its ping scrolls
// that into view.
bool BaseTextPromptFrame::HandleMouse(const KeyEvent& event) {
  if (!IsKeyDown(kGuiKeyPrimaryClick)) {
    is_dragging_ = false;
    return false;
  }
  DummyTextPromptFrame* dummy = GetDummy();
  const int mx = input()->GetMouseX(), my = input()->GetMouseY();
  const bool over = IsPointVisibleInFocusFrame(mx, my);
  const int rx = mx - x_;
  const bool has_click = HasKey(event, kGuiKeyPrimaryClick);
  const int type = event.type;
  if (has_click && type == KeyEvent::DoublePress && over) {
    // The word under the mouse, with the spaces after it.
    const int i = dummy->GetCharacterAt(rx);
    const int s = FindPrevWordStart(i), e = FindNextWordStart(i + 1);
    anchor_ = s;
    SetCursorPos(e, false);
    dummy->SetSelection(s, e);
  } else if (has_click && IsNewPressType(type) && over) {
    anchor_ = dummy->GetCursorPosAt(rx);
    is_dragging_ = true;
  }
  if (!is_dragging_) return false;

  const int n = static_cast<int>(GetText().size());
  int lo = dummy->GetCursorPosAt(clip_x1_ - x_);
  int hi = dummy->GetCursorPosAt(clip_x2_ - x_);
  if (has_click && IsPressType(type)) {
    lo = std::max(lo - 1, 0);
    hi = std::min(hi + 1, n);
  }
  const int p = Clamp(dummy->GetCursorPosAt(rx), lo, hi);
  SetCursorPos(p, false);
  dummy->SetSelection(anchor_, p);
  if (!has_click) return false;
  PingCursor();
  return true;
}

// A character that could be typed here is taken, even when the prompt
// refuses it at this moment; one typed over a selection that the shortened
// text refuses leaves everything as it was.
bool BaseTextPromptFrame::HandleTyping(char ch) {
  if (ch == 0 || !CanInsertCharacter(ch, true)) return false;
  DummyTextPromptFrame* dummy = GetDummy();
  if (GetSelectionStart() == GetSelectionEnd()) {
    if (CanInsertCharacter(ch, false)) {
      InsertCharacter(ch);
      ReformText();
    }
  } else {
    const std::string text = GetText();
    const int start = GetSelectionStart(), end = GetSelectionEnd();
    const int cursor = GetCursorPos(), anchor = anchor_;
    DeleteSelection();
    if (CanInsertCharacter(ch, false)) {
      InsertCharacter(ch);
      ReformText();
    } else {
      dummy->SetText(text);
      dummy->SetSelection(start, end);
      anchor_ = anchor;
      SetCursorPos(cursor, false);
    }
  }
  PingCursor();
  return true;
}

// Without Shift the selection collapses to the cursor, also when the
// movement is refused; with it the selection stretches from the anchor.
bool BaseTextPromptFrame::HandleMovement(const InputKey& key) {
  const bool num_lock = input()->IsNumLockSet();
  const Movement* movement = nullptr;
  for (const Movement& m : kMovements)
    if (IsMovementKey(m, key, num_lock)) movement = &m;
  if (movement == nullptr) return false;

  const int c = GetCursorPos(), n = static_cast<int>(GetText().size());
  const bool by_word = WasKeyDownThisFrame(kKeyEitherControl);
  int q = c;
  if (movement->is_left) {
    if (c > 0 && !IsOppositeHeld(true, num_lock))
      q = movement->is_jump ? 0 : by_word ? FindPrevWordStart(c - 1) : c - 1;
  } else {
    if (c < n && !IsOppositeHeld(false, num_lock))
      q = movement->is_jump ? n : by_word ? FindNextWordStart(c + 1) : c + 1;
  }
  SetCursorPos(q, !IsKeyDown(kKeyEitherShift));
  is_dragging_ = false;
  GetDummy()->SetSelection(anchor_, q);
  PingCursor();
  return true;
}

bool BaseTextPromptFrame::OnKeyEvent(const KeyEvent& event, bool) {
  if (HandleMouse(event)) return true;
  if (event.type == KeyEvent::Nothing || event.type == KeyEvent::Release) return false;

  const InputKey key = MainKey(event);
  const char ch = input()->GetAsciiValue(key);
  if (key == kKeyBackspace || key == kKeyDelete) {
    const bool after_cursor = key == kKeyDelete;
    if (GetSelectionStart() != GetSelectionEnd()) {
      DeleteSelection();
    } else if (after_cursor ? GetCursorPos() < int(GetText().size()) : GetCursorPos() > 0) {
      DeleteCharacter(after_cursor);
    }
    ReformText();
    PingCursor();
    return true;
  }
  return HandleTyping(ch) || HandleMovement(key);
}
