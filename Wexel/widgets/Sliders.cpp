/*
 * Implements scroll bars in two layers. DummySliderFrame keeps the total, the tab size and the
 * position, maps positions to pixels along the bar between its two arrow buttons, and draws
 * through the SliderView. SliderFrame wraps it and turns input into new positions: arrow-button
 * presses in Think, page keys and mouse presses in OnKeyEvent. Every position change goes through
 * SetTabPosition, which clamps the position and then lays out the tab rectangle again. The pixel
 * mapping means nothing until RecomputeSize has run, because the bar and tab lengths both start at
 * 0.
 */
#include "Wexel/widgets/Sliders.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/WidgetKeys.h"

namespace {

// Direction codes handed to the button factory: the decrement button gets up or left, the
// increment button down or right.
constexpr int kLeft = 3, kUp = 0, kRight = 1, kDown = 2;

// Products of sizes and pixels are formed in 64 bits, so content of any
// int size converts without overflow.
int ClampToInt(int64_t value) {
  return int(std::min<int64_t>(std::max<int64_t>(value, INT_MIN), INT_MAX));
}

// A tenth and nine tenths of the visible part, rounded up.
int ArrowStep(int tab_size) { return ClampToInt((int64_t(tab_size) + 9) / 10); }
// For a tab size of 95, ArrowStep gives (95 + 9) / 10 = 10 and PageStep gives (855 + 9) / 10 = 86.
// A tab of 1 still moves by 1 rather than 0.
int PageStep(int tab_size) { return ClampToInt((9 * int64_t(tab_size) + 9) / 10); }

}  // namespace

// ---------------------------------------------------------------------------
// The numbers and the look

DummySliderFrame::DummySliderFrame(bool is_vertical, int tab_size, int total_size, int position,
                                   SliderButtonFactory make_button, SliderView* view)
    : is_vertical_(is_vertical ? 1 : 0),
      dec_button_(make_button(is_vertical ? kUp : kLeft, view->GetArrowView(),
                              view->GetButtonView())),
      inc_button_(make_button(is_vertical ? kDown : kRight, view->GetArrowView(),
                              view->GetButtonView())),
      tab_size_(tab_size),
      total_size_(total_size),
      position_(position),
      view_(view) {
  AddChild(dec_button_);
  AddChild(inc_button_);
}

std::string DummySliderFrame::GetType() const { return "DummySliderFrame"; }

int DummySliderFrame::GetLastPosition() const {
  return ClampToInt(int64_t(total_size_) - tab_size_);
}

void DummySliderFrame::SetTabPosition(int position) {
  // With total 100 and tab 30, the last position is 70, so 85 becomes 70 and -5 becomes 0.
  position_ = std::min(std::max(position, 0), GetLastPosition());
  RecomputeTab();
}

void DummySliderFrame::SetTotalSize(int size) {
  // Going back through SetTabPosition clamps the old position to the new range and refreshes the
  // tab rectangle.
  total_size_ = size;
  SetTabPosition(position_);
}

void DummySliderFrame::SetTabSize(int size) {
  tab_size_ = size;
  SetTabPosition(position_);
}

void DummySliderFrame::GetTabCoords(int* x1, int* y1, int* x2, int* y2) const {
  *x1 = tab_x1_;
  *y1 = tab_y1_;
  *x2 = tab_x2_;
  *y2 = tab_y2_;
}

int DummySliderFrame::GetBarPixel(int x, int y) const {
  return IsVertical() ? y - dec_button_->GetHeight() : x - dec_button_->GetWidth();
}

int DummySliderFrame::PositionToPixel(int position) const {
  // When everything is visible the tab sits at pixel 0. This also keeps the division below away
  // from a zero or negative range.
  if (tab_size_ >= total_size_) return 0;
  // The free pixels (bar length minus tab length) are shared out over positions 0 .. total - tab,
  // truncating. With 80 free pixels and a range of 800, position 409 maps to pixel 40.
  return ClampToInt(int64_t(position) * (int64_t(bar_length_) - tab_length_) /
                    (int64_t(total_size_) - tab_size_));
}

