#include "Wexel/widgets/MenuFrame.h"

#include <algorithm>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/widgets/WidgetKeys.h"

namespace {

constexpr int kTypeAheadPause = 300;  // ms between characters of one search

// The visible pixels clip1..clip2 along one axis; the selected cell spans
// c1..c2 of the grid, which starts at origin. Gives the line to page to.
int PageLine(int origin, int c1, int c2, int clip1, int clip2, int size, bool toward_start) {
  if (toward_start) {
    // A wholly visible cell not at the edge moves to the edge; otherwise a
    // visible length further.
    if (origin + c1 > clip1 && origin + c2 <= clip2) return (clip1 - origin) / size;
    return std::min(c1 - 1, c2 - (clip2 - clip1)) / size;
  }
  if (origin + c1 >= clip1 && origin + c2 < clip2) return (clip2 - origin) / size;
  return std::max(c2 + 1, c1 + (clip2 - clip1)) / size;
}

}  // namespace

// ---------------------------------------------------------------------------
// Borders

MenuFrame::BasicItemBorderFactory::BasicItemBorderFactory(int padding, float scaling_padding,
                                                          ItemSizeMode horz_size_mode,
                                                          ItemSizeMode vert_size_mode)
    : padding_(padding),
      scaling_padding_(scaling_padding),
      horz_size_mode_(horz_size_mode),
      vert_size_mode_(vert_size_mode) {}

// kUseRequest makes each size frame use the cell size the grid offers.
WexelFrame* MenuFrame::BasicItemBorderFactory::MakeBorder(WexelFrame* holder) {
  WexelFrame* f = holder;
  switch (horz_size_mode_) {
    case kItemSizeExact: f = new ExactWidthFrame(f, kUseRequest); break;
    case kItemSizeMin: f = new MinWidthFrame(f, kUseRequest, 0); break;
    case kItemSizeMax: f = new MaxWidthFrame(f, kUseRequest); break;
    default: break;
  }
  switch (vert_size_mode_) {
    case kItemSizeExact: f = new ExactHeightFrame(f, kUseRequest); break;
    case kItemSizeMin: f = new MinHeightFrame(f, kUseRequest, 0); break;
    case kItemSizeMax: f = new MaxHeightFrame(f, kUseRequest); break;
    default: break;
  }
  if (padding_ > 0) {
    auto* padded = new PaddedFrame(f);
    padded->SetPadding(padding_, padding_, padding_, padding_);
    f = padded;
  }
  if (scaling_padding_ > 0) {
    f = new ScalingPaddedFrame(f, scaling_padding_, scaling_padding_, scaling_padding_,
                               scaling_padding_);
  }
  return f;
}

