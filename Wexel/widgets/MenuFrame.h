// The interactive menu: a grid of items (MenuGrid.h) whose selection moves
// with the GUI direction and page keys, the mouse and typed label
// prefixes, and whose selected item is confirmed by the confirm key or a
// click. While confirmed, the selected item owns the input: the menu
// passes every event to its frames (so an item's prompt edits) and to its
// items, and lets nothing through to the window's focus movement.
//
// Items answer every call with an action code (MenuItems.h); the menu
// records the actions against its state at that moment and then applies
// them, first putting each item's current frame in its holder. Each item
// frame sits in a holder inside a border that the item border factory
// makes. A menu that is to be confirmed must lie inside a FocusFrame.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/widgets/MenuGrid.h"
#include "Wexel/widgets/MenuItems.h"
#include "Wexel/frames/WexelFrameBase.h"

class EditableSingleParentFrame;

enum MenuMouseMode {
  kMenuMouseNone = 0,   // the mouse neither selects nor confirms
  kMenuMouseHover = 1,  // moving over an item selects it; a click selects or confirms
  kMenuMouseClick = 2,  // only a click selects or confirms
};

// How an item's size follows the cell size the grid offers.
enum ItemSizeMode {
  kItemSizeExact = 0,
  kItemSizeMin = 1,
  kItemSizeMax = 2,
  kItemSizeNatural = 3,
};

class MenuFrame : public SingleParentFrame {
 public:
  class ItemBorderFactory {
   public:
    virtual ~ItemBorderFactory() = default;
    // A new frame tree around the holder (or the holder itself).
    virtual WexelFrame* MakeBorder(WexelFrame* holder) = 0;
  };

  // Size frames, then a pixel margin and a margin scaled to the window's
  // smaller side; a margin of 0 or less is none.
  class BasicItemBorderFactory : public ItemBorderFactory {
   public:
    BasicItemBorderFactory(int padding, float scaling_padding, ItemSizeMode horz_size_mode,
                           ItemSizeMode vert_size_mode);
    WexelFrame* MakeBorder(WexelFrame* holder) override;

   private:
    int padding_;
    float scaling_padding_;
    ItemSizeMode horz_size_mode_;
    ItemSizeMode vert_size_mode_;
  };

  // The menu owns the factory; without one, items fill their cells' width.
  MenuFrame(int items_per_line, bool is_vertical, const MenuView* view,
            ItemBorderFactory* factory = nullptr, MenuMouseMode mouse_mode = kMenuMouseClick);
  ~MenuFrame() override;

  DummyMenuFrame* GetGrid() const;
  int GetNumItems() const { return static_cast<int>(items_.size()); }
  GuiMenuItem* GetItem(int index) const { return items_[index].item; }
  int GetSelection() const;
  bool IsConfirmed() const { return is_confirmed_; }
  const std::string& GetTypeAhead() const { return type_ahead_; }

  // Takes ownership; inserts before index and returns it.
  int AddItem(GuiMenuItem* item, int index);
  // Deletes the item with its frames.
  void RemoveItem(int index);
  // Takes ownership and re-borders every item.
  void SetItemBorderFactory(ItemBorderFactory* factory);
  void ClearItems();

  // Clamped to the items. Only while unconfirmed.
  void SetSelection(int item);
  void SetSelectionAndPing(int item, bool center);
  void PingSelection(bool center);
  void SetIsConfirmed(bool is_confirmed);

  // One cell, clamped to the items; the result tells whether the selection
  // was away from the end moved toward.
  bool SelectUp(bool ping);
  bool SelectDown(bool ping);
  bool SelectLeft(bool ping);
  bool SelectRight(bool ping);
  // The first moves to the far visible edge, the next a visible length on.
  bool PageUp(bool ping);
  bool PageDown(bool ping);
  bool PageLeft(bool ping);
  bool PageRight(bool ping);

  std::string GetType() const override;
  void Think(int dt) override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;

 private:
  struct Entry {
    GuiMenuItem* item;
    EditableSingleParentFrame* holder;  // in the item's border, in the grid
  };
  using ItemActions = std::vector<std::pair<int, MenuItemAction>>;

  // Calls tell(index, item, &action) for every item, or for the items
  // first..last - 1, then applies.
  template <typename Tell>
  void TellItems(Tell tell);
  template <typename Tell>
  void TellItems(int first, int last, Tell tell);
  void RecordItemAction(int item, MenuItemAction action, ItemActions* actions);
  // Swaps in the new frames of the items told, first..last - 1.
  void ApplyItemActions(const ItemActions& actions, int first, int last);

  bool MoveByCell(int columns, int rows, bool toward_start, bool ping);
  bool MoveByPage(bool along_rows, bool toward_start, bool ping);
  // The item under the point, -1 for none.
  int ItemAt(int x, int y) const;
  bool TypeAhead(unsigned char ch);

  ItemBorderFactory* item_border_factory_;
  std::vector<Entry> items_;
  MenuMouseMode mouse_mode_;
  bool is_confirmed_;
  int last_mouse_x_, last_mouse_y_;  // -1, -1: not known
  std::string type_ahead_;
  int type_ahead_timer_;  // ms before type_ahead_ is emptied
};
