// Single-child layout frames: clipping, margins, and size constraints.
//
// Sizes given as fractions refer to the window the frame is in. A frame
// sized while in no window sees a 0 x 0 window, so fractions give 0.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

class WexelWindow;

// Size markers, compared for exact equality. kNoLimit is for Max frames only.
constexpr float kNoLimit = -1e10f;
constexpr float kUseRequest = -1e20f;

// The window's size in pixels, 0 for no window.
int WindowWidth(const WexelWindow* window);
int WindowHeight(const WexelWindow* window);

// Truncates toward zero like a cast, but stays defined for NaN and for
// results too large for a pixel count (a division by a zero aspect ratio).
int ToPixels(double value);

// The offset of the view's first pixel inside the content that brings the
// range r1..r2 into view, starting from pos. A centred range is not clamped.
int ScrollTo(int pos, int view, int content, int r1, int r2, bool center);
// Keeps the scrolled fraction when the view changes size.
int RescaleScroll(int pos, int old_view, int old_content, int new_view, int new_content);

// A part of the content to bring into view, asked for in fractions of the
// content size and served at the next placing pass, once that size is known.
struct PendingScroll {
  float x1, y1, x2, y2;
  bool center;
};

// Restricts what its child draws to its own rectangle, or to a fixed one
// set by the scrolling frame that owns it.
class ClippedFrame : public SingleParentFrame {
 public:
  explicit ClippedFrame(WexelFrame* child);

  // From now on the child is clipped to this rectangle instead of to the
  // frame's own.
  void SetFixedClip(int x1, int y1, int x2, int y2);

  std::string GetType() const override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  bool clips_to_self_;
  int fixed_x1_, fixed_y1_, fixed_x2_, fixed_y2_;
};

// A margin in pixels around the child.
class PaddedFrame : public SingleParentFrame {
 public:
  explicit PaddedFrame(WexelFrame* child);

  void SetPadding(int left, int top, int right, int bottom);
  int GetLeftPadding() const { return left_; }
  int GetTopPadding() const { return top_; }
  int GetRightPadding() const { return right_; }
  int GetBottomPadding() const { return bottom_; }

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  int left_, top_, right_, bottom_;
};

// A margin in fractions of the window's smaller side, so it scales with it.
class ScalingPaddedFrame : public SingleParentFrame {
 public:
  ScalingPaddedFrame(WexelFrame* child, float left, float top, float right, float bottom);

  void SetPadding(float left, float top, float right, float bottom);

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  int left_, top_, right_, bottom_;  // pixels, from the last sizing
  float left_fraction_, top_fraction_, right_fraction_, bottom_fraction_;
};

// A SingleParentFrame whose child can be taken back without being deleted.
class EditableSingleParentFrame : public SingleParentFrame {
 public:
  explicit EditableSingleParentFrame(WexelFrame* child);

  // The caller owns the returned frame (none without a child).
  WexelFrame* RemoveChildNoDelete();

  std::string GetType() const override;
};

// ---------------------------------------------------------------------------
// At least a given size; the child sits in the extra room by its
// justification (0 left/top, 1 right/bottom).

class MinWidthFrame : public SingleParentFrame {
 public:
  MinWidthFrame(WexelFrame* child, float min_width, float horz_justify);

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float min_width_, horz_justify_;
  int x_offset_ = 0;
};

class MinHeightFrame : public SingleParentFrame {
 public:
  MinHeightFrame(WexelFrame* child, float min_height, float vert_justify);

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float min_height_, vert_justify_;
  int y_offset_ = 0;
};

class MinSizeFrame : public SingleParentFrame {
 public:
  MinSizeFrame(WexelFrame* child, float min_width, float min_height, float horz_justify,
               float vert_justify);

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float min_width_, min_height_, horz_justify_, vert_justify_;
  int x_offset_ = 0, y_offset_ = 0;
};

// ---------------------------------------------------------------------------
// Ask the child for a size given as a fraction of the window; the parent's
// request counts only where no fraction applies. An aspect ratio (width /
// height) of -1 means none.

class RecWidthFrame : public SingleParentFrame {
 public:
  RecWidthFrame(WexelFrame* child, float rec_width, float aspect_ratio);

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float rec_width_, aspect_ratio_;
};

class RecHeightFrame : public SingleParentFrame {
 public:
  RecHeightFrame(WexelFrame* child, float rec_height, float aspect_ratio);

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float rec_height_, aspect_ratio_;
};

class RecSizeFrame : public SingleParentFrame {
 public:
  RecSizeFrame(WexelFrame* child, float rec_width, float rec_height);

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float rec_width_, rec_height_;
};

// ---------------------------------------------------------------------------
// Limits its size and shows the rest of a larger child by scrolling it
// inside a clipped viewport. Its own child is that viewport, a ClippedFrame
// around the content; offsets are <= 0 and the content is drawn at
// (x + scroll x, y + scroll y).
class MaxSizeFrame : public SingleParentFrame {
 public:
  MaxSizeFrame(WexelFrame* child, float max_width, float max_height);

  // Brings a rectangle of the content, in content pixels, into view now.
  void ScrollToView(int x1, int y1, int x2, int y2, bool center);
  // The same in fractions of the content size, served at the next placing
  // pass, once the content's size is known.
  void ScrollToRelative(float x1, float y1, float x2, float y2, bool center);
  int GetScrollX() const { return scroll_x_; }
  int GetScrollY() const { return scroll_y_; }

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center) override;

 private:
  int ContentWidth() const { return child_ != nullptr ? child_->GetWidth() : 0; }
  int ContentHeight() const { return child_ != nullptr ? child_->GetHeight() : 0; }

  std::vector<PendingScroll> pending_scrolls_;
  float max_width_, max_height_;
  int scroll_x_ = 0, scroll_y_ = 0;
};

// A MaxSizeFrame limited in one direction.
class MaxWidthFrame : public SingleParentFrame {
 public:
  MaxWidthFrame(WexelFrame* child, float max_width);

  void ScrollToView(int x1, int x2, bool center);
  void ScrollToRelative(float x1, float x2, bool center);
  MaxSizeFrame* GetMaxSizeFrame() const;

  std::string GetType() const override;
};

class MaxHeightFrame : public SingleParentFrame {
 public:
  MaxHeightFrame(WexelFrame* child, float max_height);

  void ScrollToView(int y1, int y2, bool center);
  void ScrollToRelative(float y1, float y2, bool center);
  MaxSizeFrame* GetMaxSizeFrame() const;

  std::string GetType() const override;
};

// Exactly the given width: at least it (the child placed at the left), at
// most it (the rest scrolled).
class ExactWidthFrame : public MaxWidthFrame {
 public:
  ExactWidthFrame(WexelFrame* child, float width);

  std::string GetType() const override;
};

class ExactHeightFrame : public MaxHeightFrame {
 public:
  ExactHeightFrame(WexelFrame* child, float height);

  std::string GetType() const override;
};
