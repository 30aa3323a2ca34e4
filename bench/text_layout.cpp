// Text costs: laying out a long tagged text (a full rebuild, as every size
// computation does), and drawing many text frames in one frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/FancyTextFrame.h"
#include "Wexel/Font.h"
#include "Wexel/InputStream.h"
#include "Wexel/System.h"
#include "Wexel/TextFrame.h"
#include "Wexel/WexelWindow.h"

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

void BM_RenderTextFrames(benchmark::State& state) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    state.SkipWithError("needs an X display");
    return;
  }
  InitSystem();
  if (!window()->Create(1024, 768, false, WindowSettings())) {
    state.SkipWithError("no window");
    ShutDownSystem();
    return;
  }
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

}  // namespace
