// Sliders, that is scroll bars: a bar with an arrow button at each end and
// a tab whose length and place show which part of a whole is visible. The
// numbers are the caller's units: a total size, a tab size (the visible
// part) and a position (its start), kept between 0 and total - tab.
//
// DummySliderFrame holds the numbers, lays out the buttons and the tab and
// draws through a SliderView; SliderFrame adds the behaviour: held arrows
// step by a tenth of the tab, clicks on the bar page by nine tenths, the
// tab can be dragged, and two hot-key trackers page by key.
#pragma once

#include <string>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/widgets/HotKeys.h"
#include "Wexel/frames/WexelFrameBase.h"

class SliderButtonFrame;

using SliderButtonFactory = SliderButtonFrame* (*)(int direction, ArrowView* arrow_view,
                                                   ButtonView* button_view);

class DummySliderFrame : public MultiParentFrame {
 public:
  // The position is taken as given; the first SetTabPosition clamps it.
  DummySliderFrame(bool is_vertical, int tab_size, int total_size, int position,
                   SliderButtonFactory make_button, SliderView* view);

  // Clamps to 0 .. total - tab; when the tab is larger than the total that
  // is total - tab, a negative number.
  void SetTabPosition(int position);
  void SetTotalSize(int size);
  void SetTabSize(int size);

  bool IsVertical() const { return is_vertical_ != 0; }
  int GetPosition() const { return position_; }
  int GetTabSize() const { return tab_size_; }
  int GetTotalSize() const { return total_size_; }
  // total - tab, held within the int range.
  int GetLastPosition() const;
  int GetTabLength() const { return tab_length_; }
  int GetBarLength() const { return bar_length_; }
  SliderButtonFrame* GetDecButton() const { return dec_button_; }
  SliderButtonFrame* GetIncButton() const { return inc_button_; }

  // Relative to the frame, inclusive.
  void GetTabCoords(int* x1, int* y1, int* x2, int* y2) const;
  // A point relative to the frame as a pixel along the bar, counted from
  // the bar's start (just after the decrement button).
  int GetBarPixel(int x, int y) const;
  int PositionToPixel(int position) const;
  // The largest position whose pixel does not exceed the given one; not
  // clamped to the range.
  int PixelToPosition(int pixel) const;

  std::string GetType() const override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  void RecomputeTab();

  int is_vertical_;
  SliderButtonFrame* dec_button_;  // left or top; toward position 0
  SliderButtonFrame* inc_button_;
  int tab_size_;
  int total_size_;
  int position_;
  int tab_x1_ = 0, tab_y1_ = 0, tab_x2_ = 0, tab_y2_ = 0;
  // Both 0 until the first sizing gives the bar its length.
  int tab_length_ = 0;
  int bar_length_ = 0;
  SliderView* view_;
};

class SliderFrame : public SingleParentFrame {
 public:
  SliderFrame(bool is_vertical, int tab_size, int total_size, int position, SliderView* view);

  DummySliderFrame* GetSlider() const;
  // Page keys; arrow keys go on the buttons' own trackers.
  HotKeyTracker& GetDecrementPageKeys() { return decrement_page_keys_; }
  HotKeyTracker& GetIncrementPageKeys() { return increment_page_keys_; }

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void OnFocusChange() override;

 private:
  enum MouseMode { kMouseNone = 0, kMousePaging = 1, kMouseDragging = 2 };

  int mouse_mode_;
  int drag_offset_;  // grab point from the tab's start, in bar pixels
  int drag_pixel_;   // where the drag began
  HotKeyTracker decrement_page_keys_;
  HotKeyTracker increment_page_keys_;
};
