#include "Wexel/widgets/MenuFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/widgets/MenuFixture.h"
#include "Wexel/widgets/MenuViewRecorder.h"
#include "Wexel/widgets/PromptWidgets.h"

namespace {

// Without a window: the moves read only the grid and the clip rectangle.
std::unique_ptr<MenuFrame> LooseMenu(int per_line, bool vertical, int n,
                                     const MenuView* view = gDefaultMenuView, int leaf = 18) {
  auto menu = std::make_unique<MenuFrame>(
      per_line, vertical, view,
      new MenuFrame::BasicItemBorderFactory(0, 0, kItemSizeNatural, kItemSizeNatural));
  for (int i = 0; i < n; ++i) menu->AddItem(new LeafItem(std::to_string(i), leaf, leaf), i);
  menu->UpdateSize(1000, 1000);
  menu->SetPosition(0, 0, 0, 0, 999, 999);
  return menu;
}

using MenuFrameTest = MenuTest;

TEST_F(MenuFrameTest, OneCellMovesWrapAcrossLinesAndClampAtTheEnds) {
  using Move = bool (MenuFrame::*)(bool);
  const struct {
    int per_line;
    bool vertical;
    int n, from;
    Move move;
    int to;
    bool result;
  } cases[] = {
      {3, true, 7, 3, &MenuFrame::SelectLeft, 2, true},
      {3, true, 7, 3, &MenuFrame::SelectUp, 0, true},
      {3, true, 7, 3, &MenuFrame::SelectDown, 6, true},
      {3, true, 7, 6, &MenuFrame::SelectDown, 6, false},  // index 9, clamped
      {3, true, 7, 5, &MenuFrame::SelectDown, 6, true},   // index 8, clamped
      {3, true, 7, 2, &MenuFrame::SelectRight, 3, true},
      {1, true, 5, 0, &MenuFrame::SelectUp, 0, false},
      {1, true, 5, 3, &MenuFrame::SelectLeft, 2, true},
      {1, true, 5, 4, &MenuFrame::SelectRight, 4, false},
      {2, false, 5, 1, &MenuFrame::SelectRight, 3, true},  // columns of two
      {2, false, 5, 1, &MenuFrame::SelectUp, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.per_line << (c.vertical ? "v" : "h") << c.n << " from "
                                    << c.from);
    auto menu = LooseMenu(c.per_line, c.vertical, c.n);
    menu->SetSelection(c.from);
    EXPECT_EQ((menu.get()->*c.move)(false), c.result);
    EXPECT_EQ(menu->GetSelection(), c.to);
  }
}

TEST_F(MenuFrameTest, PagesReachTheVisibleEdgeThenMoveAVisibleLength) {
  auto menu = LooseMenu(1, true, 30);  // items 20 pixels high
  ASSERT_EQ(menu->GetGrid()->GetItemHeight(), 20);
  menu->SetPosition(0, 0, 0, 0, 999, 99);  // 100 visible pixels
  EXPECT_TRUE(menu->PageDown(false));
  EXPECT_EQ(menu->GetSelection(), 4);  // the item at the bottom edge
  EXPECT_TRUE(menu->PageDown(false));
  EXPECT_EQ(menu->GetSelection(), 8);
  EXPECT_TRUE(menu->PageUp(false));
  EXPECT_EQ(menu->GetSelection(), 4);
  EXPECT_TRUE(menu->PageUp(false));
  EXPECT_EQ(menu->GetSelection(), 0);
  EXPECT_FALSE(menu->PageUp(false));

  // Page keys page along the way the grid grows: a horizontal grid by
  // columns, and the left page key pages up in a vertical grid.
  menu->SetSelection(8);
  EXPECT_TRUE(Send(menu.get(), kGuiKeyPageLeft));
  EXPECT_EQ(menu->GetSelection(), 4);
  auto row = LooseMenu(1, false, 30);
  row->SetPosition(0, 0, 0, 0, 99, 999);
  EXPECT_TRUE(Send(row.get(), kGuiKeyPageDown));
  EXPECT_EQ(row->GetSelection(), 4);
}

TEST_F(MenuFrameTest, EmptyCellsAndEmptyMenusDivideByNothing) {
  auto flat = LooseMenu(1, true, 3, MenuViewRecorder::Make(0), 0);
  ASSERT_EQ(flat->GetGrid()->GetItemHeight(), 0);
  flat->SetSelection(1);
  EXPECT_FALSE(flat->PageDown(false));
  EXPECT_EQ(flat->GetSelection(), 1);
  EXPECT_FALSE(Send(flat.get(), kGuiKeyPrimaryClick));
  auto empty = LooseMenu(1, true, 0);
  EXPECT_FALSE(empty->PageUp(false));
}

TEST_F(MenuFrameTest, HoverSelectsOnlyAfterThePointerMoves) {
  MoveMouse(500, 50);  // over item 2 before the menu sees any event
  AddMenu(Leaves({"a", "b", "c", "d", "e"}), 1, true, kMenuMouseHover);
  EXPECT_EQ(menu_->GetSelection(), 0);
  MouseOverItem(3);
  Frame();
  EXPECT_EQ(menu_->GetSelection(), 3);
  // Leaving the confirmed state forgets the pointer again.
  menu_->SetIsConfirmed(true);
  menu_->SetIsConfirmed(false);
  Frame();
  EXPECT_EQ(menu_->GetSelection(), 3);
  MouseOverItem(1);
  Frame();
  EXPECT_EQ(menu_->GetSelection(), 1);
}

TEST_F(MenuFrameTest, ClicksSelectThenConfirm) {
  AddMenu(Leaves({"a", "b", "c"}));
  MouseOverItem(2);
  Tap(kMouseLButton);
  EXPECT_EQ(menu_->GetSelection(), 2);
  EXPECT_FALSE(menu_->IsConfirmed());
  Key(kMouseLButton, true);
  Frame();
  EXPECT_TRUE(menu_->IsConfirmed());
  EXPECT_EQ(Leaf(2)->confirmations, std::vector<bool>{true});
  Key(kMouseLButton, false);
  Frame();
}

TEST_F(MenuFrameTest, ClickThatBringsTheFocusOnlySelects) {
  AddMenu(Leaves({"a", "b", "c"}));
  auto* other = Add(new FocusFrame(new LayoutLeaf(10, 10)));
  window()->SetFocusFrame(other, false);
  Frame();
  MouseOverItem(0);  // already the selection
  Tap(kMouseLButton);
  EXPECT_EQ(window()->GetFocusFrame(), focus_);
  EXPECT_FALSE(menu_->IsConfirmed());
  Tap(kMouseLButton);
  EXPECT_TRUE(menu_->IsConfirmed());
}

TEST_F(MenuFrameTest, TypedPrefixesFindLabels) {
  AddMenu(Leaves({"Load", "Save", "Sound"}));
  auto type = [&](char c, bool shifted = false) {
    if (shifted) Key(kKeyLeftShift, true);
    Frame();
    const bool handled = Send(menu_, InputKey(c));
    if (shifted) Key(kKeyLeftShift, false);
    Frame();
    return handled;
  };
  auto pause = [&] { for (int ms = 0; ms <= 320; ms += 16) Frame(); };

  EXPECT_TRUE(type('s', true));
  EXPECT_EQ(menu_->GetSelection(), 1);  // the first label that starts with S
  EXPECT_TRUE(type('o'));
  EXPECT_EQ(menu_->GetSelection(), 2);
  EXPECT_EQ(menu_->GetTypeAhead(), "So");
  pause();
  EXPECT_EQ(menu_->GetTypeAhead(), "");

  // Unmatched alone: not handled, forgotten at once.
  EXPECT_FALSE(type('x'));
  EXPECT_EQ(menu_->GetTypeAhead(), "");
  EXPECT_EQ(menu_->GetSelection(), 2);
  // Unmatched after a match: handled, and it blocks until the pause.
  EXPECT_TRUE(type('s', true));
  EXPECT_EQ(menu_->GetSelection(), 1);
  EXPECT_TRUE(type('x'));
  EXPECT_TRUE(type('o'));
  EXPECT_EQ(menu_->GetSelection(), 1);
  EXPECT_EQ(menu_->GetTypeAhead(), "Sxo");
  pause();
  // Case matters.
  EXPECT_FALSE(type('s'));
  EXPECT_EQ(menu_->GetSelection(), 1);
  EXPECT_TRUE(type('l', true));
  EXPECT_EQ(menu_->GetSelection(), 0);
}

TEST_F(MenuFrameTest, ConfirmedMenuTakesEveryEventAndGivesTypingToTheItem) {
  std::string text;
  auto* item = new StringPromptMenuItem("Sound", "ab", 20, &text, gDefaultMenuView);
  AddMenu({new LeafItem("Load"), item});
  menu_->SetSelection(1);
  Tap(kKeyEnter);
  ASSERT_TRUE(menu_->IsConfirmed());
  Key(kKeyLeftShift, true);
  Tap(InputKey('l'));  // a label's start, but the prompt's character
  Key(kKeyLeftShift, false);
  EXPECT_EQ(item->GetPrompt()->GetText(), "abL");
  EXPECT_EQ(menu_->GetSelection(), 1);
  EXPECT_EQ(menu_->GetTypeAhead(), "");
  // Keys nobody uses are taken too, so the focus cannot move.
  EXPECT_TRUE(Send(menu_, kKeyF5));
  EXPECT_TRUE(Send(menu_, kKeyUp));
  EXPECT_EQ(menu_->GetSelection(), 1);
}

TEST_F(MenuFrameTest, ConfirmKeyOnAnEmptyMenuIsLeftToOthers) {
  AddMenu({});
  EXPECT_FALSE(Send(menu_, kGuiKeyConfirm));
  EXPECT_FALSE(menu_->IsConfirmed());
}

TEST_F(MenuFrameTest, ItemActionsAreAppliedAfterEveryItemWasAsked) {
  AddMenu(Leaves({"a", "b", "c"}));
  Leaf(2)->think_action = kMenuActionSelectAndPing;
  Frame();
  EXPECT_EQ(menu_->GetSelection(), 2);
  EXPECT_TRUE(Leaf(2)->selected);
  EXPECT_FALSE(Leaf(0)->selected);
  EXPECT_EQ(Leaf(0)->selection_calls, 1);  // every item is told

  Leaf(1)->key_action = kMenuActionConfirm;
  Send(menu_, kKeyF5);
  EXPECT_EQ(menu_->GetSelection(), 1);
  EXPECT_TRUE(menu_->IsConfirmed());
  // A new frame of the item's own goes in at the next pass.
  Leaf(1)->Rebuild();
  Leaf(1)->think_action = kMenuActionUnconfirm;
  Frame();
  EXPECT_FALSE(menu_->IsConfirmed());
  EXPECT_EQ(Leaf(1)->GetFrame()->GetWindow(), window());
}

// Counts what reaches an item and its frame: time steps (events without
// keys) apart from the rest.
class CountingLeaf : public LayoutLeaf {
 public:
  CountingLeaf() : LayoutLeaf(100, 18) {}
  bool OnKeyEvent(const KeyEvent&, bool) override {
    ++events;
    return false;
  }
  int events = 0;
};

class CountingItem : public GuiMenuItem {
 public:
  CountingItem() : GuiMenuItem("item"), leaf(new CountingLeaf) { frame_ = leaf; }
  bool OnKeyEvent(bool, bool, const KeyEvent& event, MenuItemAction*) override {
    ++(event.keys.empty() ? time_steps : keyed);
    return false;
  }
  CountingLeaf* leaf;
  int time_steps = 0, keyed = 0;
};

// However long the menu, the time's empty events reach the selected item
// alone and events reach only the frames shown and the selected one;
// events with keys still reach every item until the menu is confirmed,
// then only the selected one.
TEST_F(MenuFrameTest, LongMenusTellOnlyTheItemsThatCanAct) {
  const int shown = 7;  // cells 20 high seen through 140 pixels
  for (int n : {1, 8, 50, 3000}) {
    SCOPED_TRACE(testing::Message() << n << " items");
    window()->ClearFrames();
    menu_ = new MenuFrame(1, true, gDefaultMenuView, nullptr, kMenuMouseClick);
    std::vector<CountingItem*> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(new CountingItem);
      menu_->AddItem(items.back(), i);
    }
    focus_ = Add(new FocusFrame(new MaxHeightFrame(menu_, 0.2f)));
    focus_->RequestFocus();
    Frame();  // laid out
    for (CountingItem* item : items) item->leaf->events = item->time_steps = 0;
    for (int i = 0; i < 5; ++i) Frame();  // time passes, nothing pressed
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i]->keyed, 0);
      EXPECT_EQ(items[i]->time_steps > 0, i == 0);
      EXPECT_EQ(items[i]->leaf->events > 0, i < shown);
    }

    Tap(kKeyDown);
    ASSERT_EQ(menu_->GetSelection(), n > 1 ? 1 : 0);
    for (int i = 0; i < n; ++i) EXPECT_GE(items[i]->keyed, 1) << i;

    for (CountingItem* item : items) item->keyed = item->time_steps = 0;
    menu_->SetIsConfirmed(true);
    Tap(kKeyF5);
    for (int i = 0; i < n; ++i) EXPECT_EQ(items[i]->keyed > 0, i == menu_->GetSelection()) << i;
  }
}

