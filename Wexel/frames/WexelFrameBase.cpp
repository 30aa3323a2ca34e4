/*
 * Builds the frame tree. WexelFrame keeps position, size, clip box, window and focus frame;
 * SingleParentFrame owns one child and MultiParentFrame a list of children keyed by ListId,
 * passing rendering, events, Think, window and focus changes down. Sizing flows top down: a
 * parent's RecomputeSize calls each child's UpdateSize, which skips work while the request matches
 * the cached one until MarkSizeDirty clears the caches up the parent chain. SetPosition then
 * pushes coordinates and clipping down. Parents detach each child before deleting it, as the
 * destructor asserts. TableauFrame anchors children at relative points and draws them in depth
 * order.
 */
#include "Wexel/frames/WexelFrameBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/Ping.h"

namespace {

constexpr const char* kUnit = "Wexel/WexelFrameBase";

// Float to int that stays defined for infinities, NaN and huge values.
int ClampToInt(float value) {
  // Values in range truncate toward zero, so callers add 0.5 to round positive values.
  if (std::isnan(value)) return 0;
  if (value >= 2147483520.0f) return INT_MAX;  // largest float below 2^31
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// WexelFrame

WexelFrame::WexelFrame()
    : parent_(nullptr),
      window_(nullptr),
      old_rec_width_(-1),
      old_rec_height_(-1),
      width_(0),
      height_(0),
      x_(0),
      y_(0),
      clip_x1_(-1000000000),
      clip_y1_(-1000000000),
      clip_x2_(1000000000),
      clip_y2_(1000000000),
      focus_frame_(nullptr),
      is_visible_(true) {
  MarkSizeDirty();
}

WexelFrame::~WexelFrame() {
  // Parents detach a child with SetParent(nullptr) before deleting it; deleting a frame still
  // attached fails here.
  WX_ASSERT_AT(kUnit, 34, GetParent() == 0);
  WexelWindow::RemovePings(this);
}

std::string WexelFrame::GetType() const { return "WexelFrame"; }

bool WexelFrame::OnKeyEvent(const KeyEvent&, bool) { return false; }

void WexelFrame::Think(int) {}

void WexelFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  x_ = x;
  y_ = y;
  clip_x1_ = clip_x1;
  clip_y1_ = clip_y1;
  clip_x2_ = clip_x2;
  clip_y2_ = clip_y2;
}

bool WexelFrame::IsFocusMagnet(const KeyEvent&) { return false; }

void WexelFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
}

void WexelFrame::HandleChildPing(WexelFrame*, int x1, int y1, int x2, int y2, bool center) {
  AddPing(new AbsolutePing(this, x1, y1, x2, y2, center));
}

void WexelFrame::OnFocusChange() {}

// Clearing the cached request makes the next UpdateSize recompute even if the request is the same.
void WexelFrame::OnWindowResize(int, int) { MarkSizeDirty(); }

std::string WexelFrame::DebugTreeString(bool, bool with_parents,
                                        const std::string& prefix) const {
  std::string result;
  // Ancestors are printed with recursion off, so the chain appears from the root down, one line
  // each, before this frame.
  if (with_parents && parent_ != nullptr) result += parent_->DebugTreeString(false, true, "");
  // The prefix's last character becomes '+'. Example: a grandchild under a child that is not last
  // gets prefix "| " and its line starts "|+".
  if (!prefix.empty()) result += Format("%s+", prefix.substr(0, prefix.size() - 1).c_str());
  // The corners are inclusive: the far corner is the position plus size minus 1.
  result += Format("%s: (%d, %d) - (%d, %d)\n", GetType().c_str(), x_, y_, x_ + width_ - 1,
                   y_ + height_ - 1);
  return result;
}

void WexelFrame::SetWindow(WexelWindow* window) { window_ = window; }

void WexelFrame::OnWindowAttach() {}

void WexelFrame::OnWindowDetach() {}

void WexelFrame::SetFocusFrame(FocusFrame* focus_frame) { focus_frame_ = focus_frame; }

void WexelFrame::PropagateFocusChange() { OnFocusChange(); }

void WexelFrame::MarkSizeDirty() {
  for (WexelFrame* frame = this; frame != nullptr; frame = frame->parent_) {
    // Past the first frame, a dirty ancestor means the rest of the path is dirty.
    if (frame != this && frame->old_rec_width_ == -1) break;
    // This frame is reset on every call, even when already dirty.
    frame->old_rec_width_ = -1;
    frame->old_rec_height_ = -1;
  }
}

