/*
 * Keeps the keyboard focus: each FocusFrame registers with the window on attach, joining the ring
 * of the top focus layer, and the window's stack holds one current focus per layer, with the top
 * entry the one that takes keys. Focus moves go through SetFocusFrame into AnnounceFocusChange,
 * which flips is_in_focus only on the part of the enclosing chain that differs, and only while the
 * OS window has focus. A key event is first offered from the focus outward; if no frame handles
 * it, a click, a focus magnet or a select key may pick a new focus, which is then offered the
 * event.
 */
#include "Wexel/frames/FocusFrame.h"

#include <unordered_set>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/input/KeyState.h"

namespace {

const char kFrameUnit[] = "Wexel/WexelFrameBase";
const char kWindowUnit[] = "Wexel/WexelWindow";

bool HasKey(const KeyEvent& event, const InputKey& key) {
  for (const InputKey& k : event.keys)
    if (k == key) return true;
  return false;
}

bool IsPressType(KeyEvent::Type type) {
  return type == KeyEvent::Press || type == KeyEvent::DoublePress;
}

// The frame, then each enclosing focus frame while the layer stays the same.
std::vector<FocusFrame*> ChainOf(FocusFrame* frame) {
  std::vector<FocusFrame*> chain;
  for (FocusFrame* f = frame; f != nullptr; f = f->GetEnclosingFocusFrame()) {
    // Stops at the first frame of another layer, so a chain never crosses into a different focus
    // layer.
    if (!chain.empty() && f->layer() != chain.back()->layer()) break;
    chain.push_back(f);
  }
  return chain;
}

int RingSize(FocusFrame* f) {
  int size = 1;
  for (FocusFrame* g = f->next(); g != f; g = g->next()) ++size;
  return size;
}

bool OfferKeyEventToFocusChain(FocusFrame* start, const KeyEvent& event, bool gained_focus) {
  // Runs only while each frame is marked in focus, so with the OS window unfocused the event
  // reaches no frame.
  for (FocusFrame* f = start; f != nullptr && f->is_in_focus(); f = f->GetEnclosingFocusFrame()) {
    if (f->OnKeyEvent(event, gained_focus)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// FocusFrame

FocusFrame::FocusFrame(WexelFrame* child)
    : SingleParentFrame(nullptr),
      next_(nullptr),
      prev_(nullptr),
      is_in_focus_(false),
      layer_(0),
      nested_focus_count_(0) {
  // Set before the child is attached, so this frame is its own focus frame from the start.
  focus_frame_ = this;
  SetChild(child);
}

// The child goes while this is still a FocusFrame: detaching it asks its
// focus frame, this one, whether it is in focus.
FocusFrame::~FocusFrame() { SetChild(nullptr); }

std::string FocusFrame::GetType() const { return "FocusFrame"; }

FocusFrame* FocusFrame::GetEnclosingFocusFrame() const {
  return parent_ != nullptr ? parent_->GetFocusFrame() : nullptr;
}

void FocusFrame::OnWindowAttach() {
  // The frame joins whatever layer is on top now, which may differ from the layer of the frame
  // enclosing it.
  layer_ = window_->AddFocusFrame(this);
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  // Only a same-layer enclosing frame counts, so a dialog's frames never stop an outer frame from
  // being a primary focus.
  if (enclosing != nullptr && enclosing->layer_ == layer_) enclosing->nested_focus_count_++;
  // A frame that gains a nested focus frame while it holds the focus hands it inward.
  if (enclosing != nullptr && enclosing == window_->GetFocusFrame()) window_->SetFocusFrame(this, false);
  SingleParentFrame::OnWindowAttach();
}

void FocusFrame::OnWindowDetach() {
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  // Decremented before RemoveFocusFrame, so an enclosing frame whose last nested frame leaves
  // (count 1 to 0) can itself be picked as successor.
  if (enclosing != nullptr && enclosing->layer_ == layer_) enclosing->nested_focus_count_--;
  window_->RemoveFocusFrame(this);
  SingleParentFrame::OnWindowDetach();
}

void FocusFrame::SetFocusFrame(FocusFrame*) {}

void FocusFrame::PropagateFocusChange() {}

void FocusFrame::SetIsInFocus(bool is_in_focus) {
  // No change means no OnFocusChange, so repeated calls with the same state are silent.
  if (is_in_focus == is_in_focus_) return;
  is_in_focus_ = is_in_focus;
  OnFocusChange();
  if (child_ != nullptr) child_->PropagateFocusChange();
}

void FocusFrame::RequestFocus() {
  WX_ASSERT_AT(kFrameUnit, 428, window_ != 0);
  window_->SetFocusFrame(this, false);
}

bool FocusFrame::IsWithin(const FocusFrame* container) const {
  // A container with no nested frames contains nothing, not even itself, so ChooseFocus treats a
  // leaf candidate as a plain target.
  if (container->layer_ != layer_ || container->nested_focus_count_ <= 0) return false;
  for (const FocusFrame* f = this; f != nullptr; f = f->GetEnclosingFocusFrame()) {
    if (f == container) return true;
  }
  return false;
}

FocusFrame* NextPrimaryFocus(FocusFrame* f) {
  FocusFrame* g = f->next();
  while (g != f && !g->CanBePrimaryFocus()) g = g->next();
  return g;
}

FocusFrame* PrevPrimaryFocus(FocusFrame* f) {
  FocusFrame* g = f->prev();
  while (g != f && !g->CanBePrimaryFocus()) g = g->prev();
  return g;
}

FocusFrame* ChooseFocus(FocusFrame* current, const std::vector<FocusFrame*>& candidates) {
  std::unordered_set<const FocusFrame*> enclosing;
  for (FocusFrame* c : candidates) {
    // Records every frame enclosing a candidate; the walk stops at a frame already recorded, since
    // its ancestors were recorded with it.
    for (FocusFrame* f = c->GetEnclosingFocusFrame(); f != nullptr && enclosing.insert(f).second;
         f = f->GetEnclosingFocusFrame()) {
    }
  }
  FocusFrame* chosen = nullptr;
  for (FocusFrame* c : candidates) {
    // Skips candidates that enclose another, so with outer A and nested B both under the mouse
    // only B counts.
    if (enclosing.count(c)) continue;
    if (current->IsWithin(c)) return current;
    chosen = c;
  }
  if (chosen == nullptr) return current;
  if (chosen->CanBePrimaryFocus()) return chosen;
  // One lap of the ring at most: a ring that has no frame within the chosen
  // one leaves the focus where it is.
  FocusFrame* f = chosen;
  // RingSize bounds the walk to one lap even when no frame in the ring lies within chosen.
  for (int steps = RingSize(chosen); steps > 0; --steps) {
    f = NextPrimaryFocus(f);
    if (f->IsWithin(chosen)) return f;
  }
  return current;
}

// ---------------------------------------------------------------------------
// WexelWindow: focus layers

// Ring surgery, kept in one place.
void WexelWindow::UnlinkFocusFrame(FocusFrame* frame) {
  frame->prev_->next_ = frame->next_;
  frame->next_->prev_ = frame->prev_;
  // Leaves the removed frame as a ring of one.
  frame->next_ = frame->prev_ = frame;
}

void WexelWindow::LinkFocusFrameBefore(FocusFrame* base, FocusFrame* frame) {
  frame->next_ = base;
  frame->prev_ = base->prev_;
  base->prev_->next_ = frame;
  base->prev_ = frame;
}

FocusFrame* WexelWindow::GetFocusFrame() const { return focus_stack_.back(); }

void WexelWindow::SetFocusFrame(FocusFrame* frame, bool ping) {
  WX_ASSERT_AT(kWindowUnit, 496, frame->CanBePrimaryFocus());
  // A frame in a lower layer becomes that layer's focus silently; only the top layer announces.
  FocusFrame* old_focus = focus_stack_[frame->layer_];
  focus_stack_[frame->layer_] = frame;
  if (frame->layer_ == static_cast<int>(focus_stack_.size()) - 1) AnnounceFocusChange(old_focus, frame, ping);
}

void WexelWindow::PushFocus() {
  // The old chain loses focus before the new empty layer goes on top.
  AnnounceFocusChange(GetFocusFrame(), nullptr, false);
  focus_stack_.push_back(nullptr);
}

void WexelWindow::PopFocus() {
  WX_ASSERT_AT(kWindowUnit, 228,
               focus_stack_.size() > 1 && focus_stack_[focus_stack_.size() - 1] == 0);
  focus_stack_.pop_back();
  AnnounceFocusChange(nullptr, GetFocusFrame(), false);
}

int WexelWindow::AddFocusFrame(FocusFrame* frame) {
  // New frames always join the top layer, placed just before its current focus in ring order.
  int layer = static_cast<int>(focus_stack_.size()) - 1;
  frame->layer_ = layer;
  FocusFrame* focus = focus_stack_[layer];
  if (focus != nullptr) {
    LinkFocusFrameBefore(focus, frame);
  } else {
    // The first frame of an empty layer becomes its focus at once.
    frame->next_ = frame->prev_ = frame;
    focus_stack_[layer] = frame;
    AnnounceFocusChange(nullptr, frame, false);
  }
  return layer;
}

void WexelWindow::RemoveFocusFrame(FocusFrame* frame) {
  if (focus_stack_[frame->layer_] == frame) {
    // The previous primary frame in the ring inherits the focus; a frame alone in its ring leaves
    // the layer empty.
    FocusFrame* successor = PrevPrimaryFocus(frame);
    if (successor == frame) successor = nullptr;
    focus_stack_[frame->layer_] = successor;
    AnnounceFocusChange(frame, successor, false);
  }
  UnlinkFocusFrame(frame);
  // Null links mark the frame as in no ring.
  frame->next_ = frame->prev_ = nullptr;
}

void WexelWindow::SetFocusPredecessor(FocusFrame* base, FocusFrame* predecessor) {
  WX_ASSERT_AT(kWindowUnit, 188, base != predecessor && base->layer_ == predecessor->layer_);
  UnlinkFocusFrame(predecessor);
  LinkFocusFrameBefore(base, predecessor);
}

void WexelWindow::SetFocusSuccessor(FocusFrame* base, FocusFrame* successor) {
  WX_ASSERT_AT(kWindowUnit, 204, base != successor && base->layer_ == successor->layer_);
  UnlinkFocusFrame(successor);
  // Linking before base's next places successor directly after base.
  LinkFocusFrameBefore(base->next_, successor);
}

void WexelWindow::OnOsFocusChange() {
  FocusFrame* focus = GetFocusFrame();
  if (focus == nullptr || focus->is_in_focus_ == is_in_focus_) return;
  // The whole chain of the focus follows the OS window's focus.
  for (FocusFrame* f : ChainOf(focus)) f->SetIsInFocus(is_in_focus_);
}

void WexelWindow::AnnounceFocusChange(FocusFrame* old_focus, FocusFrame* new_focus, bool ping) {
  if (is_in_focus_) {
    std::vector<FocusFrame*> old_chain = ChainOf(old_focus);
    std::vector<FocusFrame*> new_chain = ChainOf(new_focus);
    // Drops the shared outer part: old [A, P, R] and new [B, P, R] turn off only A and on only B,
    // so P and R see no change.
    while (!old_chain.empty() && !new_chain.empty() && old_chain.back() == new_chain.back()) {
      old_chain.pop_back();
      new_chain.pop_back();
    }
    for (FocusFrame* f : old_chain) f->SetIsInFocus(false);
    for (FocusFrame* f : new_chain) f->SetIsInFocus(true);
  }
  // Asks for a ping only when the focus really changed.
  if (new_focus != nullptr && new_focus != old_focus && ping)
    new_focus->AddPing(new WexelFrame::RelativePing(new_focus, 0, 0, 1, 1, false));
}

void WexelWindow::OnKeyEvent(const KeyEvent& event) {
  FocusFrame* focus = GetFocusFrame();
  if (focus == nullptr) return;
  if (OfferKeyEventToFocusChain(focus, event, false)) return;

  // The ring from the focus on, in selection order.
  auto candidates_where = [focus](auto&& accepts) {
    std::vector<FocusFrame*> found;
    FocusFrame* f = focus;
    do {
      if (accepts(f)) found.push_back(f);
      f = f->next_;
    } while (f != focus);
    return found;
  };

  // A click is consumed here whether or not any frame handles it; the chosen frame is told it
  // gained focus only if the focus moved.
  if (IsPressType(event.type) &&
      (HasKey(event, kGuiKeyPrimaryClick) || HasKey(event, kGuiKeySecondaryClick))) {
    int x = input_->GetMouseX(), y = input_->GetMouseY();
    FocusFrame* chosen =
        ChooseFocus(focus, candidates_where([x, y](FocusFrame* f) { return f->IsPointVisible(x, y); }));
    if (chosen != focus) SetFocusFrame(chosen, true);
    OfferKeyEventToFocusChain(chosen, event, chosen != focus);
    return;
  }

  if (IsPressType(event.type)) {
    FocusFrame* chosen = ChooseFocus(
        focus, candidates_where([&event](FocusFrame* f) { return f->IsFocusMagnet(event); }));
    // A magnet that picks the current focus falls through to the select keys.
    if (chosen != focus) {
      SetFocusFrame(chosen, true);
      OfferKeyEventToFocusChain(chosen, event, true);
      return;
    }
  }

  if (IsPressType(event.type) || event.type == KeyEvent::RepeatPress) {
    bool next = HasKey(event, kGuiKeySelectNext);
    bool prev = HasKey(event, kGuiKeySelectPrev);
    // Both select keys at once, or neither, move nothing.
    if (next == prev) return;
    FocusFrame* chosen = next ? NextPrimaryFocus(focus) : PrevPrimaryFocus(focus);
    if (chosen != focus) {
      SetFocusFrame(chosen, true);
      OfferKeyEventToFocusChain(chosen, event, true);
    }
  }
}