// Frames in which nothing moves place only the items shown and the
// selected one; every change that moves cells places them all again, so
// each item, seen or not, lies in its own cell.
TEST_F(MenuFrameTest, LongMenusPlaceAgainOnlyWhatTheyShow) {
  const int n = 300, shown = 7;  // cells 20 high seen through 140 pixels
  menu_ = new MenuFrame(1, true, gDefaultMenuView, nullptr, kMenuMouseClick);
  for (int i = 0; i < n; ++i) menu_->AddItem(new LeafItem(std::to_string(i)), i);
  focus_ = Add(new FocusFrame(new MaxHeightFrame(menu_, 0.2f)));
  focus_->RequestFocus();
  Frame();
  auto leaf = [this](int i) { return static_cast<LayoutLeaf*>(menu_->GetItem(i)->GetFrame()); };
  auto expect_items_in_cells = [&] {
    const DummyMenuFrame* grid = menu_->GetGrid();
    const int h = grid->GetItemHeight(), top = leaf(0)->GetY() - grid->GetY();
    ASSERT_GT(h, 0);
    EXPECT_TRUE(top >= 0 && top < h) << top;
    for (int i = 0; i < menu_->GetNumItems(); ++i)
      ASSERT_EQ(leaf(i)->GetY(), grid->GetY() + i * h + top) << i;
  };
  auto frames_placing = [&](int frames) {
    for (int i = 0; i < menu_->GetNumItems(); ++i) leaf(i)->placements = 0;
    for (int i = 0; i < frames; ++i) Frame();
    std::vector<int> placed;
    for (int i = 0; i < menu_->GetNumItems(); ++i)
      if (leaf(i)->placements > 0) placed.push_back(i);
    return placed;
  };

  std::vector<int> first_shown;
  for (int i = 0; i < shown; ++i) first_shown.push_back(i);
  EXPECT_EQ(frames_placing(5), first_shown);
  expect_items_in_cells();
  // The selected item is placed wherever it lies.
  menu_->SetSelection(250);
  std::vector<int> with_selection = first_shown;
  with_selection.push_back(250);
  EXPECT_EQ(frames_placing(3), with_selection);

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"scrolled to an item", [&] { menu_->SetSelectionAndPing(200, false); }},
      {"an item removed", [&] { menu_->RemoveItem(0); }},
      {"an item added", [&] { menu_->AddItem(new LeafItem("new"), 3); }},
      {"an unseen item grown", [&] { leaf(100)->SetFixedSize(100, 30); }},
      {"an unseen item's frame replaced",
       [&] {
         static_cast<LeafItem*>(menu_->GetItem(120))->Rebuild();
         menu_->SetSelection(menu_->GetSelection());  // a pass swaps it in
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    EXPECT_EQ(int(frames_placing(1).size()), menu_->GetNumItems());
    expect_items_in_cells();
    EXPECT_LE(frames_placing(2).size(), 3u * shown);
  }
}

