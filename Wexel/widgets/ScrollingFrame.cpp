/*
 * Shows content larger than its room through a ClippedFrame, adding a horizontal or vertical
 * SliderFrame only when the content overflows that way. Each bar's position is the scroll offset.
 * RecomputeSize picks the bars and the view size and rescales the old scroll positions to the new
 * geometry. SetPosition places the content shifted by the scroll and the bars beside the view,
 * then runs the relative scrolls that ScrollToRelative queued, since those need final sizes. A
 * ping from the content scrolls it into view and is passed on, shifted by the move. ScrollingFrame
 * wraps all this in a FocusFrame.
 */
#include "Wexel/widgets/ScrollingFrame.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/Sliders.h"

namespace {

const char kUnit[] = "Wexel/WexelFrameWidgets";

// An absent bar means no scroll on that axis.
int PositionOf(const SliderFrame* bar) { return bar != nullptr ? bar->GetSlider()->GetPosition() : 0; }

}  // namespace

UnfocusableScrollingFrame::UnfocusableScrollingFrame(WexelFrame* content, SliderView* slider_view)
    : content_(content), clipped_(new ClippedFrame(content)), slider_view_(slider_view) {
  WX_ASSERT(kUnit, content != 0);
  AddChild(clipped_);
}

std::string UnfocusableScrollingFrame::GetType() const { return "UnfocusableScrollingFrame"; }

int UnfocusableScrollingFrame::GetScrollX() const { return PositionOf(horz_bar_); }
int UnfocusableScrollingFrame::GetScrollY() const { return PositionOf(vert_bar_); }

SliderFrame* UnfocusableScrollingFrame::MakeBar(bool is_vertical) {
  // The bar starts with an empty range; RecomputeSize gives it its real sizes.
  auto* bar = new SliderFrame(is_vertical, 0, 0, 0, slider_view_);
  DummySliderFrame* s = bar->GetSlider();
  s->GetDecButton()->GetHotKeyTracker().AddHotKey(is_vertical ? kGuiKeyScrollUp : kGuiKeyScrollLeft);
  s->GetIncButton()->GetHotKeyTracker().AddHotKey(is_vertical ? kGuiKeyScrollDown
                                                              : kGuiKeyScrollRight);
  // Line keys go to the arrow buttons, while page keys go to the bar itself.
  bar->GetDecrementPageKeys().AddHotKey(is_vertical ? kGuiKeyPageUp : kGuiKeyPageLeft);
  bar->GetIncrementPageKeys().AddHotKey(is_vertical ? kGuiKeyPageDown : kGuiKeyPageRight);
  return bar;
}

