// Text styles: colour, size as a fraction of the window height, font and
// style flags. Missing members come from gDefaultTextStyle when a style is
// made; later changes of the default do not reach existing styles.
#pragma once

#include "Wexel/Base.h"

class Font;

constexpr int kFontBold = 1;
constexpr int kFontItalic = 2;
constexpr int kFontUnderline = 4;

struct GuiTextStyle {
  Color color;
  float size;
  Font* font;
  int flags;

  GuiTextStyle();
  explicit GuiTextStyle(const Color& color);
  GuiTextStyle(const Color& color, float size);
  GuiTextStyle(const Color& color, float size, Font* font);

  // Every member given: used for the process-wide default, which must be
  // ready before any other unit's static initialisation reads it.
  constexpr GuiTextStyle(const Color& c, float s, Font* f, int fl)
      : color(c), size(s), font(f), flags(fl) {}
};

extern GuiTextStyle gDefaultTextStyle;

// The default views and the default text style's font. Views are not built
// yet: until they are, these only mark where start-up and shutdown call in.
void InitDefaultFrameStyle(Font* font);
void ClearFrameStyle();