int DummySliderFrame::PixelToPosition(int pixel) const {
  const int64_t bar = int64_t(bar_length_) - tab_length_;
  const int64_t range = int64_t(total_size_) - tab_size_;
  if (bar <= 0 || range <= 0) return 0;
  // Pixels saturate at the top of the int range, where every position fits.
  if (pixel == INT_MAX) return INT_MAX;
  // From the first guess, up while the next position's pixel still fits.
  // Pixels grow with positions, so the climb may start just below the
  // answer instead: a long content on a short bar would take millions of
  // steps.
  const int64_t first = int64_t(pixel) * range / bar - 1;
  // For a non-negative pixel, near is ceil((pixel + 1) * range / bar) - 1, the largest r with r *
  // bar < (pixel + 1) * range. With bar 80, range 800 and pixel 40, first is 399 and near is 409.
  // The search starts at 407 and climbs to 409, since position 410 maps to pixel 41.
  const int64_t near = pixel >= 0 ? ((int64_t(pixel) + 1) * range + bar - 1) / bar - 1
                                  : int64_t(pixel) * range / bar;
  int64_t r = std::max(first, near - 2);
  while (r < INT_MAX && PositionToPixel(ClampToInt(r + 1)) <= pixel) ++r;
  return ClampToInt(r);
}

void DummySliderFrame::RecomputeTab() {
  // The view gets the bar's own extent and whether it is horizontal. Its minimum overrides the
  // proportional length when larger.
  const int min_length = IsVertical() ? view_->GetMinTabLength(width_, bar_length_, false)
                                      : view_->GetMinTabLength(bar_length_, height_, true);
  // With nothing to scroll, or no whole to divide by, the tab fills the bar.
  if (tab_size_ < total_size_ && total_size_ > 0) {
    // A tab of 200 out of a total of 1000 on a 100-pixel bar gives 200 * 99 / 1000 = 19 pixels.
    tab_length_ = std::max(
        ClampToInt(int64_t(tab_size_) * (int64_t(bar_length_) - 1) / total_size_), min_length);
  } else {
    tab_length_ = bar_length_;
  }
  const int offset = PositionToPixel(position_);
  // The tab rectangle is relative to the frame. It spans the full thickness and starts after the
  // decrement button, shifted by the position's pixel.
  if (IsVertical()) {
    const int start = offset + dec_button_->GetHeight();
    tab_x1_ = 0;
    tab_y1_ = start;
    tab_x2_ = width_ - 1;
    tab_y2_ = start + tab_length_ - 1;
  } else {
    const int start = offset + dec_button_->GetWidth();
    tab_x1_ = start;
    tab_y1_ = 0;
    tab_x2_ = start + tab_length_ - 1;
    tab_y2_ = height_ - 1;
  }
}

void DummySliderFrame::RecomputeSize(int rec_width, int rec_height) {
  // Each button is offered half the requested length and keeps whatever size it takes; the bar is
  // what remains between them.
  const int thickness = view_->GetWidth(rec_width, rec_height, !IsVertical());
  int bar;
  if (IsVertical()) {
    dec_button_->UpdateSize(thickness, rec_height / 2);
    inc_button_->UpdateSize(thickness, rec_height / 2);
    width_ = thickness;
    height_ = rec_height;
    bar = rec_height - dec_button_->GetHeight() - inc_button_->GetHeight();
  } else {
    dec_button_->UpdateSize(rec_width / 2, thickness);
    inc_button_->UpdateSize(rec_width / 2, thickness);
    width_ = rec_width;
    height_ = thickness;
    bar = rec_width - dec_button_->GetWidth() - inc_button_->GetWidth();
  }
  // A change of thickness alone leaves the tab where it was.
  if (bar != bar_length_) {
    // Since bar_length_ starts at 0, the first sizing that yields a non-zero bar lays out the tab.
    bar_length_ = bar;
    RecomputeTab();
  }
}

void DummySliderFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                   int clip_y2) {
  dec_button_->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The increment button is placed against the far corner, so it ends where the frame ends.
  inc_button_->SetPosition(x + width_ - inc_button_->GetWidth(),
                           y + height_ - inc_button_->GetHeight(), clip_x1, clip_y1, clip_x2,
                           clip_y2);
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

void DummySliderFrame::Render() const {
  // The frame and the tab reach the view in absolute, inclusive coordinates.
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, !IsVertical(), HasPrimaryFocus(),
                x_ + tab_x1_, y_ + tab_y1_, x_ + tab_x2_, y_ + tab_y2_, dec_button_, inc_button_);
}

// ---------------------------------------------------------------------------
// The behaviour

SliderFrame::SliderFrame(bool is_vertical, int tab_size, int total_size, int position,
                         SliderView* view)
    : SingleParentFrame(new DummySliderFrame(is_vertical, tab_size, total_size, position,
                                             MakeSliderButton, view)),
      mouse_mode_(kMouseNone),
      drag_offset_(0),
      drag_pixel_(0) {}

DummySliderFrame* SliderFrame::GetSlider() const { return static_cast<DummySliderFrame*>(child_); }

