// A leaf frame for layout tests: takes a fixed size, or its request when a
// side is negative, and remembers the request it was last sized for and
// how often it was sized and placed.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

class LayoutLeaf : public WexelFrame {
 public:
  explicit LayoutLeaf(int fixed_width = -1, int fixed_height = -1,
                      std::vector<std::string>* deleted = nullptr, std::string name = "")
      : fixed_width_(fixed_width),
        fixed_height_(fixed_height),
        deleted_(deleted),
        name_(std::move(name)) {}
  ~LayoutLeaf() override {
    if (deleted_ != nullptr) deleted_->push_back(name_);
  }

  void Render() const override { ++renders; }
  void RecomputeSize(int rec_width, int rec_height) override {
    ++recomputes;
    asked_width = rec_width;
    asked_height = rec_height;
    width_ = fixed_width_ >= 0 ? fixed_width_ : rec_width;
    height_ = fixed_height_ >= 0 ? fixed_height_ : rec_height;
  }
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override {
    ++placements;
    WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  }
  void SetFixedSize(int width, int height) {
    fixed_width_ = width;
    fixed_height_ = height;
    MarkSizeDirty();
  }

  int asked_width = 0, asked_height = 0;
  int recomputes = 0;
  int placements = 0;
  mutable int renders = 0;

 private:
  int fixed_width_, fixed_height_;
  std::vector<std::string>* deleted_;
  std::string name_;
};
