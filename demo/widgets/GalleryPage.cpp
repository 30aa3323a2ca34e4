#include "GalleryPage.h"

#include <cstdio>

#include "Wexel/WexelFrameBase.h"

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
  if (any) fflush(stdout);
  return any;
}

const std::vector<GalleryPageEntry>& GalleryPages() {
  static const std::vector<GalleryPageEntry> pages = {
      {"widgets-one", MakeWidgetsOnePage},
  };
  return pages;
}
