/*
 * Tests the menu items that show a value beside their label: a key prompt, a string prompt, an
 * integer prompt and a string select. Each item writes its starting value through its result
 * pointer when it is constructed. ValueText reads what the item's row shows in its value cell.
 * Confirm places an item second in a menu from the MenuTest fixture, then selects and confirms it;
 * keys tapped after that go to the item's editor, and in the cases shown a commit or a cancel ends
 * the confirmation. The select item instead steps its option on confirm, and an item that is not
 * selected ignores both confirmation changes and keys.
 */
#include "Wexel/widgets/MenuItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/MenuFixture.h"
#include "Wexel/widgets/PromptWidgets.h"

namespace {

class MenuItemsTest : public MenuTest {
 protected:
  // The text an item shows beside its label; empty while it is an editor.
  static std::string ValueText(const GuiMenuItem* item) {
    auto* row = dynamic_cast<RowFrame*>(item->GetFrame());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_NE(row, nullptr);
    // The value is cell (1, 0) of the row's table; while the item edits, that cell is not a
    // TextFrame and the helper returns an empty string.
    auto* text = dynamic_cast<TextFrame*>(row->GetTable()->GetCellFrame(1, 0));
    return text != nullptr ? text->GetText() : "";
  }
  // The item as the second of a menu, selected and confirmed.
  void Confirm(GuiMenuItem* item) {
    // A leaf goes first so the item sits at index 1 and the selection has to be moved onto it.
    AddMenu({new LeafItem("first"), item});
    menu_->SetSelection(1);
    // Enter confirms the selected item; later steps rely on its editor being open.
    Tap(kKeyEnter);
    ASSERT_TRUE(menu_->IsConfirmed());
  }
};

TEST_F(MenuItemsTest, KeyItemTakesTheNextKeyPressed) {
  InputKey result;
  // Starts at 'j', with kGuiKeyCancel as the cancel key and kKeyBackspace as the clear key, which
  // the next test drives.
  auto* item = new KeyPromptMenuItem("Jump", InputKey('j'), kGuiKeyCancel, kKeyBackspace, &result,
                                     gDefaultMenuView);
  // The constructor stores the starting key before any menu exists.
  EXPECT_EQ(result, InputKey('j'));
  // The letter 'j' is shown as J.
  EXPECT_EQ(ValueText(item), "J");
  Confirm(item);
  EXPECT_EQ(ValueText(item), "");  // an empty prompt waits for the key
  // Releases and repeats are not taken.
  MenuItemAction action = kMenuActionNone;
  // Called directly on the confirmed item: a release is not claimed and leaves the action
  // untouched.
  EXPECT_FALSE(item->OnKeyEvent(true, true, KeyEvent{{kKeyEnter}, KeyEvent::Release, 0}, &action));
  EXPECT_FALSE(item->OnKeyEvent(true, true, KeyEvent{{InputKey('q')}, KeyEvent::RepeatPress, 0},
                                &action));
  EXPECT_EQ(action, kMenuActionNone);
  // A fresh press of an ordinary key becomes the new value and ends the confirmation at once.
  Tap(InputKey('a'));
  EXPECT_FALSE(menu_->IsConfirmed());
  EXPECT_EQ(result, InputKey('a'));
  EXPECT_EQ(ValueText(item), "A");
}

TEST_F(MenuItemsTest, KeyItemCancelAndClearKeys) {
  InputKey result;
  auto* item = new KeyPromptMenuItem("Jump", InputKey('j'), kGuiKeyCancel, kKeyBackspace, &result,
                                     gDefaultMenuView);
  Confirm(item);
  Tap(kKeyEscape);  // drives the cancel key
  EXPECT_FALSE(menu_->IsConfirmed());
  // Cancelling keeps the key held before the prompt opened.
  EXPECT_EQ(result, InputKey('j'));
  // Enter confirms again; backspace, the clear key, then stores kNoKey, shown as None, and also
  // ends the confirmation.
  Tap(kKeyEnter);
  Tap(kKeyBackspace);
  EXPECT_FALSE(menu_->IsConfirmed());
  EXPECT_EQ(result, kNoKey);
  EXPECT_EQ(ValueText(item), "None");
}

TEST_F(MenuItemsTest, StringItemEditsInAPromptAtItsEnd) {
  std::string result;
  // The third argument, 20, is the text limit.
  auto* item = new StringPromptMenuItem("Name", "abc", 20, &result, gDefaultMenuView);
  EXPECT_EQ(result, "abc");
  Confirm(item);
  ASSERT_NE(item->GetPrompt(), nullptr);
  EXPECT_EQ(item->GetPrompt()->GetText(), "abc");
  // The cursor opens after the third character, so typed characters append.
  EXPECT_EQ(item->GetPrompt()->GetCursorPos(), 3);
  Tap(InputKey('d'));
  Tap(kKeyEscape);  // dropped
  EXPECT_FALSE(menu_->IsConfirmed());
  EXPECT_EQ(result, "abc");
  EXPECT_EQ(ValueText(item), "abc");
  // Cancelling removes the prompt, and the row shows the old text again.
  EXPECT_EQ(item->GetPrompt(), nullptr);
  Tap(kKeyEnter);
  Tap(InputKey('d'));
  // The keypad's enter commits as the main enter does, storing the edited text.
  Tap(kKeyPadEnter);
  EXPECT_EQ(result, "abcd");
  EXPECT_EQ(ValueText(item), "abcd");
}

TEST_F(MenuItemsTest, IntegerItemCommitsThePromptsValue) {
  int result = -1;
  // Starts at 5 within the range 0..100.
  auto* item = new IntegerPromptMenuItem("Level", 5, 0, 100, &result, gDefaultMenuView);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(ValueText(item), "5");
  Confirm(item);
  // The prompt opens holding 5; backspace removes it so that 4 and 2 make 42.
  Tap(kKeyBackspace);
  Tap(InputKey('4'));
  Tap(InputKey('2'));
  Tap(kKeyEnter);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ValueText(item), "42");
  // Confirmed again with 42 in the prompt, two backspaces empty it before the commit.
  Tap(kKeyEnter);
  Tap(kKeyBackspace);
  Tap(kKeyBackspace);
  Tap(kKeyEnter);
  EXPECT_EQ(result, 0);  // an empty text
}

