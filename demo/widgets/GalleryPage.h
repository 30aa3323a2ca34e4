// One page of the widget gallery: it builds its frames with real content
// and, after every window frame, follows its widgets and reports what a
// test (or a curious reader of standard output) may want to know.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class Font;
class WexelFrame;

// What the gallery prints: one "name value" line for every entry that
// changed since the last frame. Rectangles are "x y width height" in
// window pixels.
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
  virtual void AfterFrame(GalleryReport* report) = 0;
};

struct GalleryPageEntry {
  const char* name;
  std::unique_ptr<GalleryPage> (*make)();
};

// Every page, the first shown by default; a new page adds itself here.
const std::vector<GalleryPageEntry>& GalleryPages();

std::unique_ptr<GalleryPage> MakeWidgetsOnePage();