void WexelFrame::UpdateSize(int rec_width, int rec_height) {
  // The cache holds the raw request, before raising to 1: requests of 0 and then -5 both size the
  // frame at 1, yet the second is not skipped.
  if (rec_width == old_rec_width_ && rec_height == old_rec_height_) return;
  // RecomputeSize never receives a width or height below 1.
  RecomputeSize(std::max(rec_width, 1), std::max(rec_height, 1));
  old_rec_width_ = rec_width;
  old_rec_height_ = rec_height;
}

bool WexelFrame::IsPointVisible(int x, int y) const {
  int left = std::max(x_, clip_x1_);
  int top = std::max(y_, clip_y1_);
  // In 64 bits, since x_ + width_ - 1 can pass INT_MAX near the limit. A width of 0 puts right
  // below left, so no point is visible.
  long long right = std::min<long long>(static_cast<long long>(x_) + width_ - 1, clip_x2_);
  long long bottom = std::min<long long>(static_cast<long long>(y_) + height_ - 1, clip_y2_);
  return left <= x && x <= right && top <= y && y <= bottom;
}

bool WexelFrame::IsPointVisibleInFocusFrame(int x, int y) const {
  // With a focus frame set, visibility is judged by its rectangle instead of this frame's.
  const WexelFrame* frame = focus_frame_ != nullptr ? focus_frame_ : this;
  return frame->IsPointVisible(x, y);
}

bool WexelFrame::IsInFocus() const { return focus_frame_ != nullptr && focus_frame_->is_in_focus(); }

bool WexelFrame::HasPrimaryFocus() const {
  // Requires this frame to cover exactly the focus frame's rectangle, so of the frames sharing a
  // focus frame only those of the same place and size qualify.
  return IsInFocus() && focus_frame_->CanBePrimaryFocus() && x_ == focus_frame_->GetX() &&
         y_ == focus_frame_->GetY() && width_ == focus_frame_->GetWidth() &&
         height_ == focus_frame_->GetHeight();
}

bool WexelFrame::IsOwnFocusFrame() const { return focus_frame_ == this; }

void WexelFrame::SetParent(WexelFrame* parent) {
  // Focus is read before anything changes, so the comparison at the end is against the old
  // parent's focus frame.
  bool was_in_focus = IsInFocus();
  // Detach runs while window_ still holds the old window; attach runs after the new one is set.
  if (window_ != nullptr) OnWindowDetach();
  SetFocusFrame(parent != nullptr ? parent->focus_frame_ : nullptr);
  WexelWindow* parent_window = parent != nullptr ? parent->window_ : nullptr;
  // SetWindow is skipped when unchanged, which spares the walks over the subtree in the parent
  // overrides.
  if (parent_window != window_) SetWindow(parent_window);
  parent_ = parent;
  if (window_ != nullptr) OnWindowAttach();
  // OnFocusChange runs down the subtree only when the frame went in or out of focus.
  if (IsInFocus() != was_in_focus) PropagateFocusChange();
}

void WexelFrame::AddPing(Ping* ping) { WexelWindow::QueuePing(ping); }

void WexelFrame::FitToAspectRatio(int rec_width, int rec_height, float aspect_ratio) {
  // A ratio of 0 makes the height unbounded (or undefined for a zero width):
  // the request's height then limits, with no conversion of inf or NaN.
  float h = rec_width / aspect_ratio + 0.5f;
  // Example: request 300 by 100 at ratio 2 gives h 150, too tall, so the frame becomes 200 by 100;
  // a request of 200 by 100 gives h 100, which fits, so it stays 200 by 100.
  if (std::isnan(h) || rec_height < ClampToInt(h)) {
    height_ = rec_height;
    width_ = ClampToInt(aspect_ratio * rec_height + 0.5f);
  } else {
    height_ = ClampToInt(h);
    width_ = rec_width;
  }
}

// ---------------------------------------------------------------------------
// SingleParentFrame

SingleParentFrame::SingleParentFrame(WexelFrame* child) : child_(nullptr) { SetChild(child); }

// SetChild(nullptr) detaches and deletes the child.
SingleParentFrame::~SingleParentFrame() { SetChild(nullptr); }

void SingleParentFrame::SetChild(WexelFrame* frame) {
  // Marked dirty even when the same frame is set again.
  MarkSizeDirty();
  // Setting the current child again must not delete it.
  if (frame == child_) return;
  if (child_ != nullptr) {
    // Detached before delete, since the destructor asserts the frame has no parent.
    child_->SetParent(nullptr);
    delete child_;
  }
  child_ = frame;
  // SetParent gives the child this frame's window and focus frame.
  if (child_ != nullptr) child_->SetParent(this);
}

