/*
 * Implements single-child layout frames that clip, pad, enforce minimum, recommended and maximum
 * sizes, and scroll. Each frame's RecomputeSize sizes its child first (through SizeChild or
 * SizeInsideMargins), then derives its own size and the child's offset, which SetPosition applies;
 * sizing must therefore run before placing. Fractional sizes are multiplied in float against the
 * window's sides and turned into pixels by ToPixels, which clamps them to ±kMaxPixels.
 * MaxSizeFrame wraps its content in a ClippedFrame viewport and keeps a non-positive scroll
 * offset. It rescales that offset on resize and serves queued relative scrolls and child pings
 * through ScrollTo.
 */
#include "Wexel/frames/LayoutFrames.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/Ping.h"

namespace {

constexpr const char* kUnit = "Wexel/WexelFrameBase";

// Far beyond any screen, yet sums of a few of them stay inside an int.
constexpr int kMaxPixels = 1000000000;

// Fractions of sizes are taken in single precision, so 0.7 of 600 is 420.
int Fraction(float fraction, int size) { return ToPixels(fraction * static_cast<float>(size)); }

// A fraction of a window side in pixels, or the request for kUseRequest.
int FractionOrRequest(float fraction, int window_side, int request) {
  // The marker is matched exactly; every other value, including negative ones, is scaled as a
  // fraction of window_side.
  return fraction == kUseRequest ? request : Fraction(fraction, window_side);
}

// The limit of a Max frame in one direction.
int MaxLimit(float fraction, int window_side, int request) {
  // kNoLimit becomes kMaxPixels, so the later std::min with the content size picks the content
  // whenever it is narrower than kMaxPixels.
  return fraction == kNoLimit ? kMaxPixels : FractionOrRequest(fraction, window_side, request);
}

// Negative room (a child larger than the minimum) is clamped to 0, so such a child gets offset 0;
// e.g. justify 0.5 with room 100 gives 50, with room -40 gives 0.
int Justified(float justify, int room) { return Fraction(justify, std::max(room, 0)); }

// Sizes the child, if there is one, for the request and writes its size;
// without a child the outputs are left as they are.
void SizeChild(WexelFrame* child, int rec_width, int rec_height, int* width, int* height) {
  if (child == nullptr) return;
  // The child picks its own size from the request; the outputs take the child's answer, which may
  // differ from the request.
  child->UpdateSize(rec_width, rec_height);
  *width = child->GetWidth();
  *height = child->GetHeight();
}

// The padded frames: the child inside the margins, the frame the child plus
// the margins, or the request without a child. The child's request may be 0
// or negative; sizing raises it to 1.
void SizeInsideMargins(WexelFrame* child, int rec_width, int rec_height, int left, int top,
                       int right, int bottom, int* width, int* height) {
  *width = rec_width;
  *height = rec_height;
  // Without a child the margins are ignored and the frame keeps the full request.
  if (child == nullptr) return;
  // Example: a request of 200 x 100 with margins 10, 5, 10, 5 asks the child for 180 x 90; a child
  // answering 150 x 40 makes the frame 170 x 50.
  SizeChild(child, rec_width - left - right, rec_height - top - bottom, width, height);
  *width += left + right;
  *height += top + bottom;
}

}  // namespace

int WindowWidth(const WexelWindow* window) {
  return window != nullptr ? window->GetWidth() : 0;
}

int WindowHeight(const WexelWindow* window) {
  return window != nullptr ? window->GetHeight() : 0;
}

// NaN and out-of-range values are handled before the cast, since converting them to int is
// undefined; e.g. 2.5e9 gives 1000000000 and -3.7 gives -3.
int ToPixels(double value) {
  if (std::isnan(value)) return 0;
  if (value >= kMaxPixels) return kMaxPixels;
  if (value <= -kMaxPixels) return -kMaxPixels;
  return static_cast<int>(value);
}

namespace {

// Held within -INT_MAX..INT_MAX, so that callers may negate it.
int ClampScroll(int64_t value) {
  return int(std::min<int64_t>(std::max<int64_t>(value, -INT_MAX), INT_MAX));
}

}  // namespace

