// Text styles and the views through which widgets measure and draw
// themselves.
//
// Text styles: colour, size as a fraction of the window height, font and
// style flags. Missing members come from gDefaultTextStyle when a style is
// made; later changes of the default do not reach existing styles.
//
// Views: every view of the eight interfaces registers itself in its
// interface's process-wide list when it is constructed, and the lists own
// them: ClearFrameStyle deletes them all. Widgets keep plain pointers to
// views, so a widget must not be used after the views it was given are gone.
#pragma once

#include "Wexel/Base.h"
#include "Wexel/List.h"

class Font;
class PaddedFrame;
class TextFrame;
class WexelFrame;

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

// ---- View interfaces ----
// Rectangles are inclusive screen pixels; rec_width and rec_height are the
// size the frame was offered; paddings are pixels. A Render that is handed
// frames renders them itself.

// Views are not copied. One deleted by hand leaves its list (and a default
// pointer to it goes null), but widgets given it still point at it.
class ViewBase {
 public:
  ViewBase() = default;
  ViewBase(const ViewBase&) = delete;
  ViewBase& operator=(const ViewBase&) = delete;
};

// Directions: 0 up, 1 right, 2 down, 3 left.
class ArrowView : public ViewBase {
 public:
  ArrowView();
  virtual ~ArrowView();
  virtual void GetSize(int rec_width, int rec_height, int direction, int* width,
                       int* height) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, int direction) const = 0;
};

class ButtonView : public ViewBase {
 public:
  ButtonView();
  virtual ~ButtonView();
  // The content moves when the button is down, so the padding depends on it.
  virtual void GetPadding(int rec_width, int rec_height, bool is_down, int* left, int* top,
                          int* right, int* bottom) const = 0;
  // content carries the padding GetPadding gave.
  virtual void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
                      const PaddedFrame* content) const = 0;
};

class InputBoxView : public ViewBase {
 public:
  InputBoxView();
  virtual ~InputBoxView();
  virtual void GetPadding(int rec_width, int rec_height, int* left, int* top, int* right,
                          int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, const WexelFrame* content) const = 0;
};

class WindowView : public ViewBase {
 public:
  WindowView();
  virtual ~WindowView();
  virtual const GuiTextStyle& GetTitleStyle() const = 0;
  virtual void GetPadding(int rec_width, int rec_height, bool has_title, int* title_left,
                          int* title_top, int* title_right, int* title_bottom, int* inner_left,
                          int* inner_top, int* inner_right, int* inner_bottom) const = 0;
  // title is null for a window without one.
  virtual void Render(int x1, int y1, int x2, int y2, const WexelFrame* title,
                      const WexelFrame* inner) const = 0;
};

class TextPromptView : public ViewBase {
 public:
  TextPromptView();
  virtual ~TextPromptView();
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  // text has been sized, so its renderer exists.
  virtual void GetPadding(int rec_width, int rec_height, const TextFrame* text, int* left,
                          int* top, int* right, int* bottom) const = 0;
  // Cursor and selection are character indexes 0..length; cursor_timer is
  // the prompt's blink clock in milliseconds, which the view may wind back.
  virtual void Render(int x1, int y1, int x2, int y2, int cursor_pos, int* cursor_timer,
                      int selection_start, int selection_end, bool is_in_focus,
                      const TextFrame* text) const = 0;
};

class SliderView : public ViewBase {
 public:
  SliderView();
  virtual ~SliderView();
  // The looks of the two arrow buttons.
  virtual ArrowView* GetArrowView() const = 0;
  virtual ButtonView* GetButtonView() const = 0;
  // The bar's thickness.
  virtual int GetWidth(int rec_width, int rec_height, bool is_horizontal) const = 0;
  // Horizontal sliders pass (bar length, frame height), vertical ones
  // (frame width, bar length).
  virtual int GetMinTabLength(int bar_width, int bar_height, bool is_horizontal) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool is_primary_focus,
                      int tab_x1, int tab_y1, int tab_x2, int tab_y2,
                      const WexelFrame* dec_button, const WexelFrame* inc_button) const = 0;
};

class MenuView : public ViewBase {
 public:
  MenuView();
  virtual ~MenuView();
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  virtual TextPromptView* GetTextPromptView() const = 0;
  virtual void GetPadding(int rec_width, int rec_height, int* left, int* top, int* right,
                          int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, int sel_x1, int sel_y1, int sel_x2,
                      int sel_y2, bool is_in_focus, const List<WexelFrame*>& items) const = 0;
};

// Sizes and spacings are fractions of the window; justifications run from
// 0 (left or top) to 1.
class DialogView : public ViewBase {
 public:
  DialogView();
  virtual ~DialogView();
  virtual TextPromptView* GetTextPromptView() const = 0;
  virtual InputBoxView* GetInputBoxView() const = 0;
  virtual WindowView* GetWindowView() const = 0;
  virtual ButtonView* GetButtonView() const = 0;
  virtual SliderView* GetSliderView() const = 0;
  virtual const GuiTextStyle& GetTextStyle() const = 0;
  virtual const GuiTextStyle& GetButtonTextStyle() const = 0;
  virtual float GetVertPosition() const = 0;
  virtual float GetRecWidth() const = 0;
  virtual float GetRecHeight() const = 0;
  virtual float GetTextHorzJustify() const = 0;
  virtual float GetButtonsHorzJustify() const = 0;
  virtual void GetPadding(float* left, float* top, float* right, float* bottom) const = 0;
  virtual float GetButtonSpacing() const = 0;
  virtual float GetSectionSpacing() const = 0;
};

// The views InitDefaultFrameStyle built; null before it and after
// ClearFrameStyle. gDefaultTextPromptView is the one dialogs use.
extern DialogView* gDefaultDialogView;
extern MenuView* gDefaultMenuView;
extern WindowView* gDefaultWindowView;
extern SliderView* gDefaultSliderView;
extern ButtonView* gDefaultButtonView;
extern ArrowView* gDefaultArrowView;
extern TextPromptView* gDefaultTextPromptView;
extern InputBoxView* gDefaultInputBoxView;

// Deletes every view there is, the application's own included, then builds
// the default views and the default text style with font (which may be
// null until a font is loaded; text built from such styles stops the
// program).
void InitDefaultFrameStyle(Font* font);
// Deletes every view in the lists and nulls the default view pointers.
void ClearFrameStyle();

// ---- Tests only ----
// The views in the eight lists.
int CountViewsForTesting();
