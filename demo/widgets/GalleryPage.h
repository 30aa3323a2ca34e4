// One page of the widget gallery: it builds its frames with real content,
// follows its widgets at every window frame and reports what a test (or a
// curious reader of standard output) may want to know.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/input/InputKey.h"

class ButtonWidget;
class Font;
class TextFrame;
class UnfocusableScrollingFrame;
class WexelFrame;

// What the gallery prints: one "name value" line for every entry that
// changed since the last frame, then an empty line. Rectangles are
// "x y width height" in window pixels.
class GalleryReport {
 public:
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }
  void Set(const std::string& name, int value) { Set(name, std::to_string(value)); }
  void SetRect(const std::string& name, const WexelFrame* frame);
  // Prints and forgets what changed; returns whether anything did.
  bool PrintChanges();

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> printed_;
};

class GalleryPage {
 public:
  virtual ~GalleryPage() = default;
  // The page's frames; the gallery gives them the whole window.
  virtual WexelFrame* Build(Font* font) = 0;
  // At the start of every window frame, the last one's results still
  // there; also while a modal dialog runs the frame loop.
  virtual void Report(GalleryReport* report) = 0;
  // The application's own work after each frame of the main loop, where
  // a modal dialog may run.
  virtual void AfterFrame() {}
};

// A page in the gallery's font and sizes.
class StyledGalleryPage : public GalleryPage {
 protected:
  TextFrame* Text(const std::string& text, const Color& color = kBlack) const;
  // A caption above its content.
  WexelFrame* Section(const std::string& caption, WexelFrame* content) const;
  // A caption, content that takes the height left over, and a line below.
  WexelFrame* FillingSection(const std::string& caption, WexelFrame* content,
                             WexelFrame* below) const;
  ButtonWidget* Button(const std::string& caption, const InputKey& hot_key) const;
  // The whole page: a titled window around two halves, the left one taking
  // left_share of the width. The title must stay short: the window frame
  // is as wide as its title, and the page must fit a window of 0.4 times
  // its height.
  WexelFrame* PageWindow(const std::string& title, WexelFrame* left, float left_share,
                         WexelFrame* right);
  // The room of each half, "left.rect" and "right.rect", and what the
  // right one holds, "right.content", which may reach beyond its room.
  void ReportHalves(GalleryReport* report) const;

  Font* font_ = nullptr;  // set by Build

 private:
  const WexelFrame* left_ = nullptr;
  const WexelFrame* right_ = nullptr;
  const WexelFrame* right_content_ = nullptr;
};

constexpr CellSizeRule kShare{kCellShare, 0};
constexpr CellSizeRule kRemainder{kCellRemainder, 0};

// No larger than its parent offers: a larger content is cut and scrolls to
// what asks to be seen.
WexelFrame* AtMost(WexelFrame* content);
// Exactly the size its parent offers, a smaller content at the top left.
WexelFrame* Bounded(WexelFrame* content);
// Frames side by side (or one above the other), left-aligned, with
// spacing as a fraction of the window height.
RowFrame* Row(const std::vector<WexelFrame*>& frames, float spacing = 0.015f);
ColFrame* Column(const std::vector<WexelFrame*>& frames, float spacing);
// "x y width height" of inclusive corners.
std::string RectOf(int x1, int y1, int x2, int y2);
// The part of a scrolling frame's content in view, as RectOf gives it.
std::string ViewRectOf(const UnfocusableScrollingFrame* scrolling);

struct GalleryPageEntry {
  const char* name;
  std::unique_ptr<GalleryPage> (*make)();
};

// Every page, the first shown by default; a new page adds itself here.
const std::vector<GalleryPageEntry>& GalleryPages();

std::unique_ptr<GalleryPage> MakeWidgetsOnePage();
std::unique_ptr<GalleryPage> MakeWidgetsTwoPage();
