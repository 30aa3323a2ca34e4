// Frames that decorate a child: filled and outlined boxes, the box around a
// prompt's text and the bordered, optionally titled window around dialog
// content. None of them takes input.
#pragma once

#include <string>

#include "Wexel/Base.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/WexelFrameBase.h"

class PaddedFrame;

// A filled rectangle behind the child, with a one-pixel border when a
// border colour is given. Without a child it takes the offered size.
class SolidBoxFrame : public SingleParentFrame {
 public:
  SolidBoxFrame(WexelFrame* child, const Color& color);
  SolidBoxFrame(WexelFrame* child, const Color& color, const Color& border_color);

  std::string GetType() const override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  int BorderSize() const { return has_border_ ? 2 : 0; }

  bool has_border_;
  Color color_;
  Color border_color_;
};

// A one-pixel outline around the child, nothing filled. Its type name is
// its base's.
class HollowBoxFrame : public SingleParentFrame {
 public:
  HollowBoxFrame(WexelFrame* child, const Color& color);

  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  Color color_;
};

// The box a text prompt sits in; the view gives its margin and look.
class InputBoxFrame : public SingleParentFrame {
 public:
  InputBoxFrame(WexelFrame* content, InputBoxView* view);

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  PaddedFrame* Padded() const;

  InputBoxView* view_;
};

// A border around content, with a title row above it when given one.
class WindowFrame : public SingleParentFrame {
 public:
  WindowFrame(WexelFrame* content, WindowView* view);
  WindowFrame(WexelFrame* content, const std::string& title, WindowView* view);

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  PaddedFrame* title_frame_;  // null without a title; inside the child
  PaddedFrame* inner_frame_;  // the content's margin; the child or inside it
  WindowView* view_;
};