std::string SliderFrame::GetType() const { return "SliderFrame"; }

void SliderFrame::Think(int dt) {
  DummySliderFrame* s = GetSlider();
  const int step = ArrowStep(s->GetTabSize());
  // Each press, double press and repeat of an arrow steps once; with both
  // arrows down neither moves.
  if (s->GetDecButton()->GetButtonState().is_pressed_frame() &&
      !s->GetIncButton()->GetDummy()->IsDown()) {
    // The step is clamped twice: first in 64 bits to the int range, then by SetTabPosition to 0 ..
    // last.
    s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) - step));
  }
  if (s->GetIncButton()->GetButtonState().is_pressed_frame() &&
      !s->GetDecButton()->GetDummy()->IsDown()) {
    s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) + step));
  }
  decrement_page_keys_.GetState().BeginFrame();
  increment_page_keys_.GetState().BeginFrame();
  child_->Think(dt);
}

bool SliderFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  DummySliderFrame* s = GetSlider();
  const int step = PageStep(s->GetTabSize());
  int type;

  // A page key counts as handled only while the tab can still move that way, so at an end the
  // event is reported as unhandled.
  const bool can_dec = s->GetPosition() != 0;
  bool handled = decrement_page_keys_.OnKeyEvent(event, &type) && can_dec;
  if (can_dec && IsPressType(type)) {
    s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) - step));
    // The ping covers the slider's whole area, given as fractions 0 to 1 of its size, and is not
    // centred.
    AddPing(new RelativePing(this, 0, 0, 1, 1, false));
  }
  // can_inc is read after any decrement above, so it sees the updated position.
  const bool can_inc = s->GetPosition() != s->GetLastPosition();
  handled = (increment_page_keys_.OnKeyEvent(event, &type) && can_inc) || handled;
  if (can_inc && IsPressType(type)) {
    s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) + step));
    AddPing(new RelativePing(this, 0, 0, 1, 1, false));
  }

  const int mouse_x = input()->GetMouseX(), mouse_y = input()->GetMouseY();
  // p is negative over the decrement button and at least the bar length over the increment button;
  // on_bar excludes both.
  const int p = s->GetBarPixel(mouse_x - x_, mouse_y - y_);
  if (HasKey(event, kGuiKeyPrimaryClick)) {
    int x1, y1, x2, y2;
    s->GetTabCoords(&x1, &y1, &x2, &y2);
    const int a = s->GetBarPixel(x1, y1), b = s->GetBarPixel(x2, y2);
    const bool on_bar =
        IsPointVisible(mouse_x, mouse_y) && p >= 0 && p <= s->GetBarLength() - 1;
    if (IsNewPressType(event.type) && on_bar) {
      handled = true;
      if (a <= p && p <= b) {
        mouse_mode_ = kMouseDragging;
        drag_pixel_ = p;
        // The grab point is snapped to the pixel of the position under the mouse. With the tab at
        // 40 and a press at 45, the offset is 5, so moving the mouse to 60 asks for the position
        // at pixel 55.
        drag_offset_ = s->PositionToPixel(s->PixelToPosition(p)) - a;
      } else {
        mouse_mode_ = kMousePaging;
      }
    }
    // The press that starts paging already pages, and so does each repeat.
    if (IsPressType(event.type) && mouse_mode_ == kMousePaging && on_bar) {
      handled = true;
      // Paging moves toward the mouse and stops once the tab covers it, because then neither
      // branch fires.
      if (p < a) s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) - step));
      if (p > b) s->SetTabPosition(ClampToInt(int64_t(s->GetPosition()) + step));
    }
    if (event.type == KeyEvent::Release) mouse_mode_ = kMouseNone;
  }
  // The drag follows the mouse anywhere, through the time steps too.
  if (mouse_mode_ == kMouseDragging && p != drag_pixel_) {
    // drag_pixel_ stays at the starting pixel, so the tab moves only after the mouse has left that
    // pixel. SetTabPosition clamps PixelToPosition's unclamped result.
    s->SetTabPosition(s->PixelToPosition(ClampToInt(int64_t(p) - drag_offset_)));
  }
  // The child, which holds the arrow buttons, also sees every event; the event counts as handled
  // if either side handles it.
  return SingleParentFrame::OnKeyEvent(event, gained_focus) || handled;
}

void SliderFrame::OnFocusChange() {
  // Losing focus drops any drag or paging, so a release missed while unfocused cannot leave the
  // tab following the mouse.
  if (!IsInFocus()) mouse_mode_ = kMouseNone;
}
