/*
 * Holds the process-wide default style (opaque black, 0.025 of the window height, no font, no
 * flags), and each partial constructor copies the members it is not given from that default; the
 * start-up and shutdown hooks have empty bodies.
 */
#include "Wexel/FrameStyle.h"

// Constant-initialised, so it holds its value before any dynamic initialiser runs.
GuiTextStyle gDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

GuiTextStyle::GuiTextStyle() : GuiTextStyle(gDefaultTextStyle) {}

GuiTextStyle::GuiTextStyle(const Color& c)
    : color(c), size(gDefaultTextStyle.size), font(gDefaultTextStyle.font),
      flags(gDefaultTextStyle.flags) {}

GuiTextStyle::GuiTextStyle(const Color& c, float s)
    : color(c), size(s), font(gDefaultTextStyle.font), flags(gDefaultTextStyle.flags) {}

GuiTextStyle::GuiTextStyle(const Color& c, float s, Font* f)
    : color(c), size(s), font(f), flags(gDefaultTextStyle.flags) {}

void InitDefaultFrameStyle(Font*) {}

void ClearFrameStyle() {}
