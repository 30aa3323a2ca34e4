#include "Wexel/frames/FrameStyle.h"

#include <vector>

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

DialogView* gDefaultDialogView = nullptr;
MenuView* gDefaultMenuView = nullptr;
WindowView* gDefaultWindowView = nullptr;
SliderView* gDefaultSliderView = nullptr;
ButtonView* gDefaultButtonView = nullptr;
ArrowView* gDefaultArrowView = nullptr;
TextPromptView* gDefaultTextPromptView = nullptr;
InputBoxView* gDefaultInputBoxView = nullptr;

namespace {

// Namespace-scope, so they outlive the exit-time shutdown that clears them.
// At exit only their storage goes; views still listed are not destroyed.
std::vector<InputBoxView*> gInputBoxViews;
std::vector<TextPromptView*> gTextPromptViews;
std::vector<ArrowView*> gArrowViews;
std::vector<ButtonView*> gButtonViews;
std::vector<SliderView*> gSliderViews;
std::vector<WindowView*> gWindowViews;
std::vector<MenuView*> gMenuViews;
std::vector<DialogView*> gDialogViews;

// A view leaving early clears its slot and any default pointer to it, so
// nothing deletes or hands it out again.
template <typename View>
void Unregister(std::vector<View*>& views, View* view, View*& default_view) {
  for (View*& entry : views)
    if (entry == view) entry = nullptr;
  if (default_view == view) default_view = nullptr;
}

// Slots are cleared before each delete, so a destructor that deletes or
// makes another view of the same kind leaves the walk sound.
template <typename View>
void DeleteAll(std::vector<View*>& views) {
  for (size_t i = 0; i < views.size(); ++i) {
    View* view = views[i];
    views[i] = nullptr;
    delete view;
  }
  views.clear();
}

template <typename View>
int CountLive(const std::vector<View*>& views) {
  int count = 0;
  for (View* view : views) count += view != nullptr;
  return count;
}

}  // namespace

InputBoxView::InputBoxView() { gInputBoxViews.push_back(this); }
InputBoxView::~InputBoxView() { Unregister(gInputBoxViews, this, gDefaultInputBoxView); }

TextPromptView::TextPromptView() { gTextPromptViews.push_back(this); }
TextPromptView::~TextPromptView() { Unregister(gTextPromptViews, this, gDefaultTextPromptView); }

ArrowView::ArrowView() { gArrowViews.push_back(this); }
ArrowView::~ArrowView() { Unregister(gArrowViews, this, gDefaultArrowView); }

ButtonView::ButtonView() { gButtonViews.push_back(this); }
ButtonView::~ButtonView() { Unregister(gButtonViews, this, gDefaultButtonView); }

SliderView::SliderView() { gSliderViews.push_back(this); }
SliderView::~SliderView() { Unregister(gSliderViews, this, gDefaultSliderView); }

WindowView::WindowView() { gWindowViews.push_back(this); }
WindowView::~WindowView() { Unregister(gWindowViews, this, gDefaultWindowView); }

MenuView::MenuView() { gMenuViews.push_back(this); }
MenuView::~MenuView() { Unregister(gMenuViews, this, gDefaultMenuView); }

DialogView::DialogView() { gDialogViews.push_back(this); }
DialogView::~DialogView() { Unregister(gDialogViews, this, gDefaultDialogView); }

void ClearFrameStyle() {
  DeleteAll(gInputBoxViews);
  DeleteAll(gTextPromptViews);
  DeleteAll(gArrowViews);
  DeleteAll(gButtonViews);
  DeleteAll(gSliderViews);
  DeleteAll(gWindowViews);
  DeleteAll(gMenuViews);
  DeleteAll(gDialogViews);
  // Every view is gone, so no default may be handed out until the next init.
  gDefaultDialogView = nullptr;
  gDefaultMenuView = nullptr;
  gDefaultWindowView = nullptr;
  gDefaultSliderView = nullptr;
  gDefaultButtonView = nullptr;
  gDefaultArrowView = nullptr;
  gDefaultTextPromptView = nullptr;
  gDefaultInputBoxView = nullptr;
}

int CountViewsForTesting() {
  return CountLive(gInputBoxViews) + CountLive(gTextPromptViews) + CountLive(gArrowViews) +
         CountLive(gButtonViews) + CountLive(gSliderViews) + CountLive(gWindowViews) +
         CountLive(gMenuViews) + CountLive(gDialogViews);
}