void UnfocusableScrollingFrame::RecomputeSize(int rec_width, int rec_height) {
  const int old_view_width = view_width_, old_view_height = view_height_;
  const int old_content_width = content_->GetWidth(), old_content_height = content_->GetHeight();
  // These old values are captured before anything changes, for RescaleScroll at the end.
  const int old_x = GetScrollX(), old_y = GetScrollY();
  // The bars are remembered but count as absent until the content asks for
  // them again; a remembered bar is still our child and is not added twice.
  SliderFrame* const old_horz = horz_bar_;
  SliderFrame* const old_vert = vert_bar_;
  horz_bar_ = vert_bar_ = nullptr;

  // Room smaller than a bar is thick leaves an empty view, never a
  // negative one.
  view_width_ = rec_width;
  view_height_ = rec_height;
  // Adding one bar shrinks the view and may call for the other bar, so passes repeat until one
  // adds nothing. Each bar is added at most once, so there are at most three passes. Example: room
  // 100×100 with content 95×120; pass one adds the vertical bar and the view narrows to 90 (for a
  // bar 10 wide); pass two then needs the horizontal bar; pass three adds nothing.
  for (bool added = true; added;) {
    added = false;
    // The content is offered the current view size each pass, so its size may change as bars take
    // room.
    clipped_->UpdateSize(view_width_, view_height_);
    if (view_width_ < content_->GetWidth() && horz_bar_ == nullptr) {
      horz_bar_ = old_horz != nullptr ? old_horz : MakeBar(false);
      // The child id is stored only for a new bar, and later removes it.
      if (horz_bar_ != old_horz) horz_bar_id_ = AddChild(horz_bar_);
      // The bar is first sized against the full room; it is shortened below once both bars are
      // known.
      horz_bar_->UpdateSize(rec_width, rec_height);
      view_height_ = std::max(view_height_ - horz_bar_->GetHeight(), 0);
      added = true;
    }
    // Already sees the height a horizontal bar just took.
    if (view_height_ < content_->GetHeight() && vert_bar_ == nullptr) {
      vert_bar_ = old_vert != nullptr ? old_vert : MakeBar(true);
      if (vert_bar_ != old_vert) vert_bar_id_ = AddChild(vert_bar_);
      vert_bar_->UpdateSize(rec_width, rec_height);
      view_width_ = std::max(view_width_ - vert_bar_->GetWidth(), 0);
      added = true;
    }
  }
  if (horz_bar_ != nullptr && vert_bar_ != nullptr) {
    // Neither runs into the other's corner.
    horz_bar_->UpdateSize(view_width_, rec_height);
    vert_bar_->UpdateSize(rec_width, view_height_);
  }
  // Content that fits gets a view of its own size.
  if (horz_bar_ == nullptr) view_width_ = content_->GetWidth();
  if (vert_bar_ == nullptr) view_height_ = content_->GetHeight();
  width_ = view_width_ + (vert_bar_ != nullptr ? vert_bar_->GetWidth() : 0);
  height_ = view_height_ + (horz_bar_ != nullptr ? horz_bar_->GetHeight() : 0);

  // Bars remembered from before but no longer needed leave the children only now, after all sizes
  // are settled.
  if (old_horz != nullptr && horz_bar_ == nullptr) RemoveChild(horz_bar_id_);
  if (old_vert != nullptr && vert_bar_ == nullptr) RemoveChild(vert_bar_id_);

  if (horz_bar_ != nullptr) {
    DummySliderFrame* s = horz_bar_->GetSlider();
    // The tab is the view and the total is the content, so the slider's range is how far the view
    // can move.
    s->SetTabSize(view_width_);
    s->SetTotalSize(content_->GetWidth());
    s->SetTabPosition(RescaleScroll(old_x, old_view_width, old_content_width, view_width_,
                                    content_->GetWidth()));
  }
  if (vert_bar_ != nullptr) {
    DummySliderFrame* s = vert_bar_->GetSlider();
    s->SetTabSize(view_height_);
    s->SetTotalSize(content_->GetHeight());
    s->SetTabPosition(RescaleScroll(old_y, old_view_height, old_content_height, view_height_,
                                    content_->GetHeight()));
  }
}

void UnfocusableScrollingFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                            int clip_y2) {
  std::vector<PendingScroll> requests;
  // The queue is taken before anything runs, so each request taken runs once, and a request queued
  // meanwhile waits for the next call.
  requests.swap(pending_scrolls_);
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The content is clipped to the view rectangle. The max turns an empty view into a single pixel
  // instead of an inverted rectangle.
  clipped_->SetFixedClip(x, y, x + std::max(view_width_ - 1, 0), y + std::max(view_height_ - 1, 0));
  // The content is drawn shifted up and left by the scroll offsets.
  clipped_->SetPosition(x - GetScrollX(), y - GetScrollY(), clip_x1, clip_y1, clip_x2, clip_y2);
  if (horz_bar_ != nullptr)
    horz_bar_->SetPosition(x, y + view_height_, clip_x1, clip_y1, clip_x2, clip_y2);
  if (vert_bar_ != nullptr)
    vert_bar_->SetPosition(x + view_width_, y, clip_x1, clip_y1, clip_x2, clip_y2);

  for (const PendingScroll& r : requests) {
    const int w = content_->GetWidth(), h = content_->GetHeight();
    // Each request is a fraction of the content's current size, with a half added before
    // conversion: 0.5 of a width of 300 gives 150.5.
    ScrollBar(horz_bar_, view_width_, w, ToPixels(r.x1 * w + 0.5), ToPixels(r.x2 * w + 0.5),
              r.center);
    ScrollBar(vert_bar_, view_height_, h, ToPixels(r.y1 * h + 0.5), ToPixels(r.y2 * h + 0.5),
              r.center);
    Replace();
  }
}

