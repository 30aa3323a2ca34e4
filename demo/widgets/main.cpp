// The widget gallery: a window of Wexel's widgets with real content, on the
// library alone. It prints its state on standard output as "name value"
// lines whenever something changes, each frame's lines closed by an empty
// line, which is what its tests read. The window offers no resizing, but
// takes a size set from outside within its default limits; the page
// follows it.
//
//   widget_gallery [--page=NAME] [--font=FILE] [--screenshot=FILE]
//
// --screenshot writes the settled page as a PNG and exits. F1 shows the
// next page.
#include <GL/glew.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GalleryPage.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/platform/Os.h"
#include "Wexel/text/Font.h"
#include "Wexel/widgets/WidgetKeys.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kFramePeriod = 16;   // ms: no need to draw faster than the display
constexpr int kSettledFrames = 3;  // sized, placed and drawn at least twice
constexpr int kCreateRetryMs = 5000;

struct Options {
  std::string page;
  std::string font = GALLERY_FONT;
  std::string screenshot;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  const struct {
    const char* prefix;
    std::string Options::*value;
  } kFlags[] = {{"--page=", &Options::page},
                {"--font=", &Options::font},
                {"--screenshot=", &Options::screenshot}};
  for (int i = 1; i < argc; ++i) {
    bool known = false;
    for (const auto& flag : kFlags) {
      if (strncmp(argv[i], flag.prefix, strlen(flag.prefix)) != 0) continue;
      options->*flag.value = argv[i] + strlen(flag.prefix);
      known = true;
    }
    if (!known) {
      fprintf(stderr, "widget_gallery: unknown argument %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

// Drawn last, it copies the finished picture from the back buffer before
// the swap, when asked to.
class ScreenshotFrame : public WexelFrame {
 public:
  void Arm() { armed_ = true; }
  bool Take(std::vector<unsigned char>* pixels, int* width, int* height) {
    if (pixels_.empty()) return false;
    pixels->swap(pixels_);
    *width = width_taken_;
    *height = height_taken_;
    return true;
  }
  void Render() const override {
    if (!armed_) return;
    armed_ = false;
    width_taken_ = window()->GetWidth();
    height_taken_ = window()->GetHeight();
    pixels_.resize(size_t(width_taken_) * height_taken_ * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_taken_, height_taken_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }

 private:
  mutable bool armed_ = false;
  mutable std::vector<unsigned char> pixels_;
  mutable int width_taken_ = 0, height_taken_ = 0;
};

bool WritePng(const std::string& path, ScreenshotFrame* shot) {
  std::vector<unsigned char> pixels;
  int width, height;
  if (!shot->Take(&pixels, &width, &height)) return false;
  stbi_flip_vertically_on_write(1);  // GL rows run bottom up
  return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

const GalleryPageEntry* FindPage(const std::string& name) {
  for (const GalleryPageEntry& entry : GalleryPages())
    if (name.empty() || name == entry.name) return &entry;
  return nullptr;
}

const GalleryPageEntry* NextPage(const GalleryPageEntry* entry) {
  const std::vector<GalleryPageEntry>& pages = GalleryPages();
  const size_t next = size_t(entry - pages.data()) + 1;
  return &pages[next < pages.size() ? next : 0];
}

std::string WindowSize() {
  return std::to_string(window()->GetWidth()) + " " + std::to_string(window()->GetHeight());
}

// Reports at the start of every window frame, before the page's widgets
// think: what the last frame did (a button's full press) is still there,
// and the reports go on while a modal dialog runs the frame loop itself.
class ReportFrame : public WexelFrame {
 public:
  void SetPage(GalleryPage* page, const WexelFrame* frame, const char* name) {
    page_ = page;
    page_frame_ = frame;
    report_.Set("page", name);
  }
  void Render() const override {}
  void Think(int) override { ReportNow(); }
  // Placed after every page frame was sized: the rectangles reported next
  // belong to the window size noted here.
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override {
    WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
    laid_out_ = WindowSize();
  }
  void ReportNow() {
    ++frames_;
    if (page_ != nullptr) page_->Report(&report_);
    if (page_frame_ != nullptr) report_.SetRect("page.rect", page_frame_);
    report_.Set("window.focused", window()->IsInFocus() ? 1 : 0);
    // The size now, and the one the rectangles of this report were laid
    // out for: they differ in the first frame after a resize.
    report_.Set("window.size", WindowSize());
    if (!laid_out_.empty()) report_.Set("window.layout", laid_out_);
    report_.Set("mouse", std::to_string(input()->GetMouseX()) + " " +
                             std::to_string(input()->GetMouseY()));
    report_.Set("click", IsKeyDown(kGuiKeyPrimaryClick) ? 1 : 0);
    // For drivers that wait until a frame has seen the key they typed.
    for (const InputKey& key : input()->GetNewlyPressedKeysFrame()) {
      keys_pressed_ += key.IsKeyboardKey();
    }
    report_.Set("keys.pressed", keys_pressed_);
    if (frames_ > kSettledFrames) report_.Set("ready", 1);
    report_.PrintChanges();
  }

 private:
  GalleryPage* page_ = nullptr;
  const WexelFrame* page_frame_ = nullptr;
  GalleryReport report_;
  std::string laid_out_;
  int keys_pressed_ = 0;
  int frames_ = 0;
};

class PageKey : public KeyListener {
 public:
  void OnKeyEvent(const KeyEvent& event) override {
    if (IsNewPressType(event.type) && HasKey(event, kKeyF1)) is_pressed = true;
  }
  bool is_pressed = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  const GalleryPageEntry* entry = FindPage(options.page);
  if (entry == nullptr) {
    std::string names;
    for (const GalleryPageEntry& page : GalleryPages()) names += std::string(" ") + page.name;
    fprintf(stderr, "widget_gallery: no page named %s; the pages are:%s\n", options.page.c_str(),
            names.c_str());
    return 2;
  }

  InitSystem();
  window()->SetTitle("Wexel widget gallery");
  WindowSettings settings;
  settings.is_resizable = false;
  // An X server busy with many new connections turns some away for a
  // moment; only a window that stays refused is a failure.
  bool created = window()->Create(kWidth, kHeight, false, settings);
  for (int waited = 0; !created && waited < kCreateRetryMs; waited += 50) {
    Os::Sleep(50);
    created = window()->Create(kWidth, kHeight, false, settings);
  }
  if (!created) {
    fprintf(stderr, "widget_gallery: no window could be opened\n");
    ShutDownSystem();
    return 1;
  }
  window()->SetVSync(true);
  std::unique_ptr<Font> font(Font::Load(InputStream(options.font)));
  if (!font) {
    fprintf(stderr, "widget_gallery: %s holds no usable font\n", options.font.c_str());
    ShutDownSystem();
    return 1;
  }
  InitDefaultFrameStyle(font.get());

  // First, so that it reports before any page frame thinks.
  auto* reporter = new ReportFrame;
  window()->AddFrame(reporter, 0, 0, 0, 0, 0);
  // The page outlives its frames: they may read pictures it keeps.
  std::unique_ptr<GalleryPage> page;
  ListId page_id = 0;
  auto show = [&](const GalleryPageEntry* shown) {
    reporter->SetPage(nullptr, nullptr, shown->name);
    if (page_id != 0) window()->RemoveFrame(page_id);
    page = shown->make();
    WexelFrame* frame = page->Build(font.get());
    page_id = window()->AddFrame(frame, 0.5f, 0.5f, 0.5f, 0.5f, 0);
    reporter->SetPage(page.get(), frame, shown->name);
  };
  show(entry);
  auto* shot = new ScreenshotFrame;
  window()->AddFrame(shot, 0, 0, 0, 0, 1000000);
  PageKey page_key;
  page_key.StartListening();

  int status = 0;
  for (int frames = 1; window()->IsCreated(); ++frames) {
    const int start = Os::GetTime();
    if (!options.screenshot.empty() && frames == kSettledFrames) shot->Arm();
    system()->Think();
    page->AfterFrame();
    if (page_key.is_pressed) {
      page_key.is_pressed = false;
      entry = NextPage(entry);
      show(entry);
    }

    if (!options.screenshot.empty() && frames == kSettledFrames) {
      const bool written = WritePng(options.screenshot, shot);
      printf("screenshot %s\n\n", written ? options.screenshot.c_str() : "failed");  // a report of its own
      status = written ? 0 : 1;
      window()->Destroy();
    }
    const int spent = Os::GetTime() - start;
    if (spent < kFramePeriod) Os::Sleep(kFramePeriod - spent);
  }
  page_key.StopListening();
  reporter->ReportNow();  // what the last frames did, such as a dialog the closing ended
  ShutDownSystem();  // the frames go first: they hold the page's pictures and the font
  return status;
}