// Confirming steps the option and ends the confirmation at once.
TEST_F(MenuItemsTest, SelectItemStepsToTheNextOptionWrapping) {
  int result = -1;
  auto* item = new StringSelectMenuItem("Detail", {"Low", "High"}, 1, &result, gDefaultMenuView);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ValueText(item), "High");
  // Kept to check that stepping reuses the same frame.
  WexelFrame* frame = item->GetFrame();
  AddMenu({new LeafItem("first"), item});
  menu_->SetSelection(1);
  Tap(kKeyEnter);
  EXPECT_FALSE(menu_->IsConfirmed());
  // From option 1 of two, one step wraps around to option 0.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ValueText(item), "Low");
  EXPECT_EQ(item->GetFrame(), frame);  // never replaced
  Tap(kKeyEnter);
  // The next step from 0 goes back to 1.
  EXPECT_EQ(result, 1);
}

TEST_F(MenuItemsTest, ItemsThatAreNotSelectedIgnoreEverything) {
  InputKey key_result;
  std::string text_result;
  int number_result = 0, option_result = 0;
  // One item of each kind, never put in a menu, so the test frees each frame and item itself.
  std::vector<GuiMenuItem*> items = {
      new KeyPromptMenuItem("k", InputKey('j'), kGuiKeyCancel, kKeyBackspace, &key_result,
                            gDefaultMenuView),
      new StringPromptMenuItem("s", "abc", 20, &text_result, gDefaultMenuView),
      new IntegerPromptMenuItem("i", 5, 0, 9, &number_result, gDefaultMenuView),
      new StringSelectMenuItem("o", {"a", "b"}, 0, &option_result, gDefaultMenuView),
  };
  for (GuiMenuItem* item : items) {
    WexelFrame* frame = item->GetFrame();
    MenuItemAction action = kMenuActionNone;
    // With false as the first argument throughout, neither a confirmation change nor an Enter
    // press may set an action or replace the frame.
    item->OnConfirmationChange(false, true, &action);
    EXPECT_FALSE(item->OnKeyEvent(false, true, KeyEvent{{kKeyEnter}, KeyEvent::Press, 0}, &action));
    EXPECT_EQ(action, kMenuActionNone);
    EXPECT_EQ(item->GetFrame(), frame);
    delete frame;
    delete item;
  }
  // Had the select item taken the Enter, it would have stepped to 1.
  EXPECT_EQ(option_result, 0);
}

using MenuItemsDeathTest = MenuItemsTest;

TEST_F(MenuItemsDeathTest, SelectItemNeedsAnOptionToShow) {
  int result;
  // An empty option list, and a starting selection past the last option, each stop the program
  // with the quoted check in its message.
  EXPECT_DEATH(StringSelectMenuItem("x", {}, 0, &result, gDefaultMenuView), "options_.empty");
  EXPECT_DEATH(StringSelectMenuItem("x", {"a"}, 1, &result, gDefaultMenuView), "selection >= 0");
}

}  // namespace
