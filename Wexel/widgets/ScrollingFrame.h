// Shows a frame of any size inside the space its parent offers, with a
// horizontal and/or vertical scroll bar exactly when the content does not
// fit, and keeps a requested part of the content in view. The scroll
// position in each direction is the position of that bar's tab: the tab
// size is the visible length, the total size the content's.
//
// ScrollingFrame is the FocusFrame, so its bars answer the scroll and page
// keys while it holds the focus; UnfocusableScrollingFrame inside it does
// the work, holding the content (in a ClippedFrame) and the bars.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/WexelFrameBase.h"

class SliderFrame;

class UnfocusableScrollingFrame : public MultiParentFrame {
 public:
  UnfocusableScrollingFrame(WexelFrame* content, SliderView* slider_view);
  ~UnfocusableScrollingFrame() override = default;

  // Content pixels; brought into view now.
  void ScrollToView(int x1, int y1, int x2, int y2, bool center);
  // Fractions of the content size, served at the next placing pass.
  void ScrollToRelative(float x1, float y1, float x2, float y2, bool center);
  // A tenth of the visible length (rounded up) toward the start or the end;
  // nothing without that bar. The content follows at the next placing.
  void ScrollUp();
  void ScrollDown();
  void ScrollLeft();
  void ScrollRight();
  // Nine tenths, rounded up.
  void PageUp();
  void PageDown();
  void PageLeft();
  void PageRight();

  WexelFrame* GetContent() const { return content_; }
  // Null while that bar is not needed.
  SliderFrame* GetHorzBar() const { return horz_bar_; }
  SliderFrame* GetVertBar() const { return vert_bar_; }
  int GetScrollX() const;
  int GetScrollY() const;
  int GetViewWidth() const { return view_width_; }
  int GetViewHeight() const { return view_height_; }

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center) override;

 private:
  SliderFrame* MakeBar(bool is_vertical);
  void ScrollBar(SliderFrame* bar, int view, int content, int r1, int r2, bool center);
  static void MoveBar(SliderFrame* bar, int steps_of_tenths);
  void Replace() { SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_); }

  std::vector<PendingScroll> pending_scrolls_;
  WexelFrame* content_;
  ClippedFrame* clipped_;
  SliderFrame* horz_bar_ = nullptr;
  ListId horz_bar_id_ = 0;
  SliderFrame* vert_bar_ = nullptr;
  ListId vert_bar_id_ = 0;
  int view_width_ = 0, view_height_ = 0;
  SliderView* slider_view_;
};

class ScrollingFrame : public FocusFrame {
 public:
  ScrollingFrame(WexelFrame* content, SliderView* slider_view);

  UnfocusableScrollingFrame* GetInner() const { return inner_; }

  void ScrollToView(int x1, int y1, int x2, int y2, bool center) {
    inner_->ScrollToView(x1, y1, x2, y2, center);
  }
  void ScrollToRelative(float x1, float y1, float x2, float y2, bool center) {
    inner_->ScrollToRelative(x1, y1, x2, y2, center);
  }
  void ScrollUp() { inner_->ScrollUp(); }
  void ScrollDown() { inner_->ScrollDown(); }
  void ScrollLeft() { inner_->ScrollLeft(); }
  void ScrollRight() { inner_->ScrollRight(); }
  void PageUp() { inner_->PageUp(); }
  void PageDown() { inner_->PageDown(); }
  void PageLeft() { inner_->PageLeft(); }
  void PageRight() { inner_->PageRight(); }

  std::string GetType() const override;

 private:
  UnfocusableScrollingFrame* inner_;
};
