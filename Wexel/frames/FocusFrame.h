// A frame that can hold the keyboard focus. Everything below it, down to the
// next nested FocusFrame, belongs to it. The window keeps its focus frames in
// one ring per focus layer (the ring gives the order of selection) and only
// the top layer takes input, which is how a modal dialog borrows the keys.
#pragma once

#include "Wexel/frames/WexelFrameBase.h"

class FocusFrame : public SingleParentFrame {
 public:
  explicit FocusFrame(WexelFrame* child = nullptr);
  ~FocusFrame() override;

  std::string GetType() const override;
  void OnWindowAttach() override;
  void OnWindowDetach() override;
  // A focus frame stays its own focus frame, and a focus change above it
  // stops here: its own state changes only through SetIsInFocus.
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void PropagateFocusChange() override;

  void SetIsInFocus(bool is_in_focus);
  void RequestFocus();
  // Only a frame with no focus frame of its layer inside it may hold the focus.
  bool CanBePrimaryFocus() const { return nested_focus_count_ == 0; }
  // Whether container is this frame or encloses it, in this frame's layer,
  // and has focus frames nested inside it.
  bool IsWithin(const FocusFrame* container) const;

  bool is_in_focus() const { return is_in_focus_; }
  int layer() const { return layer_; }
  int nested_focus_count() const { return nested_focus_count_; }
  FocusFrame* next() const { return next_; }
  FocusFrame* prev() const { return prev_; }
  // The nearest focus frame around this one, of any layer; null at the top.
  FocusFrame* GetEnclosingFocusFrame() const;

 private:
  friend class WexelWindow;  // the window keeps the rings and the focus state

  FocusFrame* next_;
  FocusFrame* prev_;
  bool is_in_focus_;
  int layer_;
  int nested_focus_count_;
};

// Steps along the ring from f, at least once, to the next (or previous) frame
// that can hold the focus; f itself when no other can.
FocusFrame* NextPrimaryFocus(FocusFrame* f);
FocusFrame* PrevPrimaryFocus(FocusFrame* f);

// Where a click or a focus magnet moves the focus: candidates are focus
// frames in ring order starting at current. The innermost candidates count;
// the last of them wins unless current already lies within one.
FocusFrame* ChooseFocus(FocusFrame* current, const std::vector<FocusFrame*>& candidates);
