// The second page: a string prompt, an integer prompt with a range, a menu
// of 30 items of the four kinds in a scrolling frame, and buttons (F2 to
// F5) that open each kind of modal dialog and show its answer.
#include <cctype>
#include <string>
#include <vector>

#include "GalleryPage.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/Dialogs.h"
#include "Wexel/widgets/MenuFrame.h"
#include "Wexel/widgets/PromptWidgets.h"
#include "Wexel/widgets/ScrollingFrame.h"

namespace {

// Limits of the integer prompt, also shown in its section title as "-50 to 500".
constexpr int kIntegerMin = -50, kIntegerMax = 500;
constexpr int kNumItems = 30;
constexpr float kAnswerWidth = 0.36f;  // of the window width

// One label per menu item, in item order; labels also form the report keys "item.<label>", so each
// must differ.
const char* const kLabels[kNumItems] = {
    "Alpha",  "Bravo", "Charlie", "Delta",  "Echo",    "Foxtrot", "Golf",    "Hotel",
    "India",  "Juliett", "Kilo",  "Lima",   "Mike",    "November", "Oscar",  "Papa",
    "Quebec", "Romeo", "Sierra",  "Tango",  "Uniform", "Victor",  "Whiskey", "Xray",
    "Yankee", "Zulu",  "Amber",   "Cobalt", "Saffron", "Teal"};

// The options of the select items; their result number indexes this vector in ItemValue.
const std::vector<std::string> kDetail = {"Low", "Medium", "High"};

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127; "Bravo" becomes "bravo".
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The kinds of dialog, each opened by a button with its own key.
enum DialogKind { kMessage, kYesNo, kText, kNumber, kNumDialogKinds };

struct DialogOpener {
  const char* name;  // in the report
  const char* caption;
  InputKey key;
};

// Indexed by DialogKind, so the order here must follow the enum.
const DialogOpener kDialogButtons[kNumDialogKinds] = {
    {"message", "Message [F2]", kKeyF2},
    {"yesno", "Yes or no [F3]", kKeyF3},
    {"text", "Your name [F4]", kKeyF4},
    {"number", "A number [F5]", kKeyF5},
};

// Builds prompts, dialog buttons and a 30-item menu, runs the modal dialogs after each frame and
// reports the widgets' state and the last dialog's answer.
class WidgetsTwoPage : public StyledGalleryPage {
 public:
  WexelFrame* Build(Font* font) override;
  void Report(GalleryReport* report) override;
  void AfterFrame() override;

 private:
  // Where an item writes its result; one of the four is used.
  struct ItemResult {
    InputKey key;
    std::string text;
    int number = 0;
  };

  WexelFrame* BuildPrompts();
  WexelFrame* BuildDialogButtons();
  WexelFrame* BuildMenu();
  // Label(3) gives "Delta: ".
  static std::string Label(int i) { return std::string(kLabels[i]) + ": "; }
  void RunDialog(int kind);
  std::string ItemValue(int i) const;
  std::string FocusName() const;

