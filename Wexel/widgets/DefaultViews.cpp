/*
 * Built-in views that give the widget frames their look, drawn with OpenGL in window pixels with
 * inclusive corners. The views answer the sizes and margins their frames ask for while laying out.
 * They then draw the frame's box before its content, so the margins they give and the rings they
 * draw must agree. Sizes that follow the window are fractions of its smaller side, truncated by
 * FractionOf. InitDefaultFrameStyle builds the set, wiring the composite views to the simpler
 * ones.
 */
#include "Wexel/widgets/DefaultViews.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Wexel/OpenGl.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/TextFrame.h"

namespace {

// The arrow's reach from its centre, as a fraction of its box's width.
constexpr float kArrowFraction = 0.35f;
constexpr float kTextSize = 0.025f;

// Borders and slider widths scale with the smaller side, so a wide window does not thicken them.
int SmallerWindowSide() {
  const WexelWindow* w = window();
  return std::min(WindowWidth(w), WindowHeight(w));
}

// The single-precision fractions are widened before the product, so 0.03 of
// 700 gives 20: the float product would round up to 21.
int FractionOf(float fraction, int pixels) {
  return static_cast<int>(static_cast<double>(fraction) * pixels);
}

void SetColor(const Color& color) { glColor4fv(color.data()); }

void FillTriangle(int xa, int ya, int xb, int yb, int xc, int yc) {
  GlSettleTextTexturing();
  glBegin(GL_TRIANGLES);
  glVertex2i(xa, ya);
  glVertex2i(xb, yb);
  glVertex2i(xc, yc);
  glEnd();
}

// Holds references, so it must not outlive the colours it names; the brace-built arguments below
// live for their call.
struct BevelColors {
  const Color& border;
  const Color& highlight;
  const Color& shadow;
  const Color& face;
};

// A raised box: light top-left edge, shadowed bottom-right edge mitred at
// the corners, face inset by inner (top-left) and outer (bottom-right).
void DrawRaisedBox(int x1, int y1, int x2, int y2, int inner, int outer, const BevelColors& c) {
  // Outline, then highlight over the whole inside. The shadow strips and corner triangles then
  // cover the bottom and right bands, leaving highlight only at the top and left, and the face
  // covers the middle.
  SetColor(c.border);
  DrawRectangle(x1, y1, x2, y2);
  SetColor(c.highlight);
  FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  SetColor(c.shadow);
  // Example: with x1 = 0, y2 = 20, inner 3 and outer 4, the bottom band is rows 17 to 19 from x =
  // 3. The triangle (1,20), (3,17), (3,20) closes its left end on a diagonal.
  FillRectangle(x1 + inner, y2 - outer + 1, x2 - 1, y2 - 1);
  FillTriangle(x1 + 1, y2, x1 + inner, y2 - outer + 1, x1 + inner, y2);
  FillRectangle(x2 - outer + 1, y1 + inner, x2 - 1, y2 - 1);
  FillTriangle(x2 - outer + 1, y1 + inner, x2, y1 + 1, x2, y1 + inner);
  SetColor(c.face);
  FillRectangle(x1 + inner, y1 + inner, x2 - outer, y2 - outer);
}

void StorePadding(int* left, int* top, int* right, int* bottom, int l, int t, int r, int b) {
  *left = l;
  *top = t;
  *right = r;
  *bottom = b;
}

int CharWidth(const TextRenderer* renderer, char c, bool is_first, bool is_last) {
  // Without a renderer every character counts as zero wide.
  return renderer != nullptr ? renderer->GetCharWidth(c, is_first, is_last) : 0;
}

// Blink cycle of one second: shown, fading out, hidden, fading in.
float CursorAlpha(int t) {
  // Examples: t = 450 gives 0.5 while fading out and t = 950 gives 0.5 while fading in. Any t up
  // to 400, negatives included, is fully shown.
  if (t <= 400) return 1;
  if (t <= 500) return 1 - (t - 400) / 100.0f;
  if (t <= 900) return 0;
  return (t - 900) / 100.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// DefaultArrowView

DefaultArrowView::DefaultArrowView() : color_(0, 0, 0, 1) {}

// A square of the smaller offered side, whatever the direction.
void DefaultArrowView::GetSize(int rec_width, int rec_height, int, int* width,
                               int* height) const {
  *width = *height = std::min(rec_width, rec_height);
}

void DefaultArrowView::Render(int x1, int y1, int x2, int y2, int direction) const {
  // For a box from 0 to 9 the centre is 5, right of the exact middle.
  int cx = x1 + (x2 - x1) / 2 + 1;
  int cy = y1 + (y2 - y1) / 2 + 1;
  // Widened like every fraction: a width of 10 must give 3, not 4.
  int r = static_cast<int>((x2 - x1 + 1) * static_cast<double>(kArrowFraction) + 0.5);
  SetColor(color_);
  // Direction 0 points up, 1 right, 2 down, 3 left; any other value draws nothing.
  switch (direction) {
    case 0: FillTriangle(cx + r + 1, cy + r, cx - r - 1, cy + r, cx, cy - r - 2); break;
    case 1: FillTriangle(cx - r - 1, cy + r + 1, cx - r - 1, cy - r - 1, cx + r + 1, cy); break;
    case 2: FillTriangle(cx - r - 1, cy - r - 1, cx + r + 1, cy - r - 1, cx, cy + r + 1); break;
    case 3: FillTriangle(cx + r, cy - r - 1, cx + r, cy + r + 1, cx - r - 2, cy); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// DefaultButtonView

DefaultButtonView::DefaultButtonView()
    : border_size_(0.003f),
      focus_color_(0, 0, 1, 1),
      border_color_(0.2f, 0.2f, 0.2f, 1),
      highlight_color_(1, 1, 1, 1),
      shadow_color_(0.5f, 0.5f, 0.5f, 1),
      face_color_(0.9f, 0.9f, 0.9f, 1),
      down_face_color_(0.75f, 0.75f, 0.77f, 1) {}

void DefaultButtonView::GetPadding(int, int, bool is_down, int* left, int* top, int* right,
                                   int* bottom) const {
  // Example: a 700-pixel side gives b = 2. Up, the margins are 3, 3, 4, 4 and down they are 4, 4,
  // 3, 3. Each axis keeps 7, so pressing shifts the content one pixel down and right, and the
  // offer is ignored.
  int b = FractionOf(border_size_, SmallerWindowSide());
  int d = is_down ? 1 : 0;
  StorePadding(left, top, right, bottom, b + 1 + d, b + 1 + d, b + 2 - d, b + 2 - d);
}

void DefaultButtonView::Render(int x1, int y1, int x2, int y2, bool is_down,
                               bool is_primary_focus, const PaddedFrame* content) const {
  // The padding is square, so left and right also stand for top and bottom.
  int l = content->GetLeftPadding();
  int r = content->GetRightPadding();
  // Down is a flat shadowed inside with the pressed face inset by the margins. Up is a bevel whose
  // bands are the margins, so the face meets the content's margin exactly.
  if (is_down) {
    SetColor(border_color_);
    DrawRectangle(x1, y1, x2, y2);
    SetColor(shadow_color_);
    FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    SetColor(down_face_color_);
    FillRectangle(x1 + l, y1 + l, x2 - r, y2 - r);
  } else {
    DrawRaisedBox(x1, y1, x2, y2, l, r,
                  {border_color_, highlight_color_, shadow_color_, face_color_});
  }
  content->Render();
  if (is_primary_focus) {
    SetColor(focus_color_);
    // The focus marks are a solid outline over the border and a dotted rectangle one pixel outside
    // the content's margin. The stipple pattern is set back to solid before stippling is disabled.
    DrawRectangle(x1, y1, x2, y2);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x5555);
    DrawRectangle(x1 + l - 1, y1 + l - 1, x2 - r + 1, y2 - r + 1);
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
  }
}

// ---------------------------------------------------------------------------
// DefaultInputBoxView

DefaultInputBoxView::DefaultInputBoxView()
    : fill_color_(1, 1, 1, 1), border_color_(0.2f, 0.2f, 0.2f, 1) {}

void DefaultInputBoxView::GetPadding(int, int, int* left, int* top, int* right,
                                     int* bottom) const {
  // One pixel each side, the width of the outline Render draws.
  StorePadding(left, top, right, bottom, 1, 1, 1, 1);
}

void DefaultInputBoxView::Render(int x1, int y1, int x2, int y2,
                                 const WexelFrame* content) const {
  SetColor(border_color_);
  DrawRectangle(x1, y1, x2, y2);
  SetColor(fill_color_);
  FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  content->Render();
}

// ---------------------------------------------------------------------------
// DefaultWindowView

DefaultWindowView::DefaultWindowView(Font* font)
    : light_color_(0.9f, 0.9f, 0.95f, 1),
      dark_color_(0.6f, 0.6f, 0.7f, 1),
      fill_color_(0.8f, 0.8f, 0.8f, 1),
      title_style_(Color(0, 0, 0, 1), kTextSize, font, 0) {}

void DefaultWindowView::GetPadding(int, int, bool, int* title_left, int* title_top,
                                   int* title_right, int* title_bottom, int* inner_left,
                                   int* inner_top, int* inner_right, int* inner_bottom) const {
  StorePadding(title_left, title_top, title_right, title_bottom, 2, 2, 0, 0);
  // An inner margin of 3 matches the rings drawn below the title: a dark outline, a light line and
  // a dark line, with the fill from the fourth pixel in.
  StorePadding(inner_left, inner_top, inner_right, inner_bottom, 3, 3, 3, 3);
}

void DefaultWindowView::Render(int x1, int y1, int x2, int y2, const WexelFrame* title,
                               const WexelFrame* inner) const {
  GlSettleTextTexturing();
  // h is 0 without a title, so the rings then start at the window's top edge.
  int h = title != nullptr ? title->GetHeight() : 0;
  if (title != nullptr) {
    // Title bar: light at the top, dark a quarter down, light again below.
    int mid = y1 + h / 4;
    glBegin(GL_QUADS);
    SetColor(light_color_);
    glVertex2i(x1 + 1, y1 + 1);
    glVertex2i(x2, y1 + 1);
    SetColor(dark_color_);
    glVertex2i(x2, mid);
    glVertex2i(x1 + 1, mid);
    glVertex2i(x1 + 1, mid);
    glVertex2i(x2, mid);
    SetColor(light_color_);
    glVertex2i(x2, y1 + h + 1);
    glVertex2i(x1 + 1, y1 + h + 1);
    glEnd();
  }
  SetColor(dark_color_);
  // The outer outline surrounds the title bar too, while the inner rings start just below it.
  DrawRectangle(x1, y1, x2, y2);
  SetColor(light_color_);
  DrawRectangle(x1 + 1, y1 + h + 1, x2 - 1, y2 - 1);
  SetColor(dark_color_);
  DrawRectangle(x1 + 2, y1 + h + 2, x2 - 2, y2 - 2);
  SetColor(fill_color_);
  FillRectangle(x1 + 3, y1 + h + 3, x2 - 3, y2 - 3);
  if (title != nullptr) title->Render();
  inner->Render();
}

// ---------------------------------------------------------------------------
// DefaultTextPromptView

DefaultTextPromptView::DefaultTextPromptView(const Color& selection_color,
                                             const Color& cursor_color,
                                             const GuiTextStyle& text_style)
    : selection_color_(selection_color), cursor_color_(cursor_color), text_style_(text_style) {}

void DefaultTextPromptView::GetPadding(int, int, const TextFrame* text, int* left, int* top,
                                       int* right, int* bottom) const {
  // Room after the last character for the cursor bar.
  int w = CharWidth(text->GetRenderer(), '|', true, true);
  StorePadding(left, top, right, bottom, 1, 0, w - 1, 0);
}

void DefaultTextPromptView::Render(int x1, int y1, int, int y2, int cursor_pos,
                                   int* cursor_timer, int selection_start, int selection_end,
                                   bool is_in_focus, const TextFrame* text) const {
  const TextRenderer* renderer = text->GetRenderer();
  const std::string& chars = text->GetText();
  int n = static_cast<int>(chars.size());
  // edges[i] is the x offset of character i, summed from the widths, with each character flagged
  // as first or last. Widths 6 and 7 for "ab" give 0, 6, 13.
  std::vector<int> edges(n + 1, 0);
  for (int i = 0; i < n; ++i)
    edges[i + 1] = edges[i] + CharWidth(renderer, chars[i], i == 0, i == n - 1);
  // Indexes from the widget are clamped so a stale one cannot read past the edges.
  auto edge = [&](int i) { return edges[std::max(0, std::min(i, n))]; };

  // The remainder keeps the sign of the timer: a negative one stays opaque.
  *cursor_timer %= 1000;
  Color cursor = cursor_color_;
  cursor.a = CursorAlpha(*cursor_timer);

  // The highlight is drawn before the text so the characters lie over it. Its right end is one
  // pixel short of the end edge, since the corners are inclusive.
  if (selection_start != selection_end) {
    int tx = text->GetX();
    SetColor(selection_color_);
    FillRectangle(tx + edge(selection_start), y1, tx + edge(selection_end) - 1, y2);
  }
  text->Render();
  // The cursor is placed from the prompt's edge, the selection from the text's.
  if (is_in_focus && renderer != nullptr) renderer->Render(x1 + edge(cursor_pos), y1, "|", cursor);
}

// ---------------------------------------------------------------------------
// DefaultSliderView

DefaultSliderView::DefaultSliderView(ArrowView* arrow_view, ButtonView* button_view)
    : arrow_view_(arrow_view),
      button_view_(button_view),
      width_fraction_(0.03f),
      border_size_(0.003f),
      bar_color_(0.7f, 0.7f, 0.7f, 1),
      line_color_(0.2f, 0.2f, 0.2f, 1),
      tab_border_color_(0.2f, 0.2f, 0.2f, 1),
      tab_highlight_color_(1, 1, 1, 1),
      tab_shadow_color_(0.5f, 0.5f, 0.5f, 1),
      tab_face_color_(0.9f, 0.9f, 0.9f, 1) {}

int DefaultSliderView::GetWidth(int, int, bool) const {
  // 0.03 of a 50-pixel side truncates to 1, which is raised to 2.
  return std::max(2, FractionOf(width_fraction_, SmallerWindowSide()));
}

int DefaultSliderView::GetMinTabLength(int bar_width, int bar_height, bool is_horizontal) const {
  // The tab is at least 6 pixels long, less only on a bar shorter than that.
  return std::min(6, is_horizontal ? bar_width : bar_height);
}

void DefaultSliderView::Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool,
                               int tab_x1, int tab_y1, int tab_x2, int tab_y2,
                               const WexelFrame* dec_button, const WexelFrame* inc_button) const {
  // The buttons are drawn first; the bar then starts after the decrement button and ends before
  // the increment one.
  dec_button->Render();
  inc_button->Render();
  // The bar runs between the buttons; the tab overlaps the bar's edge lines.
  if (is_horizontal) {
    x1 += dec_button->GetWidth();
    x2 -= inc_button->GetWidth();
    tab_x1 -= 1;
    tab_x2 += 1;
  } else {
    y1 += dec_button->GetHeight();
    y2 -= inc_button->GetHeight();
    tab_y1 -= 1;
    tab_y2 += 1;
  }
  SetColor(bar_color_);
  FillRectangle(x1, y1, x2, y2);

  // The bevel is the border fraction plus 2, capped at half the tab's narrower inside so both
  // bands fit in it. With b = 2 the first term is 4, while tab_x2 - tab_x1 = 8 caps it at (8 - 2)
  // / 2 = 3.
  int bevel = std::min(FractionOf(border_size_, SmallerWindowSide()) + 2,
                       std::min(tab_x2 - tab_x1 - 2, tab_y2 - tab_y1 - 2) / 2);
  DrawRaisedBox(tab_x1, tab_y1, tab_x2, tab_y2, bevel, bevel,
                {tab_border_color_, tab_highlight_color_, tab_shadow_color_, tab_face_color_});

  SetColor(line_color_);
  // The long edge lines are drawn last, end to end along the bar.
  if (is_horizontal) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x1, y2, x2, y2);
  } else {
    DrawLine(x1, y1, x1, y2);
    DrawLine(x2, y1, x2, y2);
  }
}