TEST_F(MenuFrameTest, ItemsAddedOrRemovedBeforeAConfirmedOneLeaveItConfirmed) {
  AddMenu(Leaves({"a", "b", "c", "d", "e"}));
  menu_->SetSelection(4);
  menu_->SetIsConfirmed(true);
  GuiMenuItem* confirmed = menu_->GetItem(4);
  menu_->RemoveItem(1);
  EXPECT_EQ(menu_->GetItem(menu_->GetSelection()), confirmed);
  menu_->AddItem(new LeafItem("f"), 0);
  menu_->AddItem(new LeafItem("g"), menu_->GetSelection());  // right before it
  EXPECT_EQ(menu_->GetItem(menu_->GetSelection()), confirmed);
  menu_->AddItem(new LeafItem("h"), menu_->GetNumItems());
  menu_->RemoveItem(menu_->GetNumItems() - 1);  // after it
  EXPECT_EQ(menu_->GetItem(menu_->GetSelection()), confirmed);
  EXPECT_TRUE(menu_->IsConfirmed());
  // Unconfirmed, the selection keeps its number, as the grid's does.
  menu_->SetIsConfirmed(false);
  menu_->SetSelection(2);
  menu_->RemoveItem(0);
  EXPECT_EQ(menu_->GetSelection(), 2);
}