// Sums of coordinates are formed in 64 bits: ranges may lie near the ends
// of the int range.
int ScrollTo(int pos, int view, int content, int r1, int r2, bool center) {
  // When the whole content fits in the view there is nothing to scroll, whatever the range.
  if (view >= content) return 0;
  const int64_t p = pos, v = view, a = r1, b = r2;
  // Centres the range's midpoint in the view; e.g. view 100 and range 200..219 give (200 + 219 -
  // 100) / 2 = 159, showing 159..258.
  if (center) return ClampScroll((a + b - v) / 2);
  // The range is no longer than the view, since b - a + 1 <= v.
  if (b < a + v) {
    // The range fits: move only as far as needed.
    if (a < p) return ClampScroll(a);
    // The range ends past the view: align its end with the view's last pixel; e.g. pos 0, view 100
    // and range 150..179 give 80, showing 80..179.
    if (b >= p + v) return ClampScroll(b - v + 1);
    // Already fully visible: keep the position.
    return ClampScroll(p);
  }
  // The range is at least as large as the view: show as much of it as fits.
  if (b < p + v) return ClampScroll(b - v + 1);
  // Otherwise jump to the range start if the view begins before it, else keep the position, which
  // already lies inside the range; e.g. pos 0, view 100 and range 50..300 give 50.
  return ClampScroll(std::max(p, a));
}

// Example: pos 50 with old view 100 in content 300 is a quarter of the 200 scrollable pixels; with
// new view 200 in content 300 it becomes 25. Doubles keep the differences and the product from
// overflowing int.
int RescaleScroll(int pos, int old_view, int old_content, int new_view, int new_content) {
  // An unchanged view size keeps the position even if the content size changed.
  if (new_view == old_view) return pos;
  // Nothing was scrollable before, so start at the top.
  if (old_view >= old_content) return 0;
  // The scrolled fraction pos / (old_content - old_view), in its exact form.
  return ToPixels((static_cast<double>(new_content) - new_view) * pos /
                  (static_cast<double>(old_content) - old_view));
}

// ---------------------------------------------------------------------------
// ClippedFrame

ClippedFrame::ClippedFrame(WexelFrame* child)
    : SingleParentFrame(child),
      clips_to_self_(true),
      fixed_x1_(0),
      fixed_y1_(0),
      fixed_x2_(0),
      fixed_y2_(0) {}

// Once called, clips_to_self_ stays false; the fixed rectangle is still intersected with the clip
// passed to SetPosition.
void ClippedFrame::SetFixedClip(int x1, int y1, int x2, int y2) {
  clips_to_self_ = false;
  fixed_x1_ = x1;
  fixed_y1_ = y1;
  fixed_x2_ = x2;
  fixed_y2_ = y2;
}

std::string ClippedFrame::GetType() const { return "ClippedFrame"; }

void ClippedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  // Starts from the fixed rectangle and replaces it with the frame's own box when self-clipping;
  // width_ and height_ must come from an earlier sizing.
  int x1 = fixed_x1_, y1 = fixed_y1_, x2 = fixed_x2_, y2 = fixed_y2_;
  // Example: a frame at x 10 and 50 wide inside a parent clip of 0..40 gets a clip of 10..40.
  if (clips_to_self_) {
    x1 = x;
    y1 = y;
    x2 = x + width_ - 1;
    y2 = y + height_ - 1;
  }
  // May come out empty; Render then draws nothing.
  SingleParentFrame::SetPosition(x, y, std::max(clip_x1, x1), std::max(clip_y1, y1),
                                 std::min(clip_x2, x2), std::min(clip_y2, y2));
}

