/*
 * Frames that draw a decoration around one child and lay that child out inside it. SolidBoxFrame
 * and HollowBoxFrame size themselves through SizeInsideBorder: the child is offered the space less
 * a border, the box grows around what the child took, and the child is placed half the border in.
 * InputBoxFrame and WindowFrame instead wrap their content in PaddedFrames. A view supplies those
 * margins on every RecomputeSize, before the inherited sizing runs, and the view does all the
 * drawing.
 */
#include "Wexel/widgets/Boxes.h"

#include <GL/glew.h>

#include "Wexel/OpenGl.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/text/TextFrame.h"

// ---------------------------------------------------------------------------
// Boxes

namespace {

// A box of border size b: the child is b/2 in and b smaller each way.
void SizeInsideBorder(WexelFrame* child, int border, int rec_width, int rec_height, int* width,
                      int* height) {
  // Without a child the box takes exactly the size it is offered, so a solid box is then a plain
  // filled area.
  if (child == nullptr) {
    *width = rec_width;
    *height = rec_height;
    return;
  }
  // Example: border 2 and an offer of 100x50 give the child 98x48; a child that takes 40x20 makes
  // a 42x22 box.
  child->UpdateSize(rec_width - border, rec_height - border);
  *width = child->GetWidth() + border;
  *height = child->GetHeight() + border;
}

}  // namespace

SolidBoxFrame::SolidBoxFrame(WexelFrame* child, const Color& color)
    : SingleParentFrame(child), has_border_(false), color_(color), border_color_(kBlack) {}

SolidBoxFrame::SolidBoxFrame(WexelFrame* child, const Color& color, const Color& border_color)
    : SingleParentFrame(child), has_border_(true), color_(color), border_color_(border_color) {}

std::string SolidBoxFrame::GetType() const { return "SolidBoxFrame"; }

void SolidBoxFrame::Render() const {
  // The fill comes first and the border is drawn over the fill's outermost pixels. The child is
  // drawn last so it lies on top, and is skipped while hidden.
  glColor4fv(color_.data());
  FillRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  if (has_border_) {
    glColor4fv(border_color_.data());
    DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  }
  if (child_ != nullptr && child_->IsVisible()) child_->Render();
}

void SolidBoxFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // A bordered box puts the child 1 pixel in, a plain one at its own corner; the clip rectangle is
  // passed on unchanged.
  const int inset = BorderSize() / 2;
  if (child_ != nullptr)
    child_->SetPosition(x + inset, y + inset, clip_x1, clip_y1, clip_x2, clip_y2);
}

void SolidBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  SizeInsideBorder(child_, BorderSize(), rec_width, rec_height, &width_, &height_);
}

HollowBoxFrame::HollowBoxFrame(WexelFrame* child, const Color& color)
    : SingleParentFrame(child), color_(color) {}

void HollowBoxFrame::Render() const {
  glColor4fv(color_.data());
  DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  if (child_ != nullptr && child_->IsVisible()) child_->Render();
}

void HollowBoxFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // One pixel in, half of the fixed 2 that RecomputeSize takes off each way.
  if (child_ != nullptr) child_->SetPosition(x + 1, y + 1, clip_x1, clip_y1, clip_x2, clip_y2);
}

void HollowBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  SizeInsideBorder(child_, 2, rec_width, rec_height, &width_, &height_);
}

// ---------------------------------------------------------------------------
// Input box

InputBoxFrame::InputBoxFrame(WexelFrame* content, InputBoxView* view)
    : SingleParentFrame(new PaddedFrame(content)), view_(view) {}

// The constructor makes the child a PaddedFrame, which this cast relies on.
PaddedFrame* InputBoxFrame::Padded() const { return static_cast<PaddedFrame*>(child_); }

std::string InputBoxFrame::GetType() const { return "InputBoxFrame"; }

void InputBoxFrame::Render() const {
  // The view draws the box and the padded child itself, given inclusive corners.
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, child_);
}

void InputBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  int left, top, right, bottom;
  // The margin is set before the base sizing so the padded content is measured with the view's
  // margin for this offer.
  view_->GetPadding(rec_width, rec_height, &left, &top, &right, &bottom);
  Padded()->SetPadding(left, top, right, bottom);
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

// ---------------------------------------------------------------------------
// Window frame

WindowFrame::WindowFrame(WexelFrame* content, WindowView* view)
    : title_frame_(nullptr), inner_frame_(new PaddedFrame(content)), view_(view) {
  // Without a title the padded content is the child itself, with no column around it.
  SetChild(inner_frame_);
}

WindowFrame::WindowFrame(WexelFrame* content, const std::string& title, WindowView* view)
    : title_frame_(new PaddedFrame(new TextFrame(title, view->GetTitleStyle()))),
      inner_frame_(new PaddedFrame(content)),
      view_(view) {
  // The title row is as high as its text; the content takes what is left.
  SetChild(new ColFrame({{title_frame_, {kCellShare, 0}, {kCellShare, 0}},
                         {inner_frame_, {kCellShare, 0}, {kCellRemainder, 0}}},
                        0, 0.5f));
}

std::string WindowFrame::GetType() const { return "WindowFrame"; }

void WindowFrame::Render() const {
  // title_frame_ is null for an untitled window, so the view receives a null title then.
  view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, title_frame_, inner_frame_);
}

void WindowFrame::RecomputeSize(int rec_width, int rec_height) {
  int title[4], inner[4];
  // The view fills both margins as left, top, right, bottom, and is told whether a title row
  // exists. The title margin is dropped when there is none, and both are applied before the base
  // sizing lays out the child.
  view_->GetPadding(rec_width, rec_height, title_frame_ != nullptr, &title[0], &title[1],
                    &title[2], &title[3], &inner[0], &inner[1], &inner[2], &inner[3]);
  if (title_frame_ != nullptr) title_frame_->SetPadding(title[0], title[1], title[2], title[3]);
  inner_frame_->SetPadding(inner[0], inner[1], inner[2], inner[3]);
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}
