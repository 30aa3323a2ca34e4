/*
 * Button input and look, split over three nested frames. ButtonFrame turns key, click and focus
 * events into a down or up state. DummyButtonFrame draws that state through its ButtonView and
 * moves the content's margin, and a PaddedFrame holds the content. Every OnKeyEvent recomputes the
 * state from the hot keys, the confirm key and the held click, then hands it to SetIsDown, which
 * records full presses and pings. Think must run once per frame: it ends the frame of
 * button_state_ and of the hot keys, and clears the full-press flag.
 */
#include "Wexel/widgets/Buttons.h"

#include <algorithm>

#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Pictures.h"
#include "Wexel/widgets/Sliders.h"
#include "Wexel/widgets/WidgetKeys.h"

// ---------------------------------------------------------------------------
// The look

DummyButtonFrame::DummyButtonFrame(WexelFrame* content, ButtonView* view)
    : SingleParentFrame(new PaddedFrame(content)), is_down_(false), view_(view) {}

PaddedFrame* DummyButtonFrame::GetPadded() const { return static_cast<PaddedFrame*>(child_); }

std::string DummyButtonFrame::GetType() const { return "DummyButtonFrame"; }

void DummyButtonFrame::SetIsDown(bool is_down) {
  // An unchanged state does nothing. A change moves only the margin, with no layout pass; having
  // no offer of its own, the view is given old_rec_width_ and old_rec_height_. With
  // DefaultButtonView the down margin is one more at the left and top and one less at the right
  // and bottom, so the content shifts a pixel and the button keeps its size.
  if (is_down == is_down_) return;
  is_down_ = is_down;
  int left, top, right, bottom;
  view_->GetPadding(old_rec_width_, old_rec_height_, is_down_, &left, &top, &right, &bottom);
  GetPadded()->SetPadding(left, top, right, bottom);
}

void DummyButtonFrame::RecomputeSize(int rec_width, int rec_height) {
  int left, top, right, bottom;
  // The margin for the current up or down state is set before the base sizing measures the
  // content.
  view_->GetPadding(rec_width, rec_height, is_down_, &left, &top, &right, &bottom);
  GetPadded()->SetPadding(left, top, right, bottom);
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

void DummyButtonFrame::Render() const {
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, is_down_, HasPrimaryFocus(),
                GetPadded());
}

// ---------------------------------------------------------------------------
// The logic

ButtonFrame::ButtonFrame(WexelFrame* content, ButtonView* view)
    : SingleParentFrame(new DummyButtonFrame(content, view)),
      ping_on_press_(true),
      is_confirm_down_(false),
      was_full_press_(false),
      is_mouse_down_(false) {}

DummyButtonFrame* ButtonFrame::GetDummy() const { return static_cast<DummyButtonFrame*>(child_); }

std::string ButtonFrame::GetType() const { return "ButtonFrame"; }

void ButtonFrame::SetIsDown(int state) {
  // Both up states read as up, so an up request while up, or a repeated down, returns here. Pings
  // and full presses therefore happen only on a change.
  const bool down = state == kButtonDown;
  if (GetDummy()->IsDown() == down) return;
  GetDummy()->SetIsDown(down);
  button_state_.SetIsDown(down, true);
  if (down && ping_on_press_) AddPing(new RelativePing(this, 0, 0, 1, 1, false));
  // Only coming up through kButtonUp is a full press; kButtonUpNoPress, used for a drag off or a
  // lost focus, is not.
  if (!down && state == kButtonUp) was_full_press_ = true;
}

