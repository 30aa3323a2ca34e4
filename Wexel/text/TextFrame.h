// One line of text in one style, sized to its pixel box, and the frame that
// shows the frame rate in one.
#pragma once

#include <string>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/WexelFrameBase.h"
#include "Wexel/text/TextMesh.h"

class TextRenderer;

// Text sizes are fractions of the window height; this gives the pixel size.
int GetFontPixelHeight(float size);

class TextFrame : public WexelFrame {
 public:
  // The style must have a font.
  TextFrame(const std::string& text, const GuiTextStyle& style);
  ~TextFrame() override;

  const std::string& GetText() const { return text_; }
  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  void SetTextSize(float size);
  void SetColor(const Color& color);
  const GuiTextStyle& GetStyle() const { return style_; }
  // Null before the first size computation.
  TextRenderer* GetRenderer() const { return renderer_; }

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  std::string text_;
  GuiTextStyle style_;
  TextRenderer* renderer_;
  // The text's glyphs from renderer_, built on the first draw after the text,
  // the renderer or the places in its atlas changed.
  mutable TextMesh glyphs_;
  mutable bool glyphs_dirty_;
  mutable unsigned glyphs_generation_;
};

class FpsFrame : public SingleParentFrame {
 public:
  explicit FpsFrame(const GuiTextStyle& style = GuiTextStyle());

  std::string GetType() const override;
  // Updates the text only; the child itself does not think.
  void Think(int dt) override;

 private:
  TextFrame* text_frame_;
};
