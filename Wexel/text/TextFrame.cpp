/*
 * Turns text sizes into pixel heights and keeps a TextFrame's renderer, size and glyph mesh in
 * step with its text and style. RecomputeSize takes the font's renderer for the current pixel
 * height and measures the text with it. Render builds the glyph mesh lazily, only when the text,
 * the renderer or its atlas generation has changed since the last build, and then draws it.
 * FpsFrame owns one TextFrame child and rewrites its text on each Think.
 */
#include "Wexel/text/TextFrame.h"

#include <cmath>
#include <algorithm>

#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/text/Font.h"

namespace {
const char kUnit[] = "Wexel/WexelFrameWidgets";
}  // namespace

int GetFontPixelHeight(float size) {
  WexelWindow* w = window();
  if (!w) return 0;
  float pixels = float(w->GetHeight()) * size;
  // Absurd sizes saturate instead of overflowing; fonts cap them anyway.
  if (std::isnan(pixels)) return 0;
  // The cast truncates toward zero: a 1080-pixel window at size 0.05 gives 54.
  return static_cast<int>(std::max(-1e9f, std::min(pixels, 1e9f)));
}

// ---- TextFrame ----

TextFrame::TextFrame(const std::string& text, const GuiTextStyle& style)
    : text_(text), style_(style), renderer_(nullptr), glyphs_dirty_(true),
      glyphs_generation_(0) {
  WX_ASSERT_AT(kUnit, 234, style.font != 0);
}

TextFrame::~TextFrame() {
  if (renderer_) renderer_->Release();
}

void TextFrame::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  glyphs_dirty_ = true;
  MarkSizeDirty();
}

void TextFrame::SetTextSize(float size) {
  style_.size = size;
  MarkSizeDirty();
}

void TextFrame::SetColor(const Color& color) { style_.color = color; }

std::string TextFrame::GetType() const { return "TextFrame"; }

void TextFrame::Render() const {
  if (!renderer_ || text_.empty()) return;
  const FontBitmap* atlas = renderer_->GetBitmap();
  // The generation is read after the build, so the mesh is rebuilt only when the atlas changes
  // again.
  if (glyphs_dirty_ || glyphs_generation_ != atlas->GetGeneration()) {
    renderer_->BuildMesh(text_, &glyphs_);
    glyphs_generation_ = atlas->GetGeneration();
    glyphs_dirty_ = false;
  }
  renderer_->Render(x_, y_, text_, glyphs_, style_.color);
}

void TextFrame::RecomputeSize(int, int) {
  // The new reference comes before the old one goes, so an unchanged size
  // keeps its renderer and atlas instead of rebuilding them.
  TextRenderer* renderer =
      style_.font ? style_.font->AddRefRenderer(GetFontPixelHeight(style_.size), style_.flags)
                  : nullptr;
  // The old mesh was built from the previous renderer and cannot be reused with this one.
  if (renderer != renderer_) glyphs_dirty_ = true;
  if (renderer_) renderer_->Release();
  renderer_ = renderer;
  if (renderer_) {
    const Font* font = renderer_->GetFont();
    width_ = renderer_->GetTextWidth(text_, true, true);
    // The height counts the rows from ascent through descent inclusive: ascent 40 and descent 10
    // give 51.
    height_ = font->GetAscent(renderer_->GetBitmap()) + font->GetDescent(renderer_->GetBitmap()) + 1;
  } else {
    width_ = height_ = 0;
  }
}

// ---- FpsFrame ----

FpsFrame::FpsFrame(const GuiTextStyle& style) : text_frame_(new TextFrame("", style)) {
  SetChild(text_frame_);
}

std::string FpsFrame::GetType() const { return "FpsFrame"; }

void FpsFrame::Think(int) {
  System* s = system();
  text_frame_->SetText(Format("%.2f fps", s ? double(s->GetFrameRate()) : 0.0));
}