void ClippedFrame::Render() const {
  // An empty clip draws nothing and leaves the GL scissor state untouched.
  if (clip_x2_ < clip_x1_ || clip_y2_ < clip_y1_) return;

  // glScissor needs the drawable's height to flip rows; e.g. height 600 and clip rows 100..199
  // give a scissor at y 400 with height 100, GL rows 400..499.
  GLint window_height = WindowHeight(window_);
  if (window_ == nullptr) {
    // Outside a window the viewport is the best guess at the drawable.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    window_height = viewport[3];
  }

  // Nested clipped frames restore each other's boxes.
  bool was_enabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLint old_box[4] = {0, 0, 0, 0};
  if (was_enabled) {
    // The outer box is saved so it can be put back after the child renders.
    glGetIntegerv(GL_SCISSOR_BOX, old_box);
  } else {
    // Without an enclosing scissor, the test is turned on only for this render and turned off
    // again afterwards.
    glEnable(GL_SCISSOR_TEST);
  }
  // GL counts rows from the bottom of the window.
  glScissor(clip_x1_, window_height - 1 - clip_y2_, clip_x2_ - clip_x1_ + 1,
            clip_y2_ - clip_y1_ + 1);
  // This box replaces any outer one rather than intersecting it in GL; SetPosition has already
  // intersected the clip coordinates with the incoming clip.
  SingleParentFrame::Render();
  if (was_enabled) {
    glScissor(old_box[0], old_box[1], old_box[2], old_box[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// ---------------------------------------------------------------------------
// PaddedFrame

PaddedFrame::PaddedFrame(WexelFrame* child)
    : SingleParentFrame(child), left_(0), top_(0), right_(0), bottom_(0) {}

void PaddedFrame::SetPadding(int left, int top, int right, int bottom) {
  // A shift of the same total only moves the child, which placing does anyway.
  if (left + right != left_ + right_ || top + bottom != top_ + bottom_) MarkSizeDirty();
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

std::string PaddedFrame::GetType() const { return "PaddedFrame"; }

void PaddedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                              int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The child is offset by the left and top margins only and gets the same clip as this frame.
  if (child_ != nullptr) child_->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

void PaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  SizeInsideMargins(child_, rec_width, rec_height, left_, top_, right_, bottom_, &width_, &height_);
}

// ---------------------------------------------------------------------------
// ScalingPaddedFrame

ScalingPaddedFrame::ScalingPaddedFrame(WexelFrame* child, float left, float top, float right,
                                       float bottom)
    : SingleParentFrame(child),
      left_(0),
      top_(0),
      right_(0),
      bottom_(0),
      left_fraction_(left),
      top_fraction_(top),
      right_fraction_(right),
      bottom_fraction_(bottom) {}

void ScalingPaddedFrame::SetPadding(float left, float top, float right, float bottom) {
  MarkSizeDirty();
  left_fraction_ = left;
  top_fraction_ = top;
  right_fraction_ = right;
  bottom_fraction_ = bottom;
}

std::string ScalingPaddedFrame::GetType() const { return "ScalingPaddedFrame"; }

void ScalingPaddedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                     int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // Uses the pixel margins from the last RecomputeSize, so sizing must come first.
  if (child_ != nullptr) child_->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

void ScalingPaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  // Without a child the pixel margins keep their previous values, which SizeInsideMargins then
  // ignores.
  if (child_ != nullptr) {
    // Example: in an 800 x 600 window the side is 600, so a fraction of 0.05 gives a 30-pixel
    // margin; with no window every margin is 0.
    int side = std::min(WindowWidth(window_), WindowHeight(window_));
    left_ = Fraction(left_fraction_, side);
    top_ = Fraction(top_fraction_, side);
    right_ = Fraction(right_fraction_, side);
    bottom_ = Fraction(bottom_fraction_, side);
  }
  SizeInsideMargins(child_, rec_width, rec_height, left_, top_, right_, bottom_, &width_, &height_);
}

// ---------------------------------------------------------------------------
// EditableSingleParentFrame

EditableSingleParentFrame::EditableSingleParentFrame(WexelFrame* child)
    : SingleParentFrame(child) {}

WexelFrame* EditableSingleParentFrame::RemoveChildNoDelete() {
  // Marked dirty even when there is no child to remove.
  MarkSizeDirty();
  WexelFrame* child = child_;
  child_ = nullptr;
  // The child is detached from this frame before the caller takes it over.
  if (child != nullptr) child->SetParent(nullptr);
  return child;
}

std::string EditableSingleParentFrame::GetType() const { return "EditableSingleParentFrame"; }

// ---------------------------------------------------------------------------
// Min frames

MinWidthFrame::MinWidthFrame(WexelFrame* child, float min_width, float horz_justify)
    : SingleParentFrame(child), min_width_(min_width), horz_justify_(horz_justify) {}

std::string MinWidthFrame::GetType() const { return "MinWidthFrame"; }

void MinWidthFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                int clip_y2) {
  // Uses x_offset_ from the last RecomputeSize; the child keeps the frame's clip.
  if (child_ != nullptr) child_->SetPosition(x + x_offset_, y, clip_x1, clip_y1, clip_x2, clip_y2);
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

void MinWidthFrame::RecomputeSize(int rec_width, int rec_height) {
  int cw = 0, ch = 0;
  SizeChild(child_, rec_width, rec_height, &cw, &ch);
  // The minimum in pixels; kUseRequest makes it the parent's request width.
  int a = FractionOrRequest(min_width_, WindowWidth(window_), rec_width);
  // Example: a minimum of 0.5 of an 800-pixel window is 400; a 300-pixel child with justify 0.5
  // sits 50 pixels in and the frame is 400 wide, while a 500-pixel child gets offset 0 and the
  // frame is 500.
  x_offset_ = Justified(horz_justify_, a - cw);
  width_ = std::max(cw, a);
  height_ = ch;
}

MinHeightFrame::MinHeightFrame(WexelFrame* child, float min_height, float vert_justify)
    : SingleParentFrame(child), min_height_(min_height), vert_justify_(vert_justify) {}

std::string MinHeightFrame::GetType() const { return "MinHeightFrame"; }

void MinHeightFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  if (child_ != nullptr) child_->SetPosition(x, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

void MinHeightFrame::RecomputeSize(int rec_width, int rec_height) {
  int cw = 0, ch = 0;
  SizeChild(child_, rec_width, rec_height, &cw, &ch);
  int b = FractionOrRequest(min_height_, WindowHeight(window_), rec_height);
  y_offset_ = Justified(vert_justify_, b - ch);
  width_ = cw;
  height_ = std::max(ch, b);
}

MinSizeFrame::MinSizeFrame(WexelFrame* child, float min_width, float min_height,
                           float horz_justify, float vert_justify)
    : SingleParentFrame(child),
      min_width_(min_width),
      min_height_(min_height),
      horz_justify_(horz_justify),
      vert_justify_(vert_justify) {}

std::string MinSizeFrame::GetType() const { return "MinSizeFrame"; }

void MinSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  if (child_ != nullptr) {
    child_->SetPosition(x + x_offset_, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
  }
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

void MinSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  int cw = 0, ch = 0;
  SizeChild(child_, rec_width, rec_height, &cw, &ch);
  // Each direction is handled on its own, as in MinWidthFrame and MinHeightFrame.
  int a = FractionOrRequest(min_width_, WindowWidth(window_), rec_width);
  int b = FractionOrRequest(min_height_, WindowHeight(window_), rec_height);
  x_offset_ = Justified(horz_justify_, a - cw);
  y_offset_ = Justified(vert_justify_, b - ch);
  width_ = std::max(cw, a);
  height_ = std::max(ch, b);
}

// ---------------------------------------------------------------------------
// Rec frames

RecWidthFrame::RecWidthFrame(WexelFrame* child, float rec_width, float aspect_ratio)
    : SingleParentFrame(child), rec_width_(rec_width), aspect_ratio_(aspect_ratio) {}

std::string RecWidthFrame::GetType() const { return "RecWidthFrame"; }

void RecWidthFrame::RecomputeSize(int, int rec_height) {
  // The product is taken in float; the parent's requested width is ignored.
  float w = rec_width_ * static_cast<float>(WindowWidth(window_));
  width_ = ToPixels(w);
  // A zero aspect ratio yields infinity, which ToPixels clamps; e.g. 0.25 of a 1280-pixel window
  // is 320, and aspect 2 makes the height 160.
  height_ = aspect_ratio_ != -1 ? ToPixels(w / aspect_ratio_) : rec_height;
  // The child is sized to that request and the frame then takes the child's actual size, which may
  // differ; without a child the computed size stays.
  SizeChild(child_, width_, height_, &width_, &height_);
}

RecHeightFrame::RecHeightFrame(WexelFrame* child, float rec_height, float aspect_ratio)
    : SingleParentFrame(child), rec_height_(rec_height), aspect_ratio_(aspect_ratio) {}

std::string RecHeightFrame::GetType() const { return "RecHeightFrame"; }

void RecHeightFrame::RecomputeSize(int rec_width, int) {
  float h = rec_height_ * static_cast<float>(WindowHeight(window_));
  // The width comes from the height times the aspect ratio, or from the parent's requested width
  // when the aspect is -1.
  width_ = aspect_ratio_ != -1 ? ToPixels(aspect_ratio_ * h) : rec_width;
  height_ = ToPixels(h);
  SizeChild(child_, width_, height_, &width_, &height_);
}

RecSizeFrame::RecSizeFrame(WexelFrame* child, float rec_width, float rec_height)
    : SingleParentFrame(child), rec_width_(rec_width), rec_height_(rec_height) {}

std::string RecSizeFrame::GetType() const { return "RecSizeFrame"; }

// Both of the parent's requests are ignored; the size comes only from window fractions.
void RecSizeFrame::RecomputeSize(int, int) {
  width_ = Fraction(rec_width_, WindowWidth(window_));
  height_ = Fraction(rec_height_, WindowHeight(window_));
  SizeChild(child_, width_, height_, &width_, &height_);
}

// ---------------------------------------------------------------------------
// MaxSizeFrame

MaxSizeFrame::MaxSizeFrame(WexelFrame* child, float max_width, float max_height)
    : SingleParentFrame(new ClippedFrame(child)), max_width_(max_width), max_height_(max_height) {}

std::string MaxSizeFrame::GetType() const { return "MaxSizeFrame"; }

void MaxSizeFrame::ScrollToView(int x1, int y1, int x2, int y2, bool center) {
  // scroll_x_ is the negated position, so it is flipped for ScrollTo and flipped back; view and
  // content sizes come from the last sizing.
  scroll_x_ = -ScrollTo(-scroll_x_, width_, ContentWidth(), x1, x2, center);
  scroll_y_ = -ScrollTo(-scroll_y_, height_, ContentHeight(), y1, y2, center);
  // Re-placing at the stored position and clip moves the content at once.
  SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
}

void MaxSizeFrame::ScrollToRelative(float x1, float y1, float x2, float y2, bool center) {
  // Only queued; the content size the fractions need is read in the next SetPosition.
  pending_scrolls_.push_back(PendingScroll{x1, y1, x2, y2, center});
}

void MaxSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  // The old sizes are captured before the child is resized so that the scroll position can be
  // rescaled.
  int old_view_width = width_, old_view_height = height_;
  int old_content_width = ContentWidth(), old_content_height = ContentHeight();

  // The content gets the whole request.
  if (child_ != nullptr) child_->UpdateSize(rec_width, rec_height);

  // The view never exceeds the content; e.g. a limit of 0.5 of a 1000-pixel window gives 500 for
  // 800-pixel content and 300 for 300-pixel content.
  width_ = std::min(MaxLimit(max_width_, WindowWidth(window_), rec_width), ContentWidth());
  height_ = std::min(MaxLimit(max_height_, WindowHeight(window_), rec_height), ContentHeight());

  scroll_x_ = -RescaleScroll(-scroll_x_, old_view_width, old_content_width, width_,
                             ContentWidth());
  scroll_y_ = -RescaleScroll(-scroll_y_, old_view_height, old_content_height, height_,
                             ContentHeight());
}

void MaxSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                               int clip_y2) {
  std::vector<PendingScroll> requests;
  // Requests are moved out first because ScrollToView calls SetPosition again; the nested call
  // then finds an empty queue instead of serving them twice.
  requests.swap(pending_scrolls_);

  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (child_ == nullptr) return;

  // A direction without a limit clips as the parent does.
  if (auto* viewport = dynamic_cast<ClippedFrame*>(child_)) {
    bool unlimited_x = max_width_ == kNoLimit, unlimited_y = max_height_ == kNoLimit;
    // When both directions are unlimited, the viewport keeps clipping to its own box.
    if (!unlimited_x || !unlimited_y) {
      // Example: a width-limited frame at x 20 and 300 wide clips its content to columns 20..319,
      // and to the parent's clip rows.
      viewport->SetFixedClip(unlimited_x ? clip_x1 : x, unlimited_y ? clip_y1 : y,
                             unlimited_x ? clip_x2 : x + width_ - 1,
                             unlimited_y ? clip_y2 : y + height_ - 1);
    }
  }
  // The content is placed at the non-positive scroll offset, so its scrolled-off part lies left of
  // and above the frame.
  child_->SetPosition(x + scroll_x_, y + scroll_y_, clip_x1, clip_y1, clip_x2, clip_y2);

  for (const PendingScroll& r : requests) {
    // Fractions are rounded to the nearest pixel by adding 0.5; e.g. 0.25 of 300-pixel content
    // gives 75. Each request re-places the frame, and the next one starts from the position it
    // left.
    float cw = static_cast<float>(ContentWidth()), ch = static_cast<float>(ContentHeight());
    ScrollToView(ToPixels(r.x1 * cw + 0.5), ToPixels(r.y1 * ch + 0.5), ToPixels(r.x2 * cw + 0.5),
                 ToPixels(r.y2 * ch + 0.5), r.center);
  }
}

void MaxSizeFrame::HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2,
                                   bool center) {
  // x1..y2 arrive in this frame's coordinates; subtracting the scroll offset turns them into
  // content coordinates, e.g. scroll_x_ -100 and x1 50 give content column 150.
  int old_x = child->GetX(), old_y = child->GetY();
  ScrollToView(x1 - scroll_x_, y1 - scroll_y_, x2 - scroll_x_, y2 - scroll_y_, center);
  // Enclosing scrolling frames bring the same, now moved, rectangle into view.
  int dx = child->GetX() - old_x, dy = child->GetY() - old_y;
  // The new ping is queued from this frame, shifted by how far the scroll moved the child.
  AddPing(new AbsolutePing(this, x1 + dx, y1 + dy, x2 + dx, y2 + dy, center));
}

// ---------------------------------------------------------------------------
// MaxWidthFrame, MaxHeightFrame and the Exact frames

MaxWidthFrame::MaxWidthFrame(WexelFrame* child, float max_width)
    : SingleParentFrame(new MaxSizeFrame(child, max_width, kNoLimit)) {}

std::string MaxWidthFrame::GetType() const { return "MaxWidthFrame"; }

MaxSizeFrame* MaxWidthFrame::GetMaxSizeFrame() const {
  // The child is expected to be the MaxSizeFrame made by the constructor; the assertion checks
  // this before use.
  auto* frame = dynamic_cast<MaxSizeFrame*>(child_);
  WX_ASSERT(kUnit, frame != nullptr);
  return frame;
}

void MaxWidthFrame::ScrollToView(int x1, int x2, bool center) {
  // Passing 0 for y has no effect: with kNoLimit the view height equals the content height, so
  // ScrollTo returns 0 in that direction.
  GetMaxSizeFrame()->ScrollToView(x1, 0, x2, 0, center);
}

void MaxWidthFrame::ScrollToRelative(float x1, float x2, bool center) {
  GetMaxSizeFrame()->ScrollToRelative(x1, 0, x2, 0, center);
}

MaxHeightFrame::MaxHeightFrame(WexelFrame* child, float max_height)
    : SingleParentFrame(new MaxSizeFrame(child, kNoLimit, max_height)) {}

std::string MaxHeightFrame::GetType() const { return "MaxHeightFrame"; }

MaxSizeFrame* MaxHeightFrame::GetMaxSizeFrame() const {
  auto* frame = dynamic_cast<MaxSizeFrame*>(child_);
  WX_ASSERT(kUnit, frame != nullptr);
  return frame;
}

void MaxHeightFrame::ScrollToView(int y1, int y2, bool center) {
  // As in MaxWidthFrame, the unlimited x direction stays at 0.
  GetMaxSizeFrame()->ScrollToView(0, y1, 0, y2, center);
}

void MaxHeightFrame::ScrollToRelative(float y1, float y2, bool center) {
  GetMaxSizeFrame()->ScrollToRelative(0, y1, 0, y2, center);
}

// The MinWidthFrame with justify 0 raises the content to the width and the MaxWidthFrame caps it
// there; e.g. 0.3 of a 1000-pixel window is 300, so a 200-pixel child is padded on the right and a
// 500-pixel child scrolls.
ExactWidthFrame::ExactWidthFrame(WexelFrame* child, float width)
    : MaxWidthFrame(new MinWidthFrame(child, width, 0), width) {}

std::string ExactWidthFrame::GetType() const { return "ExactWidthFrame"; }

ExactHeightFrame::ExactHeightFrame(WexelFrame* child, float height)
    : MaxHeightFrame(new MinHeightFrame(child, height, 0), height) {}

std::string ExactHeightFrame::GetType() const { return "ExactHeightFrame"; }
