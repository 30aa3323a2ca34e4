// Buttons: a frame that goes down while pressed and reports a full press
// when it comes up again. The GUI primary click over it, the GUI confirm
// key while it has the primary focus, or any of its hot keys press it.
//
// ButtonFrame holds the input logic, DummyButtonFrame the look (through a
// ButtonView) and a PaddedFrame the content's margin; ButtonWidget puts a
// caption button in a FocusFrame so it can take the focus. Slider arrow
// buttons are SliderButtonFrames, made by MakeSliderButton.
#pragma once

#include <string>

#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/input/KeyState.h"
#include "Wexel/widgets/HotKeys.h"
#include "Wexel/frames/WexelFrameBase.h"

class PaddedFrame;

// The argument of ButtonFrame::SetIsDown.
constexpr int kButtonDown = 0;
constexpr int kButtonUpNoPress = 1;  // up, and coming up this way is no full press
constexpr int kButtonUp = 2;         // up; coming up this way from down is a full press

// The look of a button; its child is a PaddedFrame around the content,
// whose margin the view sets and which shifts when the button is down.
class DummyButtonFrame : public SingleParentFrame {
 public:
  DummyButtonFrame(WexelFrame* content, ButtonView* view);

  void SetIsDown(bool is_down);
  bool IsDown() const { return is_down_; }
  PaddedFrame* GetPadded() const;

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  bool is_down_;
  ButtonView* view_;
};

class ButtonFrame : public SingleParentFrame {
 public:
  ButtonFrame(WexelFrame* content, ButtonView* view);

  void SetIsDown(int state);
  // The button came up from a full press since the last Think.
  bool WasFullPress() const { return was_full_press_; }
  HotKeyTracker& GetHotKeyTracker() { return hot_key_tracker_; }
  // The button itself as a key: presses, double presses, repeats, releases.
  const KeyState& GetButtonState() const { return button_state_; }
  DummyButtonFrame* GetDummy() const;

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void OnFocusChange() override;

 protected:
  bool ping_on_press_;  // going down pings the whole button into view

 private:
  bool is_confirm_down_;
  HotKeyTracker hot_key_tracker_;
  KeyState button_state_;
  bool was_full_press_;
  bool is_mouse_down_;  // the primary click went down over it and is held
};

// A button with a text caption that can hold the focus.
class ButtonWidget : public FocusFrame {
 public:
  ButtonWidget(const std::string& text, const GuiTextStyle& style, ButtonView* view);

  ButtonFrame* GetButton() const;

  std::string GetType() const override;
};

class DummySliderFrame;

// An arrow button at one end of a slider; it must sit in a
// DummySliderFrame before it gets events. At the end of the slider's range
// it still goes down but neither pings nor claims the event.
class SliderButtonFrame : public ButtonFrame {
 public:
  SliderButtonFrame(WexelFrame* content, ButtonView* view, bool is_decrement);

  bool IsDecrement() const { return is_decrement_; }

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;

 private:
  bool is_decrement_;
};

// An arrow button for a slider end, with the GUI arrow key of its
// direction (0 up, 1 right, 2 down, 3 left) as its hot key.
SliderButtonFrame* MakeSliderButton(int direction, ArrowView* arrow_view, ButtonView* button_view);