TEST_F(MenuFrameTest, NewBordersKeepTheItemsAndTheirFrames) {
  AddMenu(Leaves({"a", "b", "c"}));
  menu_->SetSelection(2);
  std::vector<WexelFrame*> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(menu_->GetItem(i)->GetFrame());
  menu_->SetItemBorderFactory(
      new MenuFrame::BasicItemBorderFactory(3, 0, kItemSizeNatural, kItemSizeNatural));
  Frame();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu_->GetItem(i)->GetFrame(), frames[i]);
    EXPECT_EQ(menu_->GetItem(i)->GetLabel(), std::string(1, char('a' + i)));
    auto* border = dynamic_cast<PaddedFrame*>(menu_->GetGrid()->GetItem(i));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->GetLeftPadding(), 3);
  }
  EXPECT_EQ(menu_->GetSelection(), 2);
  EXPECT_EQ(menu_->GetGrid()->GetItemWidth(), 100 + 6 + 2);
}

TEST_F(MenuFrameTest, BasicBordersSizeItemsToTheirCells) {
  const struct {
    ItemSizeMode mode;
    int width;  // of a 100-pixel item in a 300-pixel cell (298 inside)
  } cases[] = {{kItemSizeExact, 298}, {kItemSizeMin, 298}, {kItemSizeMax, 100},
               {kItemSizeNatural, 100}};
  for (const auto& c : cases) {
    MenuFrame menu(1, true, gDefaultMenuView,
                   new MenuFrame::BasicItemBorderFactory(0, 0, c.mode, kItemSizeNatural));
    menu.AddItem(new LeafItem("x"), 0);
    menu.UpdateSize(300, 300);
    EXPECT_EQ(menu.GetGrid()->GetItem(0)->GetWidth(), c.width) << c.mode;
  }
}