std::string SingleParentFrame::GetType() const { return "SingleParentFrame"; }

void SingleParentFrame::Render() const {
  if (child_ != nullptr && child_->IsVisible()) child_->Render();
}

bool SingleParentFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // A child that is its own focus frame gets no events from this parent; IsFocusMagnet skips it
  // the same way.
  if (child_ == nullptr || child_->IsOwnFocusFrame()) return false;
  return child_->OnKeyEvent(event, gained_focus);
}

void SingleParentFrame::Think(int dt) {
  if (child_ != nullptr) child_->Think(dt);
}

void SingleParentFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                    int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (child_ != nullptr) child_->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

bool SingleParentFrame::IsFocusMagnet(const KeyEvent& event) {
  if (child_ == nullptr || child_->IsOwnFocusFrame()) return false;
  return child_->IsFocusMagnet(event);
}

void SingleParentFrame::RecomputeSize(int rec_width, int rec_height) {
  if (child_ == nullptr) {
    // Without a child the frame fills the request.
    WexelFrame::RecomputeSize(rec_width, rec_height);
    return;
  }
  child_->UpdateSize(rec_width, rec_height);
  // The frame takes the child's size, which may differ from the request.
  width_ = child_->GetWidth();
  height_ = child_->GetHeight();
}

void SingleParentFrame::OnWindowResize(int width, int height) {
  // Dirtied before passing the resize on, so this frame resizes whatever its child does.
  MarkSizeDirty();
  if (child_ != nullptr) child_->OnWindowResize(width, height);
}

std::string SingleParentFrame::DebugTreeString(bool recurse, bool with_parents,
                                               const std::string& prefix) const {
  std::string result = WexelFrame::DebugTreeString(recurse, with_parents, prefix);
  // Each level of children is indented one more space.
  if (recurse && child_ != nullptr) result += child_->DebugTreeString(true, false, prefix + " ");
  return result;
}

void SingleParentFrame::SetWindow(WexelWindow* window) {
  window_ = window;
  // Only a child on a different window is updated; the overrides carry it further down.
  if (child_ != nullptr && child_->GetWindow() != window) child_->SetWindow(window);
}

void SingleParentFrame::OnWindowAttach() {
  if (child_ != nullptr) child_->OnWindowAttach();
}

void SingleParentFrame::OnWindowDetach() {
  if (child_ != nullptr) child_->OnWindowDetach();
}

void SingleParentFrame::SetFocusFrame(FocusFrame* focus_frame) {
  focus_frame_ = focus_frame;
  if (child_ != nullptr) child_->SetFocusFrame(focus_frame);
}

void SingleParentFrame::PropagateFocusChange() {
  OnFocusChange();
  if (child_ != nullptr) child_->PropagateFocusChange();
}

// ---------------------------------------------------------------------------
// MultiParentFrame
//
// Every walk over the children takes the next id before calling out: a
// child's callback may remove entries from the list.

MultiParentFrame::~MultiParentFrame() { MultiParentFrame::ClearChildren(); }

ListId MultiParentFrame::AddChild(WexelFrame* frame) {
  // The parent's size is marked dirty so the new child is sized on the next pass. An id of 0 ends
  // every walk below and marks an empty slot.
  MarkSizeDirty();
  ListId id = children_.push_back(frame);
  frame->SetParent(this);
  return id;
}

WexelFrame* MultiParentFrame::RemoveChildNoDelete(ListId id) {
  WexelFrame* frame = children_[id];
  children_.erase(id);
  // The frame is erased before it is detached; it then belongs to the caller.
  frame->SetParent(nullptr);
  return frame;
}

void MultiParentFrame::RemoveChild(ListId id) {
  WexelFrame* frame = children_[id];
  // Detached before delete, as the destructor asserts, and erased only after.
  frame->SetParent(nullptr);
  delete frame;
  children_.erase(id);
}

void MultiParentFrame::ClearChildren() {
  for (ListId id = children_.first(); id != 0;) {
    // The next id is taken before the child is deleted.
    ListId next = children_.next(id);
    WexelFrame* frame = children_[id];
    frame->SetParent(nullptr);
    delete frame;
    id = next;
  }
  children_.clear();
}

std::string MultiParentFrame::GetType() const { return "MultiParentFrame"; }

void MultiParentFrame::Render() const {
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    const WexelFrame* child = children_[id];
    // In 64 bits: a child placed near the int limits has its far edge beyond.
    if (child->IsVisible() &&
        static_cast<long long>(child->GetX()) + child->GetWidth() > clip_x1_ &&
        static_cast<long long>(child->GetY()) + child->GetHeight() > clip_y1_ &&
        child->GetX() <= clip_x2_ && child->GetY() <= clip_y2_) {
      child->Render();
    }
    id = next;
  }
}

