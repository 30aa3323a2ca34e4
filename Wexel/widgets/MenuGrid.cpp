#include "Wexel/widgets/MenuGrid.h"

#include <algorithm>
#include <cstdint>

#include "Wexel/Base.h"
#include "Wexel/widgets/WidgetKeys.h"

DummyMenuFrame::DummyMenuFrame(int items_per_line, bool is_vertical, const MenuView* view)
    : items_per_line_(std::max(items_per_line, 1)),
      selection_(0),
      is_vertical_(is_vertical),
      item_padding_left_(0),
      item_padding_top_(0),
      item_padding_right_(0),
      item_padding_bottom_(0),
      item_width_(0),
      item_height_(0),
      view_(view),
      are_items_placed_(false) {}

std::string DummyMenuFrame::GetType() const { return "DummyMenuFrame"; }

void DummyMenuFrame::SetSelection(int item) {
  selection_ = std::max(0, std::min(item, GetNumItems() - 1));
}

int DummyMenuFrame::GetNumColumns() const {
  const int lines = (GetNumItems() + items_per_line_ - 1) / items_per_line_;
  return is_vertical_ ? items_per_line_ : lines;
}

int DummyMenuFrame::GetNumRows() const {
  const int lines = (GetNumItems() + items_per_line_ - 1) / items_per_line_;
  return is_vertical_ ? lines : items_per_line_;
}

int DummyMenuFrame::IndexAt(int column, int row) const {
  return is_vertical_ ? column + items_per_line_ * row : row + items_per_line_ * column;
}

void DummyMenuFrame::GetColumnRow(int item, int* column, int* row) const {
  const int across = item % items_per_line_, along = item / items_per_line_;
  *column = is_vertical_ ? across : along;
  *row = is_vertical_ ? along : across;
}

void DummyMenuFrame::GetItemCoords(int item, int* x1, int* y1, int* x2, int* y2) const {
  int column, row;
  GetColumnRow(item, &column, &row);
  *x1 = column * item_width_;
  *y1 = row * item_height_;
  *x2 = *x1 + item_width_ - 1;
  *y2 = *y1 + item_height_ - 1;
}

void DummyMenuFrame::ItemPing::GetCoords(int* x1, int* y1, int* x2, int* y2) const {
  static_cast<const DummyMenuFrame*>(frame)->GetItemCoords(item_, x1, y1, x2, y2);
}

int DummyMenuFrame::AddItem(WexelFrame* frame, int index) {
  WX_ASSERT_AT(kWidgetsUnit, 1466, index >= 0 && index <= GetNumItems());
  const ListId id = AddChild(frame);
  item_ids_.insert(item_ids_.begin() + index, id);
  are_items_placed_ = false;
  return index;
}

WexelFrame* DummyMenuFrame::RemoveItemNoDelete(int index) {
  WX_ASSERT_AT(kWidgetsUnit, 1476, index >= 0 && index < GetNumItems());
  WexelFrame* frame = RemoveChildNoDelete(item_ids_[index]);
  item_ids_.erase(item_ids_.begin() + index);
  are_items_placed_ = false;
  SetSelection(selection_);
  return frame;
}

void DummyMenuFrame::SetItem(int item, WexelFrame* frame) {
  WX_ASSERT_AT(kWidgetsUnit, 1486, item >= 0 && item < GetNumItems());
  if (frame == GetItem(item)) return;  // removing it would delete it
  RemoveChild(item_ids_[item]);
  item_ids_[item] = AddChild(frame);
  are_items_placed_ = false;
}

WexelFrame* DummyMenuFrame::SetItemNoDelete(int item, WexelFrame* frame) {
  WX_ASSERT_AT(kWidgetsUnit, 1492, item >= 0 && item < GetNumItems());
  if (frame == GetItem(item)) return nullptr;
  WexelFrame* old = RemoveChildNoDelete(item_ids_[item]);
  item_ids_[item] = AddChild(frame);
  are_items_placed_ = false;
  return old;
}

void DummyMenuFrame::ClearItems() {
  ClearChildren();
  item_ids_.clear();
  are_items_placed_ = false;
}

namespace {

// The lines of cells of size size, from origin on, that meet the pixels
// clip1..clip2, limited to lines 0..count - 1.
void ShownLines(int origin, int size, int clip1, int clip2, int count, int* first, int* last) {
  auto line = [&](int pixel) {
    const int64_t offset = int64_t(pixel) - origin;
    return offset >= 0 ? offset / size : -((-offset + size - 1) / size);
  };
  *first = int(std::max<int64_t>(line(clip1), 0));
  *last = int(std::min<int64_t>(line(clip2), count - 1));
}

}  // namespace