using MenuFrameDeathTest = MenuFrameTest;

TEST_F(MenuFrameDeathTest, ProtocolBreachesAreAssertions) {
  AddMenu(Leaves({"a", "b", "c"}));
  auto unit = [](int line, const char* text) {
    return "line #" + std::to_string(line) + " of file Wexel/WexelFrameWidgets:\n\n" + text;
  };
  EXPECT_DEATH(menu_->AddItem(new LeafItem("x"), 4), unit(1466, "index >= 0"));
  menu_->SetSelection(1);
  menu_->SetIsConfirmed(true);
  EXPECT_DEATH(menu_->RemoveItem(1), unit(1865, "!is_confirmed_ \\|\\| GetSelection\\(\\) != index"));
  EXPECT_DEATH(menu_->SetSelection(0), unit(1723, "!IsConfirmed\\(\\)"));
  EXPECT_DEATH(
      {
        Leaf(0)->think_action = kMenuActionSelect;
        Frame();
      },
      unit(2013, "!is_confirmed_"));
  EXPECT_DEATH(
      {
        Leaf(0)->think_action = kMenuActionUnconfirm;
        Frame();
      },
      unit(2016, "is_confirmed_ && GetSelection\\(\\) == item"));
  EXPECT_DEATH(
      {
        // 7 is no action, yet a value the enum can hold (9 would be undefined).
        Leaf(1)->think_action = static_cast<MenuItemAction>(7);
        Frame();
      },
      unit(2019, "false"));
}

TEST_F(MenuFrameDeathTest, ConfirmingNeedsItemsAndAFocusFrame) {
  auto empty = LooseMenu(1, true, 0);
  EXPECT_DEATH(empty->SetIsConfirmed(true), "line #1836 of file Wexel/WexelFrameWidgets:\n\nGetNumItems\\(\\) > 0");
  auto loose = LooseMenu(1, true, 2);
  EXPECT_DEATH(loose->SetIsConfirmed(true), "GetFocusFrame\\(\\) != 0");
}

}  // namespace