bool MultiParentFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // Every child sees the event, even after one handled it.
  bool handled = false;
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    WexelFrame* child = children_[id];
    if (!child->IsOwnFocusFrame() && child->OnKeyEvent(event, gained_focus)) handled = true;
    id = next;
  }
  return handled;
}

void MultiParentFrame::Think(int dt) {
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->Think(dt);
    id = next;
  }
}

void MultiParentFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                   int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
    id = next;
  }
}

bool MultiParentFrame::IsFocusMagnet(const KeyEvent& event) {
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    WexelFrame* child = children_[id];
    // Stops at the first child that is a magnet.
    if (!child->IsOwnFocusFrame() && child->IsFocusMagnet(event)) return true;
    id = next;
  }
  return false;
}

void MultiParentFrame::RecomputeSize(int rec_width, int rec_height) {
  // Every child gets the full request and the frame takes the largest width and the largest
  // height, each on its own; with no children it is 0 by 0.
  width_ = 0;
  height_ = 0;
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    WexelFrame* child = children_[id];
    child->UpdateSize(rec_width, rec_height);
    width_ = std::max(width_, child->GetWidth());
    height_ = std::max(height_, child->GetHeight());
    id = next;
  }
}

void MultiParentFrame::OnWindowResize(int width, int height) {
  MarkSizeDirty();
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->OnWindowResize(width, height);
    id = next;
  }
}

std::string MultiParentFrame::DebugTreeString(bool recurse, bool with_parents,
                                              const std::string& prefix) const {
  std::string result = WexelFrame::DebugTreeString(recurse, with_parents, prefix);
  if (!recurse) return result;
  for (ListId id = children_.first(); id != 0; id = children_.next(id)) {
    // The last child's descendants get a space, so the '|' runs only down to the last sibling.
    bool is_last = children_.next(id) == 0;
    result += children_[id]->DebugTreeString(true, false, prefix + (is_last ? " " : "|"));
  }
  return result;
}

void MultiParentFrame::SetWindow(WexelWindow* window) {
  window_ = window;
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    WexelFrame* child = children_[id];
    if (child->GetWindow() != window) child->SetWindow(window);
    id = next;
  }
}

void MultiParentFrame::OnWindowAttach() {
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->OnWindowAttach();
    id = next;
  }
}

void MultiParentFrame::OnWindowDetach() {
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->OnWindowDetach();
    id = next;
  }
}

void MultiParentFrame::SetFocusFrame(FocusFrame* focus_frame) {
  focus_frame_ = focus_frame;
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->SetFocusFrame(focus_frame);
    id = next;
  }
}

void MultiParentFrame::PropagateFocusChange() {
  OnFocusChange();
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    children_[id]->PropagateFocusChange();
    id = next;
  }
}

// ---------------------------------------------------------------------------
// TableauFrame

ListId TableauFrame::AddChild(WexelFrame* frame, float rel_x, float rel_y, float horz_justify,
                              float vert_justify, int depth) {
  ListId result = MultiParentFrame::AddChild(frame);
  ChildPosition pos = {horz_justify, vert_justify, rel_x, rel_y, depth, 0};
  // Runs after MultiParentFrame::AddChild, so children_ already counts the new child when deciding
  // to compact; compaction rewrites order_index only for ids already in render_order_.
  pos.order_index = AppendToRenderOrder(result);
  // Both lists see the same pushes and erases, so they hand out the same id.
  WX_ASSERT_AT(kUnit, 505, ListId(child_pos_.push_back(pos)) == result);
  return result;
}

void TableauFrame::SetChildPosition(ListId id, float rel_x, float rel_y) {
  child_pos_[id].rel_x = rel_x;
  child_pos_[id].rel_y = rel_y;
  // RecomputeSize sizes children from rel and justify, so the child is dirtied, which dirties the
  // tableau and its ancestors too.
  children_[id]->MarkSizeDirty();
}

void TableauFrame::SetChildJustify(ListId id, float horz_justify, float vert_justify) {
  child_pos_[id].horz_justify = horz_justify;
  child_pos_[id].vert_justify = vert_justify;
  children_[id]->MarkSizeDirty();
}

void TableauFrame::SetChildDepth(ListId id, int depth) {
  // The old slot becomes a blank and the child goes to the end, where the append flags the order
  // for sorting by the new depth at the next Render. Size stays clean: depth only changes the draw
  // order.
  render_order_[child_pos_[id].order_index] = 0;
  child_pos_[id].depth = depth;
  child_pos_[id].order_index = AppendToRenderOrder(id);
}

