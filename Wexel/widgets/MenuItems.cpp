#include "Wexel/widgets/MenuItems.h"

#include "Wexel/Base.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/PromptWidgets.h"
#include "Wexel/widgets/WidgetKeys.h"

void GuiMenuItem::Think(bool, bool, int, MenuItemAction*) {}

bool GuiMenuItem::OnKeyEvent(bool, bool, const KeyEvent&, MenuItemAction*) { return false; }

void GuiMenuItem::OnConfirmationChange(bool, bool, MenuItemAction*) {}

void GuiMenuItem::OnSelectionChange(bool, MenuItemAction*) {}

namespace {

// Values are drawn like the text of a prompt.
const GuiTextStyle& ValueStyle(const MenuView* view) {
  return view->GetTextPromptView()->GetTextStyle();
}

// The label beside the value, each in a cell of its own.
WexelFrame* ItemRow(const std::string& label, const MenuView* view, WexelFrame* value) {
  constexpr CellSizeRule kShare{kCellShare, 0};
  return new RowFrame({{new TextFrame(label, view->GetTextStyle()), kShare, kShare},
                       {value, kShare, kShare}},
                      0.5f, 0.5f);
}

// A prompt edits in the menu's own focus frame, starting at its end; a long
// text scrolls inside its cell.
WexelFrame* EditorValue(BaseTextPromptFrame* prompt) {
  prompt->SetFocusGainBehavior(kFocusGainCursorToEnd);
  return new MaxWidthFrame(prompt, kUseRequest);
}

// The row of a prompt item: the editor while there is one, else the text.
WexelFrame* PromptItemRow(const std::string& label, const MenuView* view,
                          BaseTextPromptFrame* editor, const std::string& shown) {
  return ItemRow(label, view,
                 editor != nullptr ? EditorValue(editor) : new TextFrame(shown, ValueStyle(view)));
}

// Whether the event ends the edit of a confirmed, selected prompt item:
// Enter and key pad Enter commit it, Escape drops it. Only the physical key
// counts, whatever derived keys it drives.
bool EndsEdit(bool is_selected, bool is_confirmed, const KeyEvent& event, bool* commit) {
  if (!is_selected || !is_confirmed || event.type == KeyEvent::Nothing ||
      event.type == KeyEvent::Release) {
    return false;
  }
  const InputKey key = MainKey(event);
  *commit = key == kKeyEnter || key == kKeyPadEnter;
  return *commit || key == kKeyEscape;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

KeyPromptMenuItem::KeyPromptMenuItem(const std::string& label, const InputKey& key,
                                     const InputKey& cancel_key, const InputKey& clear_key,
                                     InputKey* result, const MenuView* view)
    : GuiMenuItem(label),
      cancel_key_(cancel_key),
      clear_key_(clear_key),
      key_(key),
      result_(result),
      view_(view) {
  *result_ = key;
  Rebuild(false);
}

void KeyPromptMenuItem::Rebuild(bool is_confirmed) {
  // Confirmed: an empty prompt while the item waits for the key.
  WexelFrame* value = is_confirmed
                          ? static_cast<WexelFrame*>(new DummyTextPromptFrame("", view_->GetTextPromptView()))
                          : new TextFrame(key_.GetName(), ValueStyle(view_));
  frame_ = ItemRow(label_, view_, value);
}

bool KeyPromptMenuItem::IsValidKey(const InputKey&) const { return true; }

// Only presses count, so the release of the key that confirmed the item is
// not taken. Cancel and clear match any key of the event, so a derived
// key serves for every key bound to it; the key taken is the physical one.
bool KeyPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                                   MenuItemAction* action) {
  if (!is_selected || !is_confirmed || !IsNewPressType(event.type)) return false;
  if (HasKey(event, cancel_key_)) {
    *action = kMenuActionUnconfirm;
    return true;
  }
  if (HasKey(event, clear_key_)) {
    key_ = *result_ = kNoKey;
    *action = kMenuActionUnconfirm;
    return true;
  }
  const InputKey key = MainKey(event);
  if (!IsValidKey(key)) return false;
  key_ = *result_ = key;
  *action = kMenuActionUnconfirm;
  return true;
}

void KeyPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed,
                                             MenuItemAction*) {
  if (is_selected) Rebuild(is_confirmed);
}