namespace {

MenuFrame::ItemBorderFactory* OrDefault(MenuFrame::ItemBorderFactory* factory) {
  if (factory != nullptr) return factory;
  return new MenuFrame::BasicItemBorderFactory(0, 0, kItemSizeExact, kItemSizeNatural);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

MenuFrame::MenuFrame(int items_per_line, bool is_vertical, const MenuView* view,
                     ItemBorderFactory* factory, MenuMouseMode mouse_mode)
    : SingleParentFrame(new DummyMenuFrame(items_per_line, is_vertical, view)),
      item_border_factory_(OrDefault(factory)),
      mouse_mode_(mouse_mode),
      is_confirmed_(false),
      last_mouse_x_(-1),
      last_mouse_y_(-1),
      type_ahead_timer_(0) {}

MenuFrame::~MenuFrame() {
  ClearItems();
  delete item_border_factory_;
}

std::string MenuFrame::GetType() const { return "MenuFrame"; }

DummyMenuFrame* MenuFrame::GetGrid() const { return static_cast<DummyMenuFrame*>(child_); }

int MenuFrame::GetSelection() const { return GetGrid()->GetSelection(); }

// Items added or removed before a confirmed item leave the confirmation on
// it; otherwise the selection keeps its number, as the grid's does.
int MenuFrame::AddItem(GuiMenuItem* item, int index) {
  WX_ASSERT_AT(kWidgetsUnit, 1466, index >= 0 && index <= GetNumItems());
  auto* holder = new EditableSingleParentFrame(item->GetFrame());
  items_.insert(items_.begin() + index, Entry{item, holder});
  GetGrid()->AddItem(item_border_factory_->MakeBorder(holder), index);
  if (is_confirmed_ && index <= GetSelection()) GetGrid()->SetSelection(GetSelection() + 1);
  return index;
}

void MenuFrame::RemoveItem(int index) {
  WX_ASSERT_AT(kWidgetsUnit, 1865, !is_confirmed_ || GetSelection() != index);
  const int selection = GetSelection();
  delete GetGrid()->RemoveItemNoDelete(index);
  delete items_[index].item;
  items_.erase(items_.begin() + index);
  if (is_confirmed_ && index < selection) GetGrid()->SetSelection(selection - 1);
}

void MenuFrame::SetItemBorderFactory(ItemBorderFactory* factory) {
  factory = OrDefault(factory);
  if (factory != item_border_factory_) delete item_border_factory_;
  item_border_factory_ = factory;
  for (int i = 0; i < GetNumItems(); ++i) {
    // The old border goes with its now empty holder.
    auto* holder = new EditableSingleParentFrame(items_[i].holder->RemoveChildNoDelete());
    items_[i].holder = holder;
    GetGrid()->SetItem(i, item_border_factory_->MakeBorder(holder));
  }
}

void MenuFrame::ClearItems() {
  SetIsConfirmed(false);
  GetGrid()->ClearItems();
  for (Entry& entry : items_) delete entry.item;
  items_.clear();
}

// ---------------------------------------------------------------------------
// Item actions

template <typename Tell>
void MenuFrame::TellItems(Tell tell) {
  TellItems(0, GetNumItems(), tell);
}

template <typename Tell>
void MenuFrame::TellItems(int first, int last, Tell tell) {
  ItemActions actions;
  for (int i = first; i < last; ++i) {
    MenuItemAction action = kMenuActionNone;
    tell(i, items_[i].item, &action);
    RecordItemAction(i, action, &actions);
  }
  ApplyItemActions(actions, first, last);
}

// Checked against the state before any action of the pass is applied.
void MenuFrame::RecordItemAction(int item, MenuItemAction action, ItemActions* actions) {
  switch (action) {
    case kMenuActionNone:
      return;
    case kMenuActionSelect:
    case kMenuActionSelectAndPing:
    case kMenuActionConfirm:
      WX_ASSERT_AT(kWidgetsUnit, 2013, !is_confirmed_);
      break;
    case kMenuActionUnconfirm:
      WX_ASSERT_AT(kWidgetsUnit, 2016, is_confirmed_ && GetSelection() == item);
      break;
    default:
      WX_ASSERT_AT(kWidgetsUnit, 2019, false);
  }
  actions->emplace_back(item, action);
}

// Items replace their frames by storing new ones; they are swapped in here.
// The operations applied collect and apply actions of their own.
void MenuFrame::ApplyItemActions(const ItemActions& actions, int first, int last) {
  for (int i = first; i < last; ++i) {
    const Entry& entry = items_[i];
    if (entry.holder->GetChild() != entry.item->GetFrame()) entry.holder->SetChild(entry.item->GetFrame());
  }
  for (const auto& [index, action] : actions) {
    switch (action) {
      case kMenuActionSelect:
        SetSelection(index);
        break;
      case kMenuActionSelectAndPing:
        SetSelectionAndPing(index, false);
        break;
      case kMenuActionConfirm:
        SetSelection(index);
        SetIsConfirmed(true);
        break;
      case kMenuActionUnconfirm:
        SetIsConfirmed(false);
        break;
      default:
        WX_ASSERT_AT(kWidgetsUnit, 2049, false);
    }
  }
}

// ---------------------------------------------------------------------------
// Selection and confirmation

void MenuFrame::SetSelection(int item) {
  WX_ASSERT_AT(kWidgetsUnit, 1723, !IsConfirmed());
  GetGrid()->SetSelection(item);
  const int selection = GetSelection();
  TellItems([selection](int i, GuiMenuItem* it, MenuItemAction* action) {
    it->OnSelectionChange(i == selection, action);
  });
}

void MenuFrame::PingSelection(bool center) {
  GetGrid()->AddPing(new DummyMenuFrame::ItemPing(GetGrid(), center, GetSelection()));
}

void MenuFrame::SetSelectionAndPing(int item, bool center) {
  SetSelection(item);
  PingSelection(center);
}

// Confirming gives the keyboard to the focus frame around the menu.
void MenuFrame::SetIsConfirmed(bool is_confirmed) {
  if (is_confirmed == is_confirmed_) return;
  if (is_confirmed) {
    WX_ASSERT_AT(kWidgetsUnit, 1836, GetNumItems() > 0);
    WX_ASSERT(kWidgetsUnit, GetFocusFrame() != 0);
    GetFocusFrame()->RequestFocus();
    WX_ASSERT_AT(kWidgetsUnit, 1838, GetWindow()->GetFocusFrame() == GetFocusFrame());
    PingSelection(false);
  } else {
    // A hovering pointer selects nothing until it moves again.
    last_mouse_x_ = last_mouse_y_ = -1;
  }
  is_confirmed_ = is_confirmed;
  const int selection = GetSelection();
  TellItems([this, selection](int i, GuiMenuItem* it, MenuItemAction* action) {
    it->OnConfirmationChange(i == selection, is_confirmed_, action);
  });
}

// ---------------------------------------------------------------------------
// Moving

// The new cell's index is not range checked: SetSelection clamps it, so a
// step across a line's end reaches the neighbouring line.
bool MenuFrame::MoveByCell(int columns, int rows, bool toward_start, bool ping) {
  const int s = GetSelection();
  int column, row;
  GetGrid()->GetColumnRow(s, &column, &row);
  SetSelection(GetGrid()->IndexAt(column + columns, row + rows));
  if (ping) PingSelection(false);
  return toward_start ? s != 0 : s != GetNumItems() - 1;
}

bool MenuFrame::SelectUp(bool ping) { return MoveByCell(0, -1, true, ping); }
bool MenuFrame::SelectDown(bool ping) { return MoveByCell(0, 1, false, ping); }
bool MenuFrame::SelectLeft(bool ping) { return MoveByCell(-1, 0, true, ping); }
bool MenuFrame::SelectRight(bool ping) { return MoveByCell(1, 0, false, ping); }

// Without items or with empty cells there is nothing to page through.
bool MenuFrame::MoveByPage(bool along_rows, bool toward_start, bool ping) {
  const DummyMenuFrame* grid = GetGrid();
  const int w = grid->GetItemWidth(), h = grid->GetItemHeight();
  if (GetNumItems() == 0 || w == 0 || h == 0) return false;
  const int s = GetSelection();
  int x1, y1, x2, y2;
  grid->GetItemCoords(s, &x1, &y1, &x2, &y2);
  int column = x1 / w, row = y1 / h;
  if (along_rows) {
    row = PageLine(y_, y1, y2, clip_y1_, clip_y2_, h, toward_start);
  } else {
    column = PageLine(x_, x1, x2, clip_x1_, clip_x2_, w, toward_start);
  }
  SetSelection(grid->IndexAt(column, row));
  if (ping) PingSelection(false);
  return toward_start ? s != 0 : s != GetNumItems() - 1;
}

bool MenuFrame::PageUp(bool ping) { return MoveByPage(true, true, ping); }
bool MenuFrame::PageDown(bool ping) { return MoveByPage(true, false, ping); }
bool MenuFrame::PageLeft(bool ping) { return MoveByPage(false, true, ping); }
bool MenuFrame::PageRight(bool ping) { return MoveByPage(false, false, ping); }

int MenuFrame::ItemAt(int x, int y) const {
  const DummyMenuFrame* grid = GetGrid();
  const int w = grid->GetItemWidth(), h = grid->GetItemHeight();
  if (w == 0 || h == 0 || !IsPointVisible(x, y)) return -1;
  const int index = grid->IndexAt((x - x_) / w, (y - y_) / h);
  return index < GetNumItems() ? index : -1;
}

// ---------------------------------------------------------------------------
// Time and keys

void MenuFrame::Think(int dt) {
  SingleParentFrame::Think(dt);
  if (type_ahead_timer_ > 0) {
    type_ahead_timer_ -= dt;
  } else {
    type_ahead_.clear();
  }
  TellItems([this, dt](int i, GuiMenuItem* it, MenuItemAction* action) {
    it->Think(i == GetSelection(), is_confirmed_, dt, action);
  });
}

// Finds the first item whose label starts with the characters typed so
// far. An unmatched first character is forgotten at once and leaves the
// event to others; a later one stays, so nothing more matches until the
// pause ends the search.
bool MenuFrame::TypeAhead(unsigned char ch) {
  type_ahead_ += static_cast<char>(ch);
  for (int i = 0; i < GetNumItems(); ++i) {
    const std::string& label = items_[i].item->GetLabel();
    if (label.compare(0, type_ahead_.size(), type_ahead_) != 0) continue;
    SetSelectionAndPing(i, false);
    type_ahead_timer_ = kTypeAheadPause;
    return true;
  }
  if (type_ahead_.size() > 1) {
    type_ahead_timer_ = kTypeAheadPause;
    return true;
  }
  type_ahead_.clear();
  return false;
}

namespace {

struct CellMove {
  InputKey key;
  bool (MenuFrame::*move)(bool ping);
};

const CellMove kCellMoves[] = {
    {kGuiKeyUp, &MenuFrame::SelectUp},
    {kGuiKeyDown, &MenuFrame::SelectDown},
    {kGuiKeyRight, &MenuFrame::SelectRight},
    {kGuiKeyLeft, &MenuFrame::SelectLeft},
};

}  // namespace

bool MenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // Frames first, so that an editing prompt inside a confirmed item gets
  // its keys; then the items. While the menu is confirmed no other item
  // may act, and the empty event of a time step gives the others nothing
  // to act on: only the selected item hears of those. A long menu so does
  // no work per item for each 10 ms of time.
  bool handled = SingleParentFrame::OnKeyEvent(event, gained_focus);
  const bool selected_only = is_confirmed_ || event.keys.empty();
  const int first = selected_only ? GetSelection() : 0;
  const int last = selected_only ? std::min(GetSelection() + 1, GetNumItems()) : GetNumItems();
  TellItems(first, last, [&](int i, GuiMenuItem* it, MenuItemAction* action) {
    if (it->OnKeyEvent(i == GetSelection(), is_confirmed_, event, action)) handled = true;
  });
  if (is_confirmed_ || handled) return true;

  // The mouse selects at whatever event follows its movement.
  if (last_mouse_x_ == -1 && last_mouse_y_ == -1) {
    last_mouse_x_ = input()->GetMouseX();
    last_mouse_y_ = input()->GetMouseY();
  }
  const int mx = input()->GetMouseX(), my = input()->GetMouseY();
  const int mouse_item = ItemAt(mx, my);
  if (mouse_mode_ == kMenuMouseHover && mouse_item != -1 &&
      (mx != last_mouse_x_ || my != last_mouse_y_)) {
    last_mouse_x_ = mx;
    last_mouse_y_ = my;
    SetSelectionAndPing(mouse_item, false);
  }

  if (event.type == KeyEvent::Nothing || event.type == KeyEvent::Release) return false;

  for (const CellMove& move : kCellMoves)
    if (HasKey(event, move.key)) handled |= (this->*move.move)(true);
  // Page keys page along the direction in which the grid grows.
  const bool is_vertical = GetGrid()->IsVertical();
  if (HasKey(event, kGuiKeyPageUp) || HasKey(event, kGuiKeyPageLeft))
    handled |= is_vertical ? PageUp(true) : PageLeft(true);
  if (HasKey(event, kGuiKeyPageDown) || HasKey(event, kGuiKeyPageRight))
    handled |= is_vertical ? PageDown(true) : PageRight(true);
  // Confirming needs an item.
  if (HasKey(event, kGuiKeyConfirm) && GetNumItems() > 0) {
    handled = true;
    SetIsConfirmed(true);
  }

  // A click that brings the focus to the menu only selects. One that comes
  // with a confirmation (custom bindings) must not move the selection.
  if (IsNewPressType(event.type) && HasKey(event, kGuiKeyPrimaryClick) && mouse_item != -1 &&
      mouse_mode_ != kMenuMouseNone && !is_confirmed_) {
    handled = true;
    if (mouse_item == GetSelection() && !gained_focus) {
      SetIsConfirmed(true);
    } else {
      SetSelectionAndPing(mouse_item, false);
    }
  }

  const unsigned char ch = static_cast<unsigned char>(input()->GetAsciiValue(MainKey(event)));
  if (ch >= 32 && ch <= 126 && !handled) handled = TypeAhead(ch);
  return handled;
}