  StringPromptWidget* string_prompt_ = nullptr;
  IntegerPromptWidget* integer_prompt_ = nullptr;
  ButtonWidget* dialog_buttons_[kNumDialogKinds] = {};
  TextFrame* answer_ = nullptr;
  ScrollingFrame* scrolling_ = nullptr;
  FocusFrame* menu_focus_ = nullptr;
  MenuFrame* menu_ = nullptr;
  // Menu items are given pointers into this array, so the page must outlive the menu.
  ItemResult results_[kNumItems];
  // A dialog's name only while RunDialog waits in it, so reports made during the modal loop show
  // the open dialog.
  const char* open_dialog_ = "none";
  int dialogs_ = 0;
  // -1 until the first dialog ends; afterwards an index into the names in RunDialog.
  int dialog_result_ = -1;
  std::string dialog_value_;
};

WexelFrame* WidgetsTwoPage::BuildPrompts() {
  // Starts at "Hello" and takes up to 24 characters, as the section title says.
  string_prompt_ = new StringPromptWidget("Hello", 24, 0.3f, gDefaultTextPromptView,
                                          gDefaultInputBoxView);
  // Starts at 42, kept within kIntegerMin..kIntegerMax.
  integer_prompt_ = new IntegerPromptWidget(42, kIntegerMin, kIntegerMax, 0.12f,
                                            gDefaultTextPromptView, gDefaultInputBoxView);
  return Column({Section("A string prompt, up to 24 characters", string_prompt_),
                 Section("An integer prompt, " + std::to_string(kIntegerMin) + " to " +
                             std::to_string(kIntegerMax),
                         integer_prompt_)},
                0.02f);
}

WexelFrame* WidgetsTwoPage::BuildDialogButtons() {
  for (int kind = 0; kind < kNumDialogKinds; ++kind)
    dialog_buttons_[kind] = Button(kDialogButtons[kind].caption, kDialogButtons[kind].key);
  answer_ = Text("No dialog answered yet");
  // An answer may be as long as a prompt takes: it gets room of its own,
  // about as wide as the buttons above, and is cut at its end, so that the
  // half it lies in keeps its width and the menu beside it its place.
  return Section("Modal dialogs",
                 Column({Row({dialog_buttons_[kMessage], dialog_buttons_[kYesNo]}),
                         Row({dialog_buttons_[kText], dialog_buttons_[kNumber]}),
                         new ExactWidthFrame(answer_, kAnswerWidth)},
                        0.008f));
}

WexelFrame* WidgetsTwoPage::BuildMenu() {
  menu_ = new MenuFrame(1, true, gDefaultMenuView,
                        new MenuFrame::BasicItemBorderFactory(2, 0, kItemSizeExact,
                                                              kItemSizeNatural));
  for (int i = 0; i < kNumItems; ++i) {
    ItemResult* r = &results_[i];
    GuiMenuItem* item;
    // Kinds cycle by i % 4: key, text, number, option; item 5 is a text prompt "Foxtrot: "
    // starting as "foxtrot".
    switch (i % 4) {
      case 0:
        // The default key wraps over the alphabet: item 0 gets 'a', item 24 'y', item 28 'c'.
        item = new KeyPromptMenuItem(Label(i), InputKey('a' + i % 26), kGuiKeyCancel,
                                     kKeyBackspace, &r->key, gDefaultMenuView);
        break;
      case 1:
        item = new StringPromptMenuItem(Label(i), Lower(kLabels[i]), 16, &r->text,
                                        gDefaultMenuView);
        break;
      case 2:
        // Starts at ten times the index, within 0..999: item 26 starts at 260.
        item = new IntegerPromptMenuItem(Label(i), i * 10, 0, 999, &r->number, gDefaultMenuView);
        break;
      default:
        // Every option item starts at index 0, "Low".
        item = new StringSelectMenuItem(Label(i), kDetail, 0, &r->number, gDefaultMenuView);
        break;
    }
    menu_->AddItem(item, i);
  }
  menu_focus_ = new FocusFrame(menu_);
  // The menu's focus frame sits inside the scrolling frame, so the menu scrolls as one piece.
  scrolling_ = new ScrollingFrame(menu_focus_, gDefaultSliderView);

  return FillingSection("A menu of 30 items: keys, texts, numbers and options", scrolling_,
                        Text("Enter edits; Enter keeps, Escape drops. F1: next page",
                             Color(0.3f, 0.3f, 0.3f, 1)));
}

WexelFrame* WidgetsTwoPage::Build(Font* font) {
  font_ = font;
  WexelFrame* left = Column({BuildPrompts(), BuildDialogButtons()}, 0.05f);
  return PageWindow("Prompts, menus, dialogs", left, 0.5f, BuildMenu());
}

// ---------------------------------------------------------------------------
// Dialogs, run from the application's frame code

void WidgetsTwoPage::AfterFrame() {
  // Called from the main loop after the frame's Think; several buttons pressed in one frame open
  // their dialogs one after another, in enum order.
  for (int kind = 0; kind < kNumDialogKinds; ++kind)
    if (dialog_buttons_[kind]->GetButton()->WasFullPress()) RunDialog(kind);
}

void WidgetsTwoPage::RunDialog(int kind) {
  DialogView* v = gDefaultDialogView;
  // Set before the dialog runs, since the dialog runs frames of its own and the reports made then
  // read it.
  open_dialog_ = kDialogButtons[kind].name;
  // Cleared so that message and yes/no answers show no value.
  dialog_value_.clear();
  switch (kind) {
    case kMessage:
      dialog_result_ = ShowOkayDialog("A message", "Modal dialogs run the frame loop "
                                      "themselves until one of their buttons is pressed.", v);
      break;
    case kYesNo:
      dialog_result_ = ShowYesNoDialog("A question", "Do you like menus?", v);
      break;
    case kText:
      dialog_result_ = ShowStringPromptOkayCancelDialog(
          "A text", "What is your name?", "Name", "Wexel", 20, &dialog_value_, v);
      break;
    default: {
      int number = 0;
      dialog_result_ = ShowIntegerPromptOkayCancelDialog("A number", "How many, from 0 to 100?",
                                                         "Count", 7, 0, 100, &number, v);
      // The number is shown whether the dialog ended in Okay or Cancel.
      dialog_value_ = std::to_string(number);
      break;
    }
  }
  // Indexed by dialog_result_, which must be 0 to 3 here: 2 shows "Okay".
  static const char* const kResultNames[] = {"Yes", "No", "Okay", "Cancel"};
  // Gives e.g. "Your name [F4]: Okay, "Wexel"", with the quoted part only when there is a value.
  answer_->SetText(std::string(kDialogButtons[kind].caption) + ": " +
                   kResultNames[dialog_result_] +
                   (dialog_value_.empty() ? "" : ", \"" + dialog_value_ + "\""));
  // Back to "none" once the dialog has ended and its answer is shown.
  open_dialog_ = "none";
  ++dialogs_;
}

// ---------------------------------------------------------------------------
// Following the widgets

std::string WidgetsTwoPage::ItemValue(int i) const {
  // Reads the result field that BuildMenu gave item i, by the same i % 4.
  switch (i % 4) {
    case 0: return results_[i].key.GetName();
    case 1: return results_[i].text;
    case 2: return std::to_string(results_[i].number);
    // An option item's number is an index into kDetail.
    default: return kDetail[results_[i].number];
  }
}

std::string WidgetsTwoPage::FocusName() const {
  const FocusFrame* focus = window()->GetFocusFrame();
  if (focus == string_prompt_) return "string";
  if (focus == integer_prompt_) return "integer";
  if (focus == menu_focus_) return "menu";
  for (int kind = 0; kind < kNumDialogKinds; ++kind)
    if (focus == dialog_buttons_[kind]) return kDialogButtons[kind].name;
  // "other" tells focus on an unnamed frame apart from no focus at all.
  return focus == nullptr ? "none" : "other";
}

void WidgetsTwoPage::Report(GalleryReport* report) {
  report->SetRect("string.rect", string_prompt_);
  report->Set("string.text", string_prompt_->GetPrompt()->GetText());
  report->SetRect("integer.rect", integer_prompt_);
  report->Set("integer.text", integer_prompt_->GetPrompt()->GetText());
  report->Set("integer.value", integer_prompt_->GetPrompt()->Get());

  const DummyMenuFrame* grid = menu_->GetGrid();
  report->SetRect("menu.grid", grid);
  // The size of one menu cell, as "width height".
  report->Set("menu.cell", std::to_string(grid->GetItemWidth()) + " " +
                               std::to_string(grid->GetItemHeight()));
  const UnfocusableScrollingFrame* inner = scrolling_->GetInner();
  report->Set("menu.view", ViewRectOf(inner));
  report->Set("menu.selection", menu_->GetSelection());
  report->Set("menu.confirmed", menu_->IsConfirmed() ? 1 : 0);
  // One entry per item, keyed by label, e.g. "item.Alpha".
  for (int i = 0; i < kNumItems; ++i) report->Set(std::string("item.") + kLabels[i], ItemValue(i));

  for (int kind = 0; kind < kNumDialogKinds; ++kind)
    report->SetRect(std::string(kDialogButtons[kind].name) + ".rect", dialog_buttons_[kind]);
  // Stays "none" in reports made outside a running dialog.
  report->Set("dialog.open", open_dialog_);
  report->Set("dialog.count", dialogs_);
  report->Set("dialog.result", dialog_result_);
  report->Set("dialog.value", dialog_value_);
  report->SetRect("answer.rect", answer_);
  report->Set("focus", FocusName());
  // The base class's report of the page halves closes each frame's lines.
  ReportHalves(report);
}

}  // namespace

std::unique_ptr<GalleryPage> MakeWidgetsTwoPage() { return std::make_unique<WidgetsTwoPage>(); }