// ---------------------------------------------------------------------------
// Texts

StringPromptMenuItem::StringPromptMenuItem(const std::string& label, const std::string& value,
                                           int length_limit, std::string* result,
                                           const MenuView* view)
    : GuiMenuItem(label),
      value_(value),
      result_(result),
      length_limit_(length_limit),
      prompt_(nullptr),
      view_(view) {
  *result_ = value;
  Rebuild(false);
}

// The menu deletes the editor with its row.
void StringPromptMenuItem::Rebuild(bool is_confirmed) {
  prompt_ = is_confirmed
                ? new StringPromptFrame(value_, length_limit_, view_->GetTextPromptView())
                : nullptr;
  frame_ = PromptItemRow(label_, view_, prompt_, value_);
}

bool StringPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                                      MenuItemAction* action) {
  bool commit;
  if (!EndsEdit(is_selected, is_confirmed, event, &commit)) return false;
  if (commit) value_ = *result_ = prompt_->GetText();
  *action = kMenuActionUnconfirm;
  return true;
}

void StringPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed,
                                                MenuItemAction*) {
  if (is_selected) Rebuild(is_confirmed);
}

// ---------------------------------------------------------------------------
// Numbers

IntegerPromptMenuItem::IntegerPromptMenuItem(const std::string& label, int value, int min_value,
                                             int max_value, int* result, const MenuView* view)
    : GuiMenuItem(label),
      value_(value),
      min_value_(min_value),
      max_value_(max_value),
      result_(result),
      prompt_(nullptr),
      view_(view) {
  *result_ = value;
  Rebuild(false);
}

void IntegerPromptMenuItem::Rebuild(bool is_confirmed) {
  prompt_ = is_confirmed ? new IntegerPromptFrame(value_, min_value_, max_value_,
                                                  view_->GetTextPromptView())
                         : nullptr;
  frame_ = PromptItemRow(label_, view_, prompt_, Format("%d", value_));
}

bool IntegerPromptMenuItem::OnKeyEvent(bool is_selected, bool is_confirmed,
                                       const KeyEvent& event, MenuItemAction* action) {
  bool commit;
  if (!EndsEdit(is_selected, is_confirmed, event, &commit)) return false;
  if (commit) value_ = *result_ = prompt_->Get();
  *action = kMenuActionUnconfirm;
  return true;
}

void IntegerPromptMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed,
                                                 MenuItemAction*) {
  if (is_selected) Rebuild(is_confirmed);
}

// ---------------------------------------------------------------------------
// Options

StringSelectMenuItem::StringSelectMenuItem(const std::string& label,
                                           const std::vector<std::string>& options, int selection,
                                           int* result, const MenuView* view)
    : GuiMenuItem(label), options_(options), value_frame_(nullptr), selection_(selection),
      result_(result) {
  WX_ASSERT(kWidgetsUnit, !options_.empty());
  WX_ASSERT(kWidgetsUnit, selection >= 0 && selection < static_cast<int>(options_.size()));
  *result_ = selection;
  value_frame_ = new TextFrame(options_[selection_], ValueStyle(view));
  frame_ = ItemRow(label, view, value_frame_);
}

// The frame is never replaced: the value cell only changes its text.
void StringSelectMenuItem::OnConfirmationChange(bool is_selected, bool is_confirmed,
                                                MenuItemAction* action) {
  if (!is_selected || !is_confirmed) return;
  selection_ = static_cast<int>((static_cast<size_t>(selection_) + 1) % options_.size());
  *result_ = selection_;
  value_frame_->SetText(options_[selection_]);
  *action = kMenuActionUnconfirm;
}
