/*
 * Builds and runs modal dialogs out of table frames. MakeDialog stacks the message, an optional
 * label-and-prompt row and a row of buttons in a one-column table. It pads that table and wraps it
 * in a scrolling frame, a titled window frame and a size frame, reporting the buttons and their
 * results in paired vectors. RunDialog pushes a focus layer, adds the frame and waits for a full
 * press or a closed window. It then reads any prompt, removes the frame and pops the focus, in
 * that order. The Show functions only choose the buttons and the prompt widget.
 */
#include "Wexel/widgets/Dialogs.h"

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/text/FancyTextFrame.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Boxes.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/PromptWidgets.h"
#include "Wexel/widgets/ScrollingFrame.h"
#include "Wexel/widgets/WidgetKeys.h"

// The lists are global, so keys any code adds to them reach every button made afterwards.
// InitDialogHotKeys only seeds them.
List<InputKey> gDialogYesKeys;
List<InputKey> gDialogNoKeys;
List<InputKey> gDialogOkayKeys;
List<InputKey> gDialogCancelKeys;

namespace {

// Without this guard, each call would append another copy of the default key to every list.
bool gDialogHotKeysInitialized = false;

// One button kind. It ties a result and caption to the key list whose keys the button receives.
struct DialogButtonKind {
  int result;
  const char* caption;
  List<InputKey>* keys;
  InputKey first_key;  // what InitDialogHotKeys puts in the list
};

// The order must match the has_yes, has_no, has_okay, has_cancel order of wanted[] in MakeDialog,
// because entries are picked by that index.
const DialogButtonKind kDialogButtonKinds[] = {
    {kDialogYes, "Yes", &gDialogYesKeys, InputKey(121)},
    {kDialogNo, "No", &gDialogNoKeys, InputKey(110)},
    {kDialogOkay, "Okay", &gDialogOkayKeys, kGuiKeyConfirm},
    {kDialogCancel, "Cancel", &gDialogCancelKeys, kGuiKeyCancel},
};

constexpr CellSizeRule kShare{kCellShare, 0};

// The cell of a one-column table, at a justification of its own.
void SetSectionCell(ColFrame* column, int row, WexelFrame* frame, float horz_justify) {
  // Column 0 is the only column, and the frame is centred vertically (0.5) in its row.
  column->GetTable()->SetCell(0, row, frame, kShare, kShare, horz_justify, 0.5f);
}

}  // namespace

void InitDialogHotKeys() {
  if (gDialogHotKeysInitialized) return;
  // Only first_key is appended, so keys an application put in a list before the first call stay,
  // with the default after them.
  for (const DialogButtonKind& kind : kDialogButtonKinds) kind.keys->push_back(kind.first_key);
  gDialogHotKeysInitialized = true;
}

