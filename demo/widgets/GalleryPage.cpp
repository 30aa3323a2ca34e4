#include "GalleryPage.h"

#include <cstdio>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/WexelFrameBase.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Boxes.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/ScrollingFrame.h"

namespace {

constexpr float kTextSize = 0.022f;
const Color kCaptionColor(0.1f, 0.1f, 0.45f, 1);

std::vector<LineCell> Cells(const std::vector<WexelFrame*>& frames) {
  std::vector<LineCell> cells;
  for (WexelFrame* frame : frames) cells.push_back({frame, kShare, kShare});
  return cells;
}

}  // namespace

TextFrame* StyledGalleryPage::Text(const std::string& text, const Color& color) const {
  return new TextFrame(text, GuiTextStyle(color, kTextSize, font_));
}

WexelFrame* StyledGalleryPage::Section(const std::string& caption, WexelFrame* content) const {
  return Column({Text(caption, kCaptionColor), content}, 0.006f);
}

WexelFrame* StyledGalleryPage::FillingSection(const std::string& caption, WexelFrame* content,
                                              WexelFrame* below) const {
  auto* column = new TableFrame(1, 3, 0, 0);
  column->SetPadding(0, 0.008f);
  column->SetCell(0, 0, Text(caption, kCaptionColor), kShare, kShare, 0, 0);
  column->SetCell(0, 1, content, kShare, kRemainder, 0, 0);
  column->SetCell(0, 2, below, kShare, kShare, 0, 0);
  return column;
}

ButtonWidget* StyledGalleryPage::Button(const std::string& caption, const InputKey& hot_key) const {
  auto* widget = new ButtonWidget(caption, GuiTextStyle(Color(0, 0, 0.25f, 1), kTextSize, font_),
                                  gDefaultButtonView);
  widget->GetButton()->GetHotKeyTracker().AddHotKey(hot_key);
  return widget;
}

// Exactly the window, whatever the frames inside ask for, with the content
// at the top left: the page must not move while a value shown on it
// changes, nor reach past the window at any shape the window takes. The
// left half takes at most its share and the right one the rest, so that
// neither pushes the other aside; what does not fit is cut, and scrolls to
// the frame that takes the focus.
WexelFrame* StyledGalleryPage::PageWindow(const std::string& title, WexelFrame* left,
                                          float left_share, WexelFrame* right) {
  WexelFrame* left_room = AtMost(left);
  WexelFrame* right_room = Bounded(right);
  left_ = left_room;
  right_ = right_room;
  right_content_ = right;
  auto* halves = new TableFrame(2, 1, 0, 0);
  halves->SetPadding(0.03f, 0);
  halves->SetCell(0, 0, left_room, {kCellFraction, left_share}, kShare, 0, 0);
  halves->SetCell(1, 0, right_room, kRemainder, kShare, 0, 0);
  auto* padded = new ScalingPaddedFrame(halves, 0.015f, 0.015f, 0.015f, 0.015f);
  return new WindowFrame(Bounded(padded), title, gDefaultWindowView);
}

void StyledGalleryPage::ReportHalves(GalleryReport* report) const {
  report->SetRect("left.rect", left_);
  report->SetRect("right.rect", right_);
  report->SetRect("right.content", right_content_);
}

WexelFrame* AtMost(WexelFrame* content) {
  return new MaxSizeFrame(content, kUseRequest, kUseRequest);
}

WexelFrame* Bounded(WexelFrame* content) {
  return AtMost(new MinSizeFrame(content, kUseRequest, kUseRequest, 0, 0));
}

RowFrame* Row(const std::vector<WexelFrame*>& frames, float spacing) {
  auto* row = new RowFrame(Cells(frames), 0, 0.5f);
  row->GetTable()->SetPadding(spacing, 0);
  return row;
}

ColFrame* Column(const std::vector<WexelFrame*>& frames, float spacing) {
  auto* column = new ColFrame(Cells(frames), 0, 0);
  column->GetTable()->SetPadding(0, spacing);
  return column;
}

std::string RectOf(int x1, int y1, int x2, int y2) {
  return std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2 - x1 + 1) + " " +
         std::to_string(y2 - y1 + 1);
}

std::string ViewRectOf(const UnfocusableScrollingFrame* scrolling) {
  return RectOf(scrolling->GetX(), scrolling->GetY(),
                scrolling->GetX() + scrolling->GetViewWidth() - 1,
                scrolling->GetY() + scrolling->GetViewHeight() - 1);
}

void GalleryReport::SetRect(const std::string& name, const WexelFrame* frame) {
  Set(name, std::to_string(frame->GetX()) + " " + std::to_string(frame->GetY()) + " " +
                std::to_string(frame->GetWidth()) + " " + std::to_string(frame->GetHeight()));
}

bool GalleryReport::PrintChanges() {
  bool any = false;
  for (const auto& [name, value] : values_) {
    auto printed = printed_.find(name);
    if (printed != printed_.end() && printed->second == value) continue;
    printf("%s %s\n", name.c_str(), value.c_str());
    printed_[name] = value;
    any = true;
  }
  if (any) {
    // An empty line closes each report, so a reader can take the values of
    // one frame together.
    printf("\n");
    fflush(stdout);
  }
  return any;
}

const std::vector<GalleryPageEntry>& GalleryPages() {
  static const std::vector<GalleryPageEntry> pages = {
      {"widgets-one", MakeWidgetsOnePage},
      {"widgets-two", MakeWidgetsTwoPage},
  };
  return pages;
}