std::vector<int> DummyMenuFrame::ReachableItems() const {
  std::vector<int> items;
  if (item_width_ <= 0 || item_height_ <= 0) {  // not laid out yet: any may show
    for (int i = 0; i < GetNumItems(); ++i) items.push_back(i);
    return items;
  }
  int first_column, last_column, first_row, last_row;
  ShownLines(x_, item_width_, clip_x1_, clip_x2_, GetNumColumns(), &first_column, &last_column);
  ShownLines(y_, item_height_, clip_y1_, clip_y2_, GetNumRows(), &first_row, &last_row);
  for (int column = first_column; column <= last_column; ++column)
    for (int row = first_row; row <= last_row; ++row) items.push_back(IndexAt(column, row));
  if (selection_ < GetNumItems()) items.push_back(selection_);
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// A long menu costs per event what it shows. The selected item's frames
// take every event wherever they lie: an edited prompt drags its selection
// on while scrolled away.
bool DummyMenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  if (item_width_ <= 0 || item_height_ <= 0)
    return MultiParentFrame::OnKeyEvent(event, gained_focus);  // not laid out yet
  bool handled = false;
  for (int item : ReachableItems()) {
    // A handler may have removed items.
    if (item >= GetNumItems()) break;
    WexelFrame* frame = GetItem(item);
    if (!frame->IsOwnFocusFrame() && frame->OnKeyEvent(event, gained_focus)) handled = true;
  }
  return handled;
}

// Every cell takes the size of the largest padded item.
void DummyMenuFrame::RecomputeSize(int rec_width, int rec_height) {
  view_->GetPadding(rec_width, rec_height, &item_padding_left_, &item_padding_top_,
                    &item_padding_right_, &item_padding_bottom_);
  item_width_ = item_height_ = 0;
  are_items_placed_ = false;
  const int columns = GetNumColumns(), rows = GetNumRows();
  if (GetNumItems() > 0) {
    const int horz = item_padding_left_ + item_padding_right_;
    const int vert = item_padding_top_ + item_padding_bottom_;
    for (ListId id : item_ids_) {
      WexelFrame* frame = GetChild(id);
      frame->UpdateSize(rec_width / columns - horz, rec_height / rows - vert);
      item_width_ = std::max(item_width_, horz + frame->GetWidth());
      item_height_ = std::max(item_height_, vert + frame->GetHeight());
    }
  }
  width_ = item_width_ * columns;
  height_ = item_height_ * rows;
}

// Item frames keep their own size, at the padded top-left of their cell.
// A grid that neither moved nor changed its cells or items places again
// only what a user can reach: the items out of sight are where they were
// put, and are put again before they come into sight.
void DummyMenuFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  const bool moved = x != x_ || y != y_ || clip_x1 != clip_x1_ || clip_y1 != clip_y1_ ||
                     clip_x2 != clip_x2_ || clip_y2 != clip_y2_;
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (moved || !are_items_placed_) {
    for (int i = 0; i < GetNumItems(); ++i) PlaceItem(i);
    are_items_placed_ = true;
  } else {
    for (int item : ReachableItems()) PlaceItem(item);
  }
}

void DummyMenuFrame::PlaceItem(int item) {
  int x1, y1, x2, y2;
  GetItemCoords(item, &x1, &y1, &x2, &y2);
  GetItem(item)->SetPosition(x_ + x1 + item_padding_left_, y_ + y1 + item_padding_top_, clip_x1_,
                             clip_y1_, clip_x2_, clip_y2_);
}

// The view gets only the items that meet the clip rectangle, so a long
// menu in a scrolling frame draws its visible part alone.
void DummyMenuFrame::Render() const {
  int sel_x1 = -1, sel_y1 = -1, sel_x2 = -1, sel_y2 = -1;
  if (GetNumItems() > 0) {
    GetItemCoords(selection_, &sel_x1, &sel_y1, &sel_x2, &sel_y2);
    sel_x1 += x_;
    sel_y1 += y_;
    sel_x2 += x_;
    sel_y2 += y_;
  }
  List<WexelFrame*> visible;
  for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    WexelFrame* child = *it;
    if (child->GetX() + child->GetWidth() > clip_x1_ && child->GetY() + child->GetHeight() > clip_y1_ &&
        child->GetX() <= clip_x2_ && child->GetY() <= clip_y2_) {
      visible.push_back(child);
    }
  }
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, sel_x1, sel_y1, sel_x2, sel_y2,
                IsInFocus(), visible);
}
