/*
 * Implements the two text prompts and their boxed widgets. StringPromptFrame limits typing to
 * printable ASCII and the length limit, and leaves the text as it is. IntegerPromptFrame lets
 * through only the keystrokes that keep a decimal number well formed. Its ReformText strips
 * leading zeros and snaps text beyond the range to the nearer end, and the constructor and
 * SetValue both run it after writing the text. Each widget wraps its prompt in an exact-width
 * frame, one pixel of padding and an input box, and makes that chain its FocusFrame child.
 */
#include "Wexel/widgets/PromptWidgets.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Wexel/Base.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/widgets/Boxes.h"

// ---------------------------------------------------------------------------
// String prompts

StringPromptFrame::StringPromptFrame(const std::string& text, int length_limit,
                                     TextPromptView* view)
    : BaseTextPromptFrame(text, view), length_limit_(length_limit) {}

std::string StringPromptFrame::GetType() const { return "StringPromptFrame"; }

void StringPromptFrame::SetText(const std::string& text) {
  const bool is_too_long = static_cast<int>(text.size()) > length_limit_;
  // The max keeps a negative limit from becoming a huge length for substr. With limit 5, "abcdefg"
  // becomes "abcde".
  BaseTextPromptFrame::SetText(is_too_long ? text.substr(0, std::max(length_limit_, 0)) : text);
}

bool StringPromptFrame::CanInsertCharacter(char ch, bool ignore_context) {
  const unsigned char byte = static_cast<unsigned char>(ch);
  // Bytes are compared unsigned, so characters above 127 are refused rather than read as negative.
  if (byte < 32 || byte > 126) return false;
  // With ignore_context set, only the byte range counts and the length limit is not checked.
  return ignore_context || static_cast<int>(GetText().size()) < length_limit_;
}

// No normalisation: any text that passed the filters stays as typed.
void StringPromptFrame::ReformText() {}

// ---------------------------------------------------------------------------
// Integer prompts

IntegerPromptFrame::IntegerPromptFrame(int value, int min, int max, TextPromptView* view)
    : BaseTextPromptFrame(Format("%d", value), view), min_(min), max_(max) {
  // An initial value beyond the range snaps to it at once: 500 with a maximum of 99 is longer than
  // "99", so it becomes "99".
  ReformText();
}

std::string IntegerPromptFrame::GetType() const { return "IntegerPromptFrame"; }

void IntegerPromptFrame::SetValue(int value) {
  BaseTextPromptFrame::SetText(Format("%d", value));
  ReformText();
}

int IntegerPromptFrame::Get() const {
  // atoi itself has no defined result beyond the int range.
  const long value = strtol(GetText().c_str(), nullptr, 10);
  // strtol reads into a long, which is clamped before narrowing, so "99999999999" gives INT_MAX.
  return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(value, INT_MAX)));
}

bool IntegerPromptFrame::CanInsertCharacter(char ch, bool ignore_context) {
  if (!ignore_context) {
    const std::string& text = GetText();
    const int c = GetCursorPos();
    // The minus sign is allowed only at the very front.
    if (ch == '-' && c != 0) return false;
    // A zero at the front of a text that already has digits would be a leading zero. A zero into
    // an empty text still gives "0".
    if (ch == '0' && c == 0 && !text.empty()) return false;
    if (ch == '0' && c == 1 && text[0] == '-') return false;
  }
  if (ch >= '0' && ch <= '9') return true;
  // Digits are always accepted, and a minus sign only when the range reaches below zero.
  return ch == '-' && min_ < 0;
}

namespace {

// Whether number text a lies beyond b in magnitude: longer, or as long and
// greater byte by byte.
bool IsBeyond(const std::string& a, const std::string& b) {
  // This holds only because leading zeros are gone. "-150" against "-128" has the same length and
  // is greater byte by byte, so it is beyond.
  return a.size() > b.size() || (a.size() == b.size() && a > b);
}

}  // namespace

// Compared as text, not as a number: too many digits, or too large a value
// of the same length, snaps to the range's end on that side.
void IntegerPromptFrame::ReformText() {
  const std::string lo = Format("%d", min_), hi = Format("%d", max_);
  std::string s = GetText();
  while (s.size() >= 2 && s[0] == '-' && s[1] == '0') s.erase(1, 1);
  while (s.size() > 1 && s[0] == '0') s.erase(0, 1);
  if (!s.empty() && s[0] == '-') {
    // "-150" with a minimum of -128 becomes "-128". A negative text inside the range, such as
    // "-5", is left alone.
    if (IsBeyond(s, lo)) s = lo;
  } else if (IsBeyond(s, hi)) {
    s = hi;
  }
  // Example: "-007" loses its zeros after the sign and becomes "-7", "000" becomes "0", and "-0"
  // becomes "-".
  BaseTextPromptFrame::SetText(s);
}

// ---------------------------------------------------------------------------
// The widgets

namespace {

// The input box around a prompt's width frame, with a pixel of air inside.
WexelFrame* BoxPrompt(WexelFrame* width_frame, InputBoxView* box_view) {
  auto* padded = new PaddedFrame(width_frame);
  padded->SetPadding(1, 1, 1, 1);
  return new InputBoxFrame(padded, box_view);
}

}  // namespace

StringPromptWidget::StringPromptWidget(const std::string& text, int length_limit, float width,
                                       TextPromptView* prompt_view, InputBoxView* box_view)
    : width_frame_(nullptr), prompt_(new StringPromptFrame(text, length_limit, prompt_view)) {
  // The width frame can only be made in the body, once prompt_ exists from the initializer.
  width_frame_ = new ExactWidthFrame(prompt_, width);
  // The chain, innermost first, is prompt, exact width, padding, input box.
  SetChild(BoxPrompt(width_frame_, box_view));
}

std::string StringPromptWidget::GetType() const { return "StringPromptWidget"; }

IntegerPromptWidget::IntegerPromptWidget(int value, int min, int max, float width,
                                         TextPromptView* prompt_view, InputBoxView* box_view)
    : width_frame_(nullptr), prompt_(new IntegerPromptFrame(value, min, max, prompt_view)) {
  // Built the same way as the string widget.
  width_frame_ = new ExactWidthFrame(prompt_, width);
  SetChild(BoxPrompt(width_frame_, box_view));
}

std::string IntegerPromptWidget::GetType() const { return "IntegerPromptWidget"; }