WexelFrame* TableauFrame::RemoveChildNoDelete(ListId id) {
  // The slot is blanked before the erase, since its index is read from child_pos_.
  render_order_[child_pos_[id].order_index] = 0;
  is_order_dirty_ = true;
  child_pos_.erase(id);
  return MultiParentFrame::RemoveChildNoDelete(id);
}

void TableauFrame::RemoveChild(ListId id) {
  render_order_[child_pos_[id].order_index] = 0;
  is_order_dirty_ = true;
  child_pos_.erase(id);
  MultiParentFrame::RemoveChild(id);
}

// Removes children one by one through RemoveChild, so render_order_ and child_pos_ lose each entry
// along with its child.
void TableauFrame::ClearChildren() {
  while (children_.first() != 0) RemoveChild(children_.first());
}

int TableauFrame::AppendToRenderOrder(ListId id) {
  // Without renders in between, depth changes and removals would only ever
  // add blank slots.
  if (render_order_.size() >= 2 * static_cast<size_t>(children_.size())) CompactRenderOrder();
  render_order_.push_back(id);
  is_order_dirty_ = true;
  return static_cast<int>(render_order_.size()) - 1;
}

void TableauFrame::CompactRenderOrder() const {
  // Drops the blanks, then sets each survivor's order_index to its new slot.
  render_order_.erase(std::remove(render_order_.begin(), render_order_.end(), 0),
                      render_order_.end());
  for (size_t i = 0; i < render_order_.size(); ++i) {
    child_pos_[render_order_[i]].order_index = static_cast<int>(i);
  }
}

void TableauFrame::SortRenderOrder() const {
  std::stable_sort(render_order_.begin(), render_order_.end(), [this](ListId a, ListId b) {
    // Blanks sort after every child.
    if (a == 0 || b == 0) return a != 0 && b == 0;
    // Stable: at equal depth children keep their order, so the one appended last, by AddChild or
    // SetChildDepth, is drawn last. Lower depths are drawn first.
    return child_pos_[a].depth < child_pos_[b].depth;
  });
  // The blanks are all at the end now.
  CompactRenderOrder();
  is_order_dirty_ = false;
}

std::string TableauFrame::GetType() const { return "TableauFrame"; }

void TableauFrame::Render() const {
  if (is_order_dirty_) SortRenderOrder();
  // By index, skipping blanks: a child's Render may change the order.
  for (size_t i = 0; i < render_order_.size(); ++i) {
    ListId id = render_order_[i];
    if (id != 0 && children_[id]->IsVisible()) children_[id]->Render();
  }
}

void TableauFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    WexelFrame* child = children_[id];
    const ChildPosition& pos = child_pos_[id];
    // Anchor at rel times the tableau's size, shifted back by justify times the child's size.
    // Example: width 200, rel 0.5, child 50 wide, justify 0.5: x + 100 - 25 = x + 75.
    int child_x = x + ClampToInt(width_ * pos.rel_x - child->GetWidth() * pos.horz_justify);
    int child_y = y + ClampToInt(height_ * pos.rel_y - child->GetHeight() * pos.vert_justify);
    child->SetPosition(child_x, child_y, clip_x1, clip_y1, clip_x2, clip_y2);
    id = next;
  }
}

namespace {

// The share of the tableau's extent left to a child anchored at rel whose
// point justify sits on the anchor.
float RoomFraction(float rel, float justify) {
  // Example: rel 0.25 and justify 0.5 give min(0.5, 1.5) = 0.5, so a centred child spans 0 to 0.5
  // and stays inside. Justify 0 and 1 are handled apart, as they would divide by zero.
  if (justify == 0) return 1 - rel;
  if (justify == 1) return rel;
  return std::min(rel / justify, (1 - rel) / (1 - justify));
}

}  // namespace

void TableauFrame::RecomputeSize(int rec_width, int rec_height) {
  // The tableau always takes the full request, whatever its children.
  width_ = rec_width;
  height_ = rec_height;
  for (ListId id = children_.first(); id != 0;) {
    ListId next = children_.next(id);
    const ChildPosition& pos = child_pos_[id];
    float fx = RoomFraction(pos.rel_x, pos.horz_justify);
    float fy = RoomFraction(pos.rel_y, pos.vert_justify);
    // An anchor outside 0 to 1 gives a negative room, which UpdateSize raises to 1.
    children_[id]->UpdateSize(ClampToInt(fx * rec_width), ClampToInt(fy * rec_height));
    id = next;
  }
}
