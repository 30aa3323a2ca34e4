// Text costs: laying out a long tagged text (a full rebuild, as every size
// computation does), drawing many text frames in one frame, what one new
// glyph costs the frame that first draws it, and the memory that the largest
// text size takes while its glyph atlas is made.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/FancyTextFrame.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/TextFrame.h"

namespace {

const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// About `length` characters of prose with a tag block every few words:
// bold, italic, colour and size changes, and a line break now and then.
std::string MixedText(size_t length) {
  const char* tags[] = {"\1B\1", "\1/B\1", "\1I\1", "\1/I\1", "\1Cff8000\1",
                        "\1C000000\1", "\1S1.5\1", "\1S1\1", "\1U\1", "\1/U\1"};
  const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs "};
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) {
    if (i % 3 == 0) text += tags[(i / 3) % 10];
    text += words[i % 8];
    if (i % 40 == 39) text += "\n";
  }
  return text;
}

void BM_FancyTextLayout(benchmark::State& state) {
  InitSystem();
  window()->CreateHeadlessForTesting(1024, 768);
  std::unique_ptr<Font> font(Font::Load(InputStream(kFontPath)));
  if (!font) {
    state.SkipWithError("no font");
    ShutDownSystem();
    return;
  }
  {
    FancyTextFrame frame(MixedText(10000), GuiTextStyle(kBlack, 0.025f, font.get()));
    frame.UpdateSize(600, 768);  // atlases made once, outside the timing
    for (auto _ : state) {
      frame.MarkSizeDirty();
      frame.UpdateSize(600, 768);
      benchmark::DoNotOptimize(frame.GetHeight());
    }
    state.counters["children"] = frame.GetNumChildren();
  }
  font.reset();
  ShutDownSystem();
}
BENCHMARK(BM_FancyTextLayout)->Unit(benchmark::kMillisecond);

// The system with a 1024x768 window; false (the benchmark skipped) without
// an X display or a window.
bool StartWithWindow(benchmark::State& state) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display");
    return false;
  }
  InitSystem();
  if (!window()->Create(1024, 768, false, WindowSettings())) {
    state.SkipWithError("no window");
    ShutDownSystem();
    return false;
  }
  return true;
}

void BM_RenderTextFrames(benchmark::State& state) {
  if (!StartWithWindow(state)) return;
  std::unique_ptr<Font> font(Font::Load(InputStream(kFontPath)));
  std::vector<std::unique_ptr<TextFrame>> frames;
  GuiTextStyle style(kWhite, 0.025f, font.get());
  for (int i = 0; i < 1000; ++i) {
    frames.emplace_back(new TextFrame("Frame number " + std::to_string(i), style));
    frames.back()->UpdateSize(1024, 768);
    frames.back()->SetPosition((i % 8) * 128, (i / 8) % 40 * 19, 0, 0, 1023, 767);
  }
  // The window's pixel projection, as its Think sets it before rendering.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslatef(-1, 1, -1);
  glScalef(2.0f / 1024, -2.0f / 768, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // One frame first: lists compile and the GL driver builds its pipelines.
  for (const auto& frame : frames) frame->Render();
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (const auto& frame : frames) frame->Render();
    glFinish();
  }
  frames.clear();
  font.reset();
  ShutDownSystem();
}
BENCHMARK(BM_RenderTextFrames)->Unit(benchmark::kMillisecond);

// The 94 printable glyphs at one pixel size, each drawn first on its own and
// finished (glFinish): the wall-clock cost of a new glyph, the atlas page it
// may need included, against drawing one the atlas already holds. Timed per
// glyph, so other processes on the machine show as single outliers, not as
// a longer run.
void BM_NewGlyph(benchmark::State& state) {
  if (!StartWithWindow(state)) return;
  std::unique_ptr<Font> font(Font::Load(InputStream(kFontPath)));
  const int px = int(state.range(0));
  using Clock = std::chrono::steady_clock;
  auto draw_ms = [](TextRenderer* r, const std::string& text) {
    Clock::time_point start = Clock::now();
    r->Render(0, 0, text, kWhite);
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> fresh, held;
  int pages = 0;
  for (auto _ : state) {
    // The driver builds its pipelines for the first draw: outside the timing.
    TextRenderer* warm = font->AddRefRenderer(19, 0);
    draw_ms(warm, "A");
    warm->Release();
    TextRenderer* r = font->AddRefRenderer(px, 0);
    for (int c = 33; c < 127; ++c) {
      fresh.push_back(draw_ms(r, std::string(1, char(c))));
      held.push_back(draw_ms(r, std::string(1, char(c))));
    }
    pages = r->GetBitmap()->GetNumPages();
    r->Release();
  }
  std::sort(fresh.begin(), fresh.end());
  std::sort(held.begin(), held.end());
  state.counters["new_glyph_max_ms"] = fresh.back();
  state.counters["new_glyph_p90_ms"] = fresh[fresh.size() * 9 / 10];
  state.counters["new_glyph_median_ms"] = fresh[fresh.size() / 2];
  state.counters["held_glyph_median_ms"] = held[held.size() / 2];
  state.counters["pages"] = pages;
  font.reset();
  ShutDownSystem();
}
BENCHMARK(BM_NewGlyph)->Arg(300)->Arg(511)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(1);

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
    }
  }
  return 0;
}

// Starts the high-water mark of the resident set again from the current size.
bool ResetPeakMemory() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return bool(clear_refs);
}

// One text frame at the largest pixel size (the text size is clamped to it):
// how far the resident set rises while its atlas is rasterised, packed and
// uploaded (peak_MB), and how much of that the frame then keeps (kept_MB).
// With an X display the atlas goes to a real GL texture, as in the game.
void BM_LargestTextMemory(benchmark::State& state) {
  InitSystem();
  bool has_gl = getenv("DISPLAY") && *getenv("DISPLAY") &&
                window()->Create(1024, 768, false, WindowSettings());
  if (!has_gl) window()->CreateHeadlessForTesting(1024, 768);
  std::unique_ptr<Font> font(Font::Load(InputStream(kFontPath)));
  if (!font || !ResetPeakMemory()) {
    state.SkipWithError(font ? "cannot reset the peak of the resident set" : "no font");
    font.reset();
    ShutDownSystem();
    return;
  }
  GuiTextStyle style(kWhite, 6.0f, font.get());  // 4608 pixels, drawn at 4096
  double peak = 0, kept = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    double before = StatusMegabytes("VmRSS");
    auto frame = std::make_unique<TextFrame>("Largest", style);
    frame->UpdateSize(1024, 768);
    peak = StatusMegabytes("VmHWM") - before;
    kept = StatusMegabytes("VmRSS") - before;
    benchmark::DoNotOptimize(frame->GetWidth());
  }
  state.counters["peak_MB"] = peak;
  state.counters["kept_MB"] = kept;
  state.counters["gl"] = has_gl ? 1 : 0;
  font.reset();
  ShutDownSystem();
}
BENCHMARK(BM_LargestTextMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