// ---------------------------------------------------------------------------
// DefaultMenuView

DefaultMenuView::DefaultMenuView(Font* font, TextPromptView* prompt_view)
    : text_style_(Color(0, 0, 0, 1), kTextSize, font, 0),
      prompt_view_(prompt_view),
      focus_selection_color_(0.55f, 0.55f, 0.9f, 1),
      selection_color_(0.7f, 0.7f, 0.95f, 1) {}

void DefaultMenuView::GetPadding(int, int, int* left, int* top, int* right, int* bottom) const {
  StorePadding(left, top, right, bottom, 1, 1, 1, 1);
}

void DefaultMenuView::Render(int, int, int, int, int sel_x1, int sel_y1, int sel_x2, int sel_y2,
                             bool is_in_focus, const List<WexelFrame*>& items) const {
  // The selection is filled under the items, darker while the menu has the focus; the menu's own
  // box is not drawn.
  SetColor(is_in_focus ? focus_selection_color_ : selection_color_);
  FillRectangle(sel_x1, sel_y1, sel_x2, sel_y2);
  for (const WexelFrame* item : items) item->Render();
}

// ---------------------------------------------------------------------------
// DefaultDialogView

DefaultDialogView::DefaultDialogView(Font* font, InputBoxView* input_box_view,
                                     ButtonView* button_view, SliderView* slider_view,
                                     TextPromptView* text_prompt_view, WindowView* window_view)
    : input_box_view_(input_box_view),
      button_view_(button_view),
      slider_view_(slider_view),
      text_prompt_view_(text_prompt_view),
      window_view_(window_view),
      text_style_(Color(0, 0, 0, 1), kTextSize, font, 0),
      button_text_style_(Color(0, 0, 0.25f, 1), kTextSize, font, 0),
      vert_position_(0.4f),
      rec_width_(0.7f),
      rec_height_(0.6f),
      text_horz_justify_(0),
      buttons_horz_justify_(0.5f),
      padding_{0.02f, 0.02f, 0.02f, 0.02f},
      button_spacing_(0.03f),
      section_spacing_(0.03f) {}

