// A leaf frame for tests: it records, in a shared log, the tree operations
// that reach it ("name.op"), so a test can check order and reach.
#pragma once

#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/frames/WexelFrameBase.h"

using CallLog = std::vector<std::string>;

class ProbeFrame : public WexelFrame {
 public:
  ProbeFrame(std::string name, CallLog* log) : name_(std::move(name)), log_(log) {}
  ~ProbeFrame() override { Note("deleted"); }

  void Render() const override { Note("render"); }
  bool OnKeyEvent(const KeyEvent&, bool) override {
    Note("key");
    return handles_keys;
  }
  void Think(int) override { Note("think"); }
  void RecomputeSize(int rec_width, int rec_height) override {
    Note(Format("size %d %d", rec_width, rec_height));
    WexelFrame::RecomputeSize(rec_width, rec_height);
  }
  void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center) override {
    Note(Format("ping %d %d %d %d%s", x1, y1, x2, y2, center ? " centred" : ""));
    WexelFrame::HandleChildPing(child, x1, y1, x2, y2, center);
  }
  void SetWindow(WexelWindow* window) override {
    Note(window != nullptr ? "set window" : "clear window");
    WexelFrame::SetWindow(window);
  }
  void OnWindowAttach() override { Note("attach"); }
  void OnWindowDetach() override { Note(window_ != nullptr ? "detach" : "detach without window"); }

  void Note(const std::string& what) const { log_->push_back(name_ + "." + what); }

  bool handles_keys = false;

 private:
  std::string name_;
  CallLog* log_;
};

// Frames under test never look inside a key event, so any storage will do
// until one is needed.
inline const KeyEvent& AnyKeyEvent() {
  alignas(16) static const unsigned char storage[64] = {};
  return *reinterpret_cast<const KeyEvent*>(storage);
}
