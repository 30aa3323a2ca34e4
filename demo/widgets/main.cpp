// The widget gallery: a window of Wexel's widgets with real content, on the
// library alone. It prints its state on standard output as "name value"
// lines whenever something changes, which is what its tests read.
//
//   widget_gallery [--page=NAME] [--font=FILE] [--screenshot=FILE]
//
// --screenshot writes the settled page as a PNG and exits.
#include <GL/glew.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GalleryPage.h"
#include "Wexel/DerivedKeys.h"
#include "Wexel/Font.h"
#include "Wexel/FrameStyle.h"
#include "Wexel/Input.h"
#include "Wexel/InputStream.h"
#include "Wexel/Os.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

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

// A derived key made since the input's last frame has no state yet.
bool IsKeyDown(const InputKey& key) {
  const KeyState* state = input()->GetKeyState(key);
  return state != nullptr && state->is_down();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  const GalleryPageEntry* entry = FindPage(options.page);
  if (entry == nullptr) {
    fprintf(stderr, "widget_gallery: no page named %s\n", options.page.c_str());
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

  // The page outlives its frames: they may read pictures it keeps.
  std::unique_ptr<GalleryPage> page = entry->make();
  window()->AddFrame(page->Build(font.get()), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  auto* shot = new ScreenshotFrame;
  window()->AddFrame(shot, 0, 0, 0, 0, 1000000);

  GalleryReport report;
  report.Set("page", entry->name);
  int status = 0;
  for (int frames = 1; window()->IsCreated(); ++frames) {
    const int start = Os::GetTime();
    if (!options.screenshot.empty() && frames == kSettledFrames) shot->Arm();
    system()->Think();
    page->AfterFrame(&report);
    report.Set("window.focused", window()->IsInFocus() ? 1 : 0);
    report.Set("mouse", std::to_string(input()->GetMouseX()) + " " +
                            std::to_string(input()->GetMouseY()));
    report.Set("click", IsKeyDown(kGuiKeyPrimaryClick) ? 1 : 0);
    if (frames == kSettledFrames) report.Set("ready", 1);
    report.PrintChanges();

    if (!options.screenshot.empty() && frames == kSettledFrames) {
      const bool written = WritePng(options.screenshot, shot);
      printf("screenshot %s\n", written ? options.screenshot.c_str() : "failed");
      status = written ? 0 : 1;
      window()->Destroy();
    }
    const int spent = Os::GetTime() - start;
    if (spent < kFramePeriod) Os::Sleep(kFramePeriod - spent);
  }
  ShutDownSystem();  // the frames go first: they hold the page's pictures and the font
  return status;
}