void UnfocusableScrollingFrame::HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2,
                                                bool center) {
  // Pings from the bars are passed up unchanged.
  if (child != clipped_) {
    AddPing(new AbsolutePing(this, x1, y1, x2, y2, center));
    return;
  }
  const int old_x = content_->GetX(), old_y = content_->GetY();
  const int sx = GetScrollX(), sy = GetScrollY();
  // Adding the current scroll offsets turns the rectangle into the content coordinates the bars
  // use.
  ScrollBar(horz_bar_, view_width_, content_->GetWidth(), x1 + sx, x2 + sx, center);
  ScrollBar(vert_bar_, view_height_, content_->GetHeight(), y1 + sy, y2 + sy, center);
  Replace();
  // Enclosing frames bring the same rectangle, where it is now, into view.
  const int dx = content_->GetX() - old_x, dy = content_->GetY() - old_y;
  AddPing(new AbsolutePing(this, x1 + dx, y1 + dy, x2 + dx, y2 + dy, center));
}

void UnfocusableScrollingFrame::ScrollBar(SliderFrame* bar, int view, int content, int r1, int r2,
                                          bool center) {
  if (bar == nullptr) return;
  DummySliderFrame* s = bar->GetSlider();
  s->SetTabPosition(ScrollTo(s->GetPosition(), view, content, r1, r2, center));
}

// Unlike a ping, this takes content coordinates directly.
void UnfocusableScrollingFrame::ScrollToView(int x1, int y1, int x2, int y2, bool center) {
  ScrollBar(horz_bar_, view_width_, content_->GetWidth(), x1, x2, center);
  ScrollBar(vert_bar_, view_height_, content_->GetHeight(), y1, y2, center);
  Replace();
}

void UnfocusableScrollingFrame::ScrollToRelative(float x1, float y1, float x2, float y2,
                                                 bool center) {
  // The request is only queued and takes effect in the next SetPosition.
  pending_scrolls_.push_back({x1, y1, x2, y2, center});
}

void UnfocusableScrollingFrame::MoveBar(SliderFrame* bar, int tenths) {
  if (bar == nullptr) return;
  DummySliderFrame* s = bar->GetSlider();
  // The step is a rounded-up tenth of the view per unit. With a tab of 95, 9 tenths give
  // (855+9)/10 = 86 and 1 tenth gives 10. A zero tab gives no step.
  const int64_t step = (int64_t(std::abs(tenths)) * s->GetTabSize() + 9) / 10;
  const int64_t to = int64_t(s->GetPosition()) + (tenths < 0 ? -step : step);
  // The sum is computed in 64 bits and clamped, so a position near the int limits cannot overflow.
  s->SetTabPosition(int(std::min<int64_t>(std::max<int64_t>(to, INT_MIN), INT_MAX)));
}

// A line moves a tenth of the view and a page moves nine tenths.
void UnfocusableScrollingFrame::ScrollUp() { MoveBar(vert_bar_, -1); }
void UnfocusableScrollingFrame::ScrollDown() { MoveBar(vert_bar_, 1); }
void UnfocusableScrollingFrame::ScrollLeft() { MoveBar(horz_bar_, -1); }
void UnfocusableScrollingFrame::ScrollRight() { MoveBar(horz_bar_, 1); }
void UnfocusableScrollingFrame::PageUp() { MoveBar(vert_bar_, -9); }
void UnfocusableScrollingFrame::PageDown() { MoveBar(vert_bar_, 9); }
void UnfocusableScrollingFrame::PageLeft() { MoveBar(horz_bar_, -9); }
void UnfocusableScrollingFrame::PageRight() { MoveBar(horz_bar_, 9); }

ScrollingFrame::ScrollingFrame(WexelFrame* content, SliderView* slider_view)
    : FocusFrame(nullptr), inner_(new UnfocusableScrollingFrame(content, slider_view)) {
  // The FocusFrame starts empty and takes the inner frame as its child here.
  SetChild(inner_);
}

std::string ScrollingFrame::GetType() const { return "ScrollingFrame"; }