WexelFrame* MakeDialog(const std::string& title, const std::string& message,
                       const std::string& prompt_label, FocusFrame* prompt, bool has_yes,
                       bool has_no, bool has_okay, bool has_cancel, DialogView* v,
                       std::vector<ButtonWidget*>* buttons, std::vector<int>* results) {
  // Without a button nothing could ever end the dialog.
  WX_ASSERT(kWidgetsUnit, has_yes || has_no || has_okay || has_cancel);
  // Called here as well, so a dialog built directly with MakeDialog still has the default keys.
  InitDialogHotKeys();
  // Both vectors start empty so that index i in one always pairs with index i in the other.
  buttons->clear();
  results->clear();

  const bool wanted[] = {has_yes, has_no, has_okay, has_cancel};
  std::vector<LineCell> button_cells;
  // Four kinds, one per kDialogButtonKinds entry. For has_okay and has_cancel only, results
  // becomes {kDialogOkay, kDialogCancel} and the buttons read Okay, Cancel.
  for (int i = 0; i < 4; ++i) {
    if (!wanted[i]) continue;
    const DialogButtonKind& kind = kDialogButtonKinds[i];
    results->push_back(kind.result);
    auto* button = new ButtonWidget(kind.caption, v->GetButtonTextStyle(), v->GetButtonView());
    buttons->push_back(button);
    // The global list is read only here, so keys added later do not reach this button.
    for (const InputKey& key : *kind.keys) button->GetButton()->GetHotKeyTracker().AddHotKey(key);
    button_cells.push_back({button, kShare, kShare});
  }
  auto* button_row = new RowFrame(button_cells, 0.5f, 0.5f);
  // Horizontal padding only, which spaces the buttons apart along the row.
  button_row->GetTable()->SetPadding(v->GetButtonSpacing(), 0);

  // Message first, then the prompt row if any, with the buttons always last. With a prompt there
  // are 3 sections and the buttons sit in row 2; without one there are 2 and they sit in row 1.
  const int sections = prompt != nullptr ? 3 : 2;
  // Every cell starts empty and is filled by the SetSectionCell calls below.
  auto* column = new ColFrame(std::vector<LineCell>(sections, LineCell{nullptr, kShare, kShare}),
                              0.5f, 0.5f);
  SetSectionCell(column,
                 0, new FancyTextFrame(message, true, v->GetTextHorzJustify(), v->GetTextStyle()),
                 v->GetTextHorzJustify());
  if (prompt != nullptr) {
    // The prompt takes the width the label leaves.
    auto* prompt_row =
        new RowFrame({{new TextFrame(prompt_label, v->GetTextStyle()), kShare, kShare},
                      {prompt, {kCellRemainder, 0}, kShare}},
                     0.5f, 0.5f);
    SetSectionCell(column, 1, prompt_row, v->GetTextHorzJustify());
  }
  SetSectionCell(column, sections - 1, button_row, v->GetButtonsHorzJustify());
  // Vertical padding only, which spaces the sections apart.
  column->GetTable()->SetPadding(0, v->GetSectionSpacing());

  float left, top, right, bottom;
  v->GetPadding(&left, &top, &right, &bottom);
  WexelFrame* padded = new ScalingPaddedFrame(column, left, top, right, bottom);
  // A long message scrolls.
  auto* scrolling = new ScrollingFrame(padded, v->GetSliderView());
  auto* window_frame = new WindowFrame(scrolling, title, v->GetWindowView());
  // The outermost frame, sized by the view's rec width and height. This frame is what RunDialog
  // adds to the window.
  return new RecSizeFrame(window_frame, v->GetRecWidth(), v->GetRecHeight());
}

// A closed window runs no more frames, so no button could ever end the
// wait: it ends as if Cancel had been pressed.
int WaitForDialogButton(const std::vector<ButtonWidget*>& buttons,
                        const std::vector<int>& results) {
  // Each pass runs one frame through Think and then polls every button. The lowest index that
  // completed a press in that frame decides the result.
  while (window()->IsCreated()) {
    system()->Think();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->GetButton()->WasFullPress()) return results[i];
  }
  return kDialogCancel;
}

namespace {

// Shows the dialog on a focus layer of its own, centred across the window
// and at the view's height; read_prompt runs before the dialog goes.
template <typename ReadPrompt>
int RunDialog(const std::string& title, const std::string& message,
              const std::string& prompt_label, FocusFrame* prompt, bool has_yes, bool has_no,
              bool has_okay, bool has_cancel, DialogView* v, ReadPrompt read_prompt) {
  WexelWindow* w = window();
  // Pushed before the frame is added, so the dialog's buttons live on the new focus layer.
  w->PushFocus();
  std::vector<ButtonWidget*> buttons;
  std::vector<int> results;
  WexelFrame* frame = MakeDialog(title, message, prompt_label, prompt, has_yes, has_no, has_okay,
                                 has_cancel, v, &buttons, &results);
  const float y = v->GetVertPosition();
  // The id is kept so that exactly this frame can be removed afterwards.
  const ListId id = w->AddFrame(frame, 0.5f, y, 0.5f, y, 0);
  const int result = WaitForDialogButton(buttons, results);
  // Runs while the dialog is still in the window, so the prompt widget it owns can still be read.
  // It also runs when the wait ended because the window closed.
  read_prompt();
  w->RemoveFrame(id);
  w->PopFocus();
  return result;
}

}  // namespace

