// Menus under test: items of a fixed size that report what the menu told
// them and answer with scripted actions, and a menu in a focus frame of the
// widget fixture's window.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/widgets/MenuFrame.h"
#include "Wexel/widgets/MenuItems.h"
#include "Wexel/widgets/TextWidgetFixture.h"

// A leaf of 100 x 18 (a cell of 20 pixels high in the default view).
class LeafItem : public GuiMenuItem {
 public:
  explicit LeafItem(const std::string& label, int width = 100, int height = 18)
      : GuiMenuItem(label) {
    frame_ = new LayoutLeaf(width, height);
  }
  void Think(bool, bool, int, MenuItemAction* action) override { *action = Take(&think_action); }
  bool OnKeyEvent(bool, bool, const KeyEvent&, MenuItemAction* action) override {
    *action = Take(&key_action);
    return false;
  }
  void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction*) override {
    if (is_selected) confirmations.push_back(is_confirmed);
  }
  void OnSelectionChange(bool is_selected, MenuItemAction*) override {
    selection_calls += 1;
    selected = is_selected;
  }
  // Builds a new frame, which the menu swaps in at its next pass.
  void Rebuild() { frame_ = new LayoutLeaf(100, 18); }

  // Answered once, at the next call.
  MenuItemAction think_action = kMenuActionNone;
  MenuItemAction key_action = kMenuActionNone;
  std::vector<bool> confirmations;  // while selected
  int selection_calls = 0;
  bool selected = false;

 private:
  static MenuItemAction Take(MenuItemAction* action) {
    MenuItemAction a = *action;
    *action = kMenuActionNone;
    return a;
  }
};

class MenuTest : public TextWidgetTest {
 protected:
  // The menu at the window's top-left, offered the whole window.
  MenuFrame* AddMenu(const std::vector<GuiMenuItem*>& items, int per_line = 1,
                     bool vertical = true, MenuMouseMode mode = kMenuMouseClick) {
    menu_ = new MenuFrame(per_line, vertical, gDefaultMenuView, nullptr, mode);
    for (GuiMenuItem* item : items) menu_->AddItem(item, menu_->GetNumItems());
    focus_ = Add(new FocusFrame(menu_));
    Frame();
    return menu_;
  }
  static std::vector<GuiMenuItem*> Leaves(const std::vector<std::string>& labels) {
    std::vector<GuiMenuItem*> items;
    for (const std::string& label : labels) items.push_back(new LeafItem(label));
    return items;
  }
  LeafItem* Leaf(int index) const { return static_cast<LeafItem*>(menu_->GetItem(index)); }
  // The centre of item i's cell in a one-column menu.
  void MouseOverItem(int i) {
    const DummyMenuFrame* grid = menu_->GetGrid();
    MoveMouse(grid->GetX() + grid->GetItemWidth() / 2,
              grid->GetY() + i * grid->GetItemHeight() + grid->GetItemHeight() / 2);
  }

  MenuFrame* menu_ = nullptr;
  FocusFrame* focus_ = nullptr;
};
