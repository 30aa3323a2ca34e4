// The library's own views: flat, bevelled shapes in fixed colours, with
// sizes that follow the window's smaller side at every call.
// InitDefaultFrameStyle builds one set of them.
#pragma once

#include "Wexel/frames/FrameStyle.h"

// Implements ArrowView. GetSize answers through its two out-pointers for an arrow pointing in
// direction, given rec_width and rec_height. Render then draws into the box from x1,y1 to x2,y2.
class DefaultArrowView : public ArrowView {
 public:
  DefaultArrowView();
  void GetSize(int rec_width, int rec_height, int direction, int* width,
               int* height) const override;
  void Render(int x1, int y1, int x2, int y2, int direction) const override;

 private:
  // The one colour the arrow view keeps, whatever the direction.
  Color color_;
};

// Implements ButtonView. GetPadding reports the room on each side of the content and is told
// whether the button is down. Render receives the already padded content frame together with the
// down and primary-focus states.
class DefaultButtonView : public ButtonView {
 public:
  DefaultButtonView();
  void GetPadding(int rec_width, int rec_height, bool is_down, int* left, int* top, int* right,
                  int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
              const PaddedFrame* content) const override;

 private:
  // A fraction rather than pixels, so the border's width in pixels changes with the window.
  float border_size_;  // of the window's smaller side
  Color focus_color_;
  Color border_color_;
  Color highlight_color_;
  Color shadow_color_;
  Color face_color_;
  Color down_face_color_;
};

// Implements InputBoxView. Neither method receives any state flag, so the box is drawn from its
// rectangle and content alone.
class DefaultInputBoxView : public InputBoxView {
 public:
  DefaultInputBoxView();
  void GetPadding(int rec_width, int rec_height, int* left, int* top, int* right,
                  int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, const WexelFrame* content) const override;

 private:
  Color fill_color_;
  Color border_color_;
};

// Implements WindowView with a title style and three colours. GetPadding fills the title's four
// paddings and the inner area's four paddings, and is told whether there is a title.
class DefaultWindowView : public WindowView {
 public:
  explicit DefaultWindowView(Font* font);
  // Returns a reference to the member, valid as long as this view lives.
  const GuiTextStyle& GetTitleStyle() const override { return title_style_; }
  void GetPadding(int rec_width, int rec_height, bool has_title, int* title_left, int* title_top,
                  int* title_right, int* title_bottom, int* inner_left, int* inner_top,
                  int* inner_right, int* inner_bottom) const override;
  void Render(int x1, int y1, int x2, int y2, const WexelFrame* title,
              const WexelFrame* inner) const override;

 private:
  Color light_color_;
  Color dark_color_;
  Color fill_color_;
  GuiTextStyle title_style_;
};

// Implements TextPromptView with the selection colour, cursor colour and text style given to the
// constructor.
class DefaultTextPromptView : public TextPromptView {
 public:
  DefaultTextPromptView(const Color& selection_color, const Color& cursor_color,
                        const GuiTextStyle& text_style);
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  void GetPadding(int rec_width, int rec_height, const TextFrame* text, int* left, int* top,
                  int* right, int* bottom) const override;
  // cursor_timer is a non-const pointer, so this const method can change the caller's timer.
  // selection_start and selection_end come with the cursor position and the focus state.
  void Render(int x1, int y1, int x2, int y2, int cursor_pos, int* cursor_timer,
              int selection_start, int selection_end, bool is_in_focus,
              const TextFrame* text) const override;

 private:
  Color selection_color_;
  Color cursor_color_;
  GuiTextStyle text_style_;
};

// Implements SliderView and lends out the arrow and button views it was given, for the slider's
// arrows and tab.
class DefaultSliderView : public SliderView {
 public:
  // Holds the two views without owning them.
  DefaultSliderView(ArrowView* arrow_view, ButtonView* button_view);
  // Hands back the pointer as stored; the caller must not delete it.
  ArrowView* GetArrowView() const override { return arrow_view_; }
  ButtonView* GetButtonView() const override { return button_view_; }
  int GetWidth(int rec_width, int rec_height, bool is_horizontal) const override;
  int GetMinTabLength(int bar_width, int bar_height, bool is_horizontal) const override;
  void Render(int x1, int y1, int x2, int y2, bool is_horizontal, bool is_primary_focus,
              int tab_x1, int tab_y1, int tab_x2, int tab_y2, const WexelFrame* dec_button,
              const WexelFrame* inc_button) const override;