int ShowButtonDialog(const std::string& title, const std::string& message, bool has_yes,
                     bool has_no, bool has_okay, bool has_cancel, DialogView* v) {
  // No prompt, so the empty label is not shown and there is nothing to read.
  return RunDialog(title, message, "", nullptr, has_yes, has_no, has_okay, has_cancel, v, [] {});
}

int ShowYesNoCancelDialog(const std::string& title, const std::string& message, DialogView* v) {
  return ShowButtonDialog(title, message, true, true, false, true, v);
}

int ShowYesNoDialog(const std::string& title, const std::string& message, DialogView* v) {
  return ShowButtonDialog(title, message, true, true, false, false, v);
}

int ShowOkayCancelDialog(const std::string& title, const std::string& message, DialogView* v) {
  return ShowButtonDialog(title, message, false, false, true, true, v);
}

int ShowOkayDialog(const std::string& title, const std::string& message, DialogView* v) {
  return ShowButtonDialog(title, message, false, false, true, false, v);
}

// The prompt widgets take the width their cell offers.
int ShowIntegerPromptDialog(const std::string& title, const std::string& message,
                            const std::string& prompt_label, int value, int min, int max,
                            int* result, bool has_okay, bool has_cancel, DialogView* v) {
  // After MakeDialog the dialog owns this widget; the lambda below reads it before the frame is
  // removed.
  auto* widget = new IntegerPromptWidget(value, min, max, kUseRequest, v->GetTextPromptView(),
                                         v->GetInputBoxView());
  // A space is appended between the label and the prompt, so "Count" is shown as "Count ".
  return RunDialog(title, message, prompt_label + " ", widget, false, false, has_okay, has_cancel,
                   v, [&] { *result = widget->GetPrompt()->Get(); });
}

int ShowIntegerPromptOkayCancelDialog(const std::string& title, const std::string& message,
                                      const std::string& prompt_label, int value, int min,
                                      int max, int* result, DialogView* v) {
  return ShowIntegerPromptDialog(title, message, prompt_label, value, min, max, result, true,
                                 true, v);
}

int ShowIntegerPromptOkayDialog(const std::string& title, const std::string& message,
                                const std::string& prompt_label, int value, int min, int max,
                                DialogView* v) {
  int result = value;
  // The button result is dropped. result is overwritten with the prompt's value whether Okay was
  // pressed or the window closed.
  ShowIntegerPromptDialog(title, message, prompt_label, value, min, max, &result, true, false, v);
  return result;
}

int ShowStringPromptDialog(const std::string& title, const std::string& message,
                           const std::string& prompt_label, const std::string& text,
                           int length_limit, std::string* result, bool has_okay, bool has_cancel,
                           DialogView* v) {
  auto* widget = new StringPromptWidget(text, length_limit, kUseRequest, v->GetTextPromptView(),
                                        v->GetInputBoxView());
  return RunDialog(title, message, prompt_label + " ", widget, false, false, has_okay, has_cancel,
                   v, [&] { *result = widget->GetPrompt()->GetText(); });
}

int ShowStringPromptOkayCancelDialog(const std::string& title, const std::string& message,
                                     const std::string& prompt_label, const std::string& text,
                                     int length_limit, std::string* result, DialogView* v) {
  return ShowStringPromptDialog(title, message, prompt_label, text, length_limit, result, true,
                                true, v);
}

std::string ShowStringPromptOkayDialog(const std::string& title, const std::string& message,
                                       const std::string& prompt_label, const std::string& text,
                                       int length_limit, DialogView* v) {
  std::string result = text;
  // As with the integer version, the returned text is the prompt's text whichever way the dialog
  // ended.
  ShowStringPromptDialog(title, message, prompt_label, text, length_limit, &result, true, false,
                         v);
  return result;
}
