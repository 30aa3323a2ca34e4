#include "Wexel/widgets/Dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/PromptWidgets.h"
#include "Wexel/widgets/TextWidgetFixture.h"
#include "Wexel/widgets/WidgetKeys.h"

namespace {

// Every frame of a tree that is a T, in tree order.
template <typename T>
void FindAll(WexelFrame* frame, std::vector<T*>* found) {
  if (auto* t = dynamic_cast<T*>(frame)) found->push_back(t);
  if (auto* single = dynamic_cast<SingleParentFrame*>(frame)) {
    if (single->GetChild() != nullptr) FindAll(single->GetChild(), found);
  } else if (auto* multi = dynamic_cast<MultiParentFrame*>(frame)) {
    for (auto it = multi->ChildrenBegin(); it != multi->ChildrenEnd(); ++it) FindAll(*it, found);
  }
}

std::vector<std::string> TextsOf(WexelFrame* root) {
  std::vector<TextFrame*> frames;
  FindAll(root, &frames);
  std::vector<std::string> texts;
  for (TextFrame* f : frames) texts.push_back(f->GetText());
  return texts;
}

// Runs one scripted step at the start of every window frame, so a test can
// answer a dialog that runs the frame loop itself. A dialog still open long
// after the script ran out ends the test program rather than hang it.
class ScriptFrame : public WexelFrame {
 public:
  explicit ScriptFrame(ManualClock* clock) : clock_(clock) {}
  void Render() const override {}
  void Think(int) override {
    clock_->now += 16;
    if (steps.empty()) {
      if (++idle_frames_ > 2000) {
        fprintf(stderr, "the dialog outlived its script\n");
        abort();
      }
      return;
    }
    std::function<void()> step = steps.front();
    steps.pop_front();
    step();
  }
  // The window's root, whose children are the top-level frames.
  WexelFrame* Root() const { return GetParent(); }

  std::deque<std::function<void()>> steps;

 private:
  ManualClock* clock_;
  int idle_frames_ = 0;
};

class DialogsTest : public TextWidgetTest {
 protected:
  void SetUp() override {
    TextWidgetTest::SetUp();
    script_ = Add(new ScriptFrame(&clock_));
    before_ = Add(new FocusFrame(new LayoutLeaf(10, 10)));
    Frame();
    ASSERT_EQ(window()->GetFocusFrame(), before_);
  }
  // A press and a release, a frame apart, after a frame for the layout.
  void Press(InputKey key) {
    script_->steps.push_back([] {});
    script_->steps.push_back([this, key] { Key(key, true); });
    script_->steps.push_back([this, key] { Key(key, false); });
  }
  void TypeLater(const std::string& text) {
    for (char c : text) Press(InputKey(c));
  }
  void Later(std::function<void()> step) { script_->steps.push_back(std::move(step)); }
  // Whether any dialog button is in the window.
  bool HasDialog() const {
    std::vector<ButtonWidget*> buttons;
    FindAll(script_->Root(), &buttons);
    return !buttons.empty();
  }