 private:
  ArrowView* arrow_view_;
  ButtonView* button_view_;
  float width_fraction_;  // of the window's smaller side
  float border_size_;     // likewise
  Color bar_color_;
  Color line_color_;
  Color tab_border_color_;
  Color tab_highlight_color_;
  Color tab_shadow_color_;
  Color tab_face_color_;
};

// Implements MenuView, handing out its text style and the prompt view it was constructed with.
class DefaultMenuView : public MenuView {
 public:
  DefaultMenuView(Font* font, TextPromptView* prompt_view);
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  TextPromptView* GetTextPromptView() const override { return prompt_view_; }
  void GetPadding(int rec_width, int rec_height, int* left, int* top, int* right,
                  int* bottom) const override;
  // Gets the selected cell's box separately from the item frames, plus whether the menu has the
  // focus.
  void Render(int x1, int y1, int x2, int y2, int sel_x1, int sel_y1, int sel_x2, int sel_y2,
              bool is_in_focus, const List<WexelFrame*>& items) const override;

 private:
  GuiTextStyle text_style_;
  TextPromptView* prompt_view_;
  Color focus_selection_color_;
  Color selection_color_;
};

// Holds the layout values MakeDialog reads. Every getter returns a member that no member function
// shown here changes after construction.
class DefaultDialogView : public DialogView {
 public:
  DefaultDialogView(Font* font, InputBoxView* input_box_view, ButtonView* button_view,
                    SliderView* slider_view, TextPromptView* text_prompt_view,
                    WindowView* window_view);
  TextPromptView* GetTextPromptView() const override { return text_prompt_view_; }
  InputBoxView* GetInputBoxView() const override { return input_box_view_; }
  WindowView* GetWindowView() const override { return window_view_; }
  ButtonView* GetButtonView() const override { return button_view_; }
  SliderView* GetSliderView() const override { return slider_view_; }
  const GuiTextStyle& GetTextStyle() const override { return text_style_; }
  const GuiTextStyle& GetButtonTextStyle() const override { return button_text_style_; }
  // RunDialog uses this as the vertical anchor when adding the dialog to the window; the
  // horizontal anchor there is always 0.5.
  float GetVertPosition() const override { return vert_position_; }
  // MakeDialog passes these two to the outermost RecSizeFrame that sizes the whole dialog.
  float GetRecWidth() const override { return rec_width_; }
  float GetRecHeight() const override { return rec_height_; }
  // MakeDialog justifies the message text, its cell and the prompt row's cell with this value. The
  // button row is placed by GetButtonsHorzJustify instead.
  float GetTextHorzJustify() const override { return text_horz_justify_; }
  float GetButtonsHorzJustify() const override { return buttons_horz_justify_; }
  // Copies padding_ out in its commented order. MakeDialog applies the four values as a
  // ScalingPaddedFrame around the dialog's column.
  void GetPadding(float* left, float* top, float* right, float* bottom) const override;
  // MakeDialog uses the button spacing as horizontal padding between buttons. It uses the section
  // spacing as vertical padding between the message, the prompt row and the buttons.
  float GetButtonSpacing() const override { return button_spacing_; }
  float GetSectionSpacing() const override { return section_spacing_; }

 private:
  InputBoxView* input_box_view_;
  ButtonView* button_view_;
  SliderView* slider_view_;
  TextPromptView* text_prompt_view_;
  WindowView* window_view_;
  GuiTextStyle text_style_;
  GuiTextStyle button_text_style_;
  float vert_position_;
  float rec_width_;
  float rec_height_;
  float text_horz_justify_;
  float buttons_horz_justify_;
  float padding_[4];  // left, top, right, bottom
  float button_spacing_;
  float section_spacing_;
};
