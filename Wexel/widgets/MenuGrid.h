// The passive half of a menu: item frames laid out in a grid of equal
// cells, each as large as the largest padded item, with the selected cell
// marked by the view. A vertical grid grows downward and fills each row
// left to right; a horizontal one grows rightward and fills each column
// top to bottom. MenuFrame (MenuFrame.h) feeds it the frames and moves
// its selection; the grid handles no keys of its own.
#pragma once

#include <string>
#include <vector>

#include "Wexel/List.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/frames/WexelFrameBase.h"

class DummyMenuFrame : public MultiParentFrame {
 public:
  // Brings one item's cell into view.
  class ItemPing : public WexelFrame::Ping {
   public:
    ItemPing(DummyMenuFrame* grid, bool center, int item) : Ping(grid, center), item_(item) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) const override;

   private:
    int item_;
  };

  // A line holds at least one item, whatever items_per_line says.
  DummyMenuFrame(int items_per_line, bool is_vertical, const MenuView* view);
  ~DummyMenuFrame() override = default;

  int GetNumItems() const { return static_cast<int>(item_ids_.size()); }
  int GetSelection() const { return selection_; }
  // Clamped to the items; 0 without any.
  void SetSelection(int item);
  int GetItemsPerLine() const { return items_per_line_; }
  bool IsVertical() const { return is_vertical_; }
  int GetItemWidth() const { return item_width_; }
  int GetItemHeight() const { return item_height_; }
  WexelFrame* GetItem(int item) const { return GetChild(item_ids_[item]); }

  // The index of the cell at a column and row, and back; no range checks.
  int IndexAt(int column, int row) const;
  void GetColumnRow(int item, int* column, int* row) const;
  // The item's cell relative to the grid, for any index.
  void GetItemCoords(int item, int* x1, int* y1, int* x2, int* y2) const;

  // Inserts before index; the selection keeps its number.
  int AddItem(WexelFrame* frame, int index);
  // The caller owns the returned frame.
  WexelFrame* RemoveItemNoDelete(int index);
  // Deletes the old frame; giving the frame already there changes nothing.
  void SetItem(int item, WexelFrame* frame);
  // Returns the old frame to the caller; null when given the frame already
  // there, which stays.
  WexelFrame* SetItemNoDelete(int item, WexelFrame* frame);
  void ClearItems();

  std::string GetType() const override;
  // Only to the frames a user can reach: those of the items whose cells
  // meet the clip rectangle, and the selected item's.
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Render() const override;
  // Places every item when the grid moved or its cells or items changed,
  // otherwise only those ReachableItems names.
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  int GetNumColumns() const;
  int GetNumRows() const;
  // In index order: the items whose cells meet the clip rectangle, and the
  // selected one; every item while the cells have no size.
  std::vector<int> ReachableItems() const;
  void PlaceItem(int item);

  std::vector<ListId> item_ids_;  // item i's id in children_
  int items_per_line_;
  int selection_;
  bool is_vertical_;
  int item_padding_left_, item_padding_top_, item_padding_right_, item_padding_bottom_;
  int item_width_, item_height_;
  const MenuView* view_;
  // Every item was placed for the grid's position and clip rectangle, and
  // no cell or item changed since.
  bool are_items_placed_;
};