bool ButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // Never taken with the input system's events (their dt is 0); kept for
  // callers that send time steps of their own.
  if (event.dt > 0) button_state_.Think(event.dt);

  int tracked;
  // The hot keys report whether they took the event and what it amounts to for them; a tracked
  // press counts as a press of the button.
  bool handled = hot_key_tracker_.OnKeyEvent(event, &tracked);
  bool pressed = IsPressType(tracked);

  // The confirm key counts only while the button has the primary focus, and its release is claimed
  // as well.
  if (HasPrimaryFocus() && HasKey(event, kGuiKeyConfirm)) {
    if (IsNewPressType(event.type)) {
      pressed = handled = true;
      is_confirm_down_ = true;
    } else if (event.type == KeyEvent::Release) {
      handled = true;
      is_confirm_down_ = false;
    }
  }

  const int mouse_x = input()->GetMouseX(), mouse_y = input()->GetMouseY();
  const bool is_mouse_over = IsPointVisible(mouse_x, mouse_y);
  const bool was_mouse_down = is_mouse_down_;
  // A click press counts only over the button. A repeat counts only if the click went down over
  // it, so a click started elsewhere and dragged in does not press it. The release is claimed
  // wherever the mouse is, as long as the click went down here.
  if (HasKey(event, kGuiKeyPrimaryClick)) {
    if (event.type == KeyEvent::Release && was_mouse_down) {
      handled = true;
      is_mouse_down_ = false;
    } else if (IsPressType(event.type) && is_mouse_over) {
      if (IsNewPressType(event.type)) is_mouse_down_ = true;
      if (is_mouse_down_) pressed = handled = true;
    }
  }

  // Every event, time steps included, so the look follows the mouse while
  // the click is held.
  int state;
  // Trace: dragged off while held, is_mouse_down_ stays set and the button comes up as
  // kButtonUpNoPress. Released back over it, was_mouse_down is true and is_mouse_down_ now false,
  // so kButtonUp brings it up with a full press.
  if (hot_key_tracker_.GetState().is_down() || is_confirm_down_) {
    state = kButtonDown;
  } else if (is_mouse_over) {
    state = is_mouse_down_ ? kButtonDown : kButtonUp;
  } else {
    state = was_mouse_down ? kButtonUpNoPress : kButtonUp;
  }
  SetIsDown(state);

  // Recorded after SetIsDown has already updated button_state_.
  if (pressed) button_state_.MarkPressed(event.type);
  // The child is called first, so it sees every event whatever handled holds.
  return SingleParentFrame::OnKeyEvent(event, gained_focus) || handled;
}

void ButtonFrame::Think(int) {
  // was_full_press_ is cleared here, so WasFullPress holds from the event that set it until the
  // next Think.
  button_state_.BeginFrame();
  hot_key_tracker_.GetState().BeginFrame();
  was_full_press_ = false;
}

bool ButtonFrame::IsFocusMagnet(const KeyEvent& event) { return hot_key_tracker_.IsMatch(event); }

void ButtonFrame::OnFocusChange() {
  // Only losing the focus matters: the held confirm key, click and hot keys are dropped and the
  // button is forced up without a full press.
  if (IsInFocus()) return;
  is_confirm_down_ = false;
  is_mouse_down_ = false;
  hot_key_tracker_.ReleaseAll();
  SetIsDown(kButtonUpNoPress);
}

// ---------------------------------------------------------------------------
// Widget

ButtonWidget::ButtonWidget(const std::string& text, const GuiTextStyle& style, ButtonView* view)
    : FocusFrame(new ButtonFrame(new TextFrame(text, style), view)) {}

ButtonFrame* ButtonWidget::GetButton() const { return static_cast<ButtonFrame*>(child_); }

std::string ButtonWidget::GetType() const { return "ButtonWidget"; }

// ---------------------------------------------------------------------------
// Slider arrows

SliderButtonFrame::SliderButtonFrame(WexelFrame* content, ButtonView* view, bool is_decrement)
    : ButtonFrame(content, view), is_decrement_(is_decrement) {}

std::string SliderButtonFrame::GetType() const { return "SliderButtonFrame"; }

bool SliderButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  const auto* slider = dynamic_cast<const DummySliderFrame*>(parent_);
  WX_ASSERT(kWidgetsUnit, slider != 0);
  // Example: with total 100 and tab 20, the increment arrow can move while the position is under
  // 80, since 20 + 80 < 100 fails. The decrement arrow stops at 0.
  const bool can_move =
      is_decrement_ ? slider->GetPosition() > 0
                    : slider->GetTabSize() + slider->GetPosition() < slider->GetTotalSize();
  // Set before the base handler runs, because its SetIsDown reads it.
  ping_on_press_ = can_move;
  const bool handled = ButtonFrame::OnKeyEvent(event, gained_focus);
  return handled && can_move;
}

SliderButtonFrame* MakeSliderButton(int direction, ArrowView* arrow_view,
                                    ButtonView* button_view) {
  static const InputKey kArrowKeys[4] = {kGuiKeyUp, kGuiKeyRight, kGuiKeyDown, kGuiKeyLeft};
  // Up (0) and left (3) move toward the start of the range, so they are the decrement arrows.
  auto* button = new SliderButtonFrame(new ArrowFrame(direction, arrow_view), button_view,
                                       direction == 0 || direction == 3);
  // Any other direction gets no hot key; the arrow frame still receives it as given.
  if (direction >= 0 && direction < 4) button->GetHotKeyTracker().AddHotKey(kArrowKeys[direction]);
  return button;
}