  ScriptFrame* script_ = nullptr;
  FocusFrame* before_ = nullptr;
};

TEST_F(DialogsTest, MakeDialogListsButtonsInResultOrderWithOneKeyEach) {
  std::vector<ButtonWidget*> buttons = {nullptr};
  std::vector<int> results = {7, 7};
  for (int round = 0; round < 2; ++round) {
    WexelFrame* dialog = MakeDialog("Title", "Message", "", nullptr, true, true, true, true,
                                    gDefaultDialogView, &buttons, &results);
    EXPECT_EQ(results, (std::vector<int>{kDialogYes, kDialogNo, kDialogOkay, kDialogCancel}));
    ASSERT_EQ(buttons.size(), 4u);
    std::vector<std::string> captions;
    for (ButtonWidget* b : buttons) captions.push_back(TextsOf(b).at(0));
    EXPECT_EQ(captions, (std::vector<std::string>{"Yes", "No", "Okay", "Cancel"}));
    delete dialog;
  }
  for (List<InputKey>* keys : {&gDialogYesKeys, &gDialogNoKeys, &gDialogOkayKeys, &gDialogCancelKeys})
    EXPECT_EQ(keys->size(), 1);
  EXPECT_EQ(gDialogYesKeys[gDialogYesKeys.first()], InputKey('y'));
  EXPECT_EQ(gDialogCancelKeys[gDialogCancelKeys.first()], kGuiKeyCancel);
}

TEST_F(DialogsTest, HotKeysAnswerEachKindOfDialog) {
  using Show = std::function<int()>;
  DialogView* v = gDefaultDialogView;
  const struct {
    const char* name;
    Show show;
    InputKey key;
    int result;
  } cases[] = {
      {"okay by confirm", [v] { return ShowOkayDialog("T", "M", v); }, kKeyEnter, kDialogOkay},
      {"yes by y", [v] { return ShowYesNoDialog("T", "M", v); }, InputKey('y'), kDialogYes},
      {"no by n", [v] { return ShowYesNoDialog("T", "M", v); }, InputKey('n'), kDialogNo},
      {"cancel by escape", [v] { return ShowOkayCancelDialog("T", "M", v); }, kKeyEscape,
       kDialogCancel},
      {"cancel of three", [v] { return ShowYesNoCancelDialog("T", "M", v); }, kKeyEscape,
       kDialogCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Press(c.key);
    EXPECT_EQ(c.show(), c.result);
    // The dialog is gone and the focus is back where it was.
    EXPECT_FALSE(HasDialog());
    EXPECT_EQ(window()->GetFocusFrame(), before_);
  }
}

TEST_F(DialogsTest, ClickedButtonEndsTheWait) {
  std::vector<ButtonWidget*> buttons;
  std::vector<int> results;
  const ListId id = window()->AddFrame(
      MakeDialog("T", "M", "", nullptr, true, true, false, false, gDefaultDialogView, &buttons,
                 &results),
      0.5f, 0.5f, 0.5f, 0.5f, 0);
  Frame();
  ButtonWidget* no = buttons[1];
  MoveMouse(no->GetX() + no->GetWidth() / 2, no->GetY() + no->GetHeight() / 2);
  Press(kMouseLButton);
  EXPECT_EQ(WaitForDialogButton(buttons, results), kDialogNo);
  window()->RemoveFrame(id);
}

TEST_F(DialogsTest, PromptDialogsReportWhatWasTypedWhicheverButtonEndsThem) {
  TypeLater("42");
  Press(kKeyEscape);
  int number = -1;
  EXPECT_EQ(ShowIntegerPromptOkayCancelDialog("T", "M", "Count", 7, 0, 100, &number,
                                              gDefaultDialogView),
            kDialogCancel);
  EXPECT_EQ(number, 42);

  std::vector<std::string> texts;
  TypeLater("abc");
  Later([&] { texts = TextsOf(script_->Root()); });
  Press(kKeyEnter);
  std::string text;
  EXPECT_EQ(ShowStringPromptOkayCancelDialog("T", "M", "Name", "old", 20, &text,
                                             gDefaultDialogView),
            kDialogOkay);
  EXPECT_EQ(text, "abc");
  // The label with a space, left of the prompt holding the text.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Name "), texts.end());
  EXPECT_EQ(window()->GetFocusFrame(), before_);

  TypeLater("5");
  Press(kKeyEnter);
  // Below a positive minimum, and returned as typed.
  EXPECT_EQ(ShowIntegerPromptOkayDialog("T", "M", "Count", 50, 10, 99, gDefaultDialogView), 5);
  Press(kKeyEnter);
  EXPECT_EQ(ShowStringPromptOkayDialog("T", "M", "Name", "kept", 20, gDefaultDialogView), "kept");
}

TEST_F(DialogsTest, ClosedWindowAnswersCancel) {
  window()->Destroy();
  EXPECT_EQ(ShowYesNoDialog("T", "M", gDefaultDialogView), kDialogCancel);
  int number = 3;
  EXPECT_EQ(ShowIntegerPromptOkayCancelDialog("T", "M", "N", 8, 0, 9, &number,
                                              gDefaultDialogView),
            kDialogCancel);
  EXPECT_EQ(number, 8);
  EXPECT_FALSE(HasDialog());
  EXPECT_EQ(window()->GetFocusFrame(), before_);
}

// A frame that opens a dialog from its key handler, inside the window's
// own frame.
class DialogOnKey : public FocusFrame {
 public:
  DialogOnKey() : FocusFrame(new LayoutLeaf(10, 10)) {}
  bool OnKeyEvent(const KeyEvent& event, bool) override {
    if (event.type != KeyEvent::Press || !HasKey(event, kKeyF2)) return false;
    result = ShowOkayCancelDialog("T", "M", gDefaultDialogView);
    return true;
  }
  int result = -1;
};

// The window closed while a dialog runs inside a window frame, from a
// frame's Think or from a key handler: the dialog answers Cancel and the
// frame around it ends without touching the window that is gone.
TEST_F(DialogsTest, WindowClosedUnderADialogOpenedInsideAFrame) {
  for (bool from_key : {false, true}) {
    SCOPED_TRACE(from_key ? "from a key handler" : "from a frame's Think");
    UseWindow(1000, 700);
    int result = -1;
    if (from_key) {
      auto* opener = Add(new DialogOnKey);
      opener->RequestFocus();
      Frame();
      Key(kKeyF2, true);
      Later([] {});
      Later([] { window()->Destroy(); });
      Frame();
      result = opener->result;
    } else {
      Later([&] { result = ShowOkayCancelDialog("T", "M", gDefaultDialogView); });
      Later([] {});
      Later([] { window()->Destroy(); });
      Frame();
    }
    EXPECT_EQ(result, kDialogCancel);
    EXPECT_FALSE(window()->IsCreated());
    EXPECT_FALSE(HasDialog());
    EXPECT_EQ(window()->Think(16), 0);
  }
}

using DialogsDeathTest = DialogsTest;

TEST_F(DialogsDeathTest, DialogWithoutButtonsIsAnAssertion) {
  std::vector<ButtonWidget*> buttons;
  std::vector<int> results;
  EXPECT_DEATH(MakeDialog("T", "M", "", nullptr, false, false, false, false, gDefaultDialogView,
                          &buttons, &results),
               "has_yes \\|\\| has_no \\|\\| has_okay \\|\\| has_cancel");
}

}  // namespace