void DefaultDialogView::GetPadding(float* left, float* top, float* right, float* bottom) const {
  *left = padding_[0];
  *top = padding_[1];
  *right = padding_[2];
  *bottom = padding_[3];
}

// ---------------------------------------------------------------------------

void InitDefaultFrameStyle(Font* font) {
  // The previous style is cleared before anything new is built.
  ClearFrameStyle();
  gDefaultTextStyle = GuiTextStyle(Color(0, 0, 0, 1), kTextSize, font, 0);

  const Color prompt_cursor(0, 0, 0.75f, 1);
  const GuiTextStyle prompt_text(Color(0, 0, 0.5f, 1), kTextSize, font, 0);
  // Built in this order; each registers itself as it is made.
  gDefaultInputBoxView = new DefaultInputBoxView;
  gDefaultTextPromptView =
      new DefaultTextPromptView(Color(0.6f, 0.6f, 1, 1), prompt_cursor, prompt_text);
  gDefaultArrowView = new DefaultArrowView;
  gDefaultButtonView = new DefaultButtonView;
  // The slider view uses the arrow and button views, so they come first. The dialog view, which
  // uses five views, comes last.
  gDefaultSliderView = new DefaultSliderView(gDefaultArrowView, gDefaultButtonView);
  gDefaultWindowView = new DefaultWindowView(font);
  // The menu gets a prompt view of its own, with a lighter selection colour than the dialogs'
  // prompt view.
  TextPromptView* menu_prompt =
      new DefaultTextPromptView(Color(0.75f, 0.75f, 1, 1), prompt_cursor, prompt_text);
  gDefaultMenuView = new DefaultMenuView(font, menu_prompt);
  gDefaultDialogView =
      new DefaultDialogView(font, gDefaultInputBoxView, gDefaultButtonView, gDefaultSliderView,
                            gDefaultTextPromptView, gDefaultWindowView);
}
