// A menu view for grid and menu tests: paddings of its own choosing, and a
// record of what the grid last asked it to draw.
#pragma once

#include <vector>

#include "Wexel/List.h"
#include "Wexel/frames/FrameStyle.h"

class MenuViewRecorder : public MenuView {
 public:
  // Registered in the view list, which deletes it at shutdown.
  static MenuViewRecorder* Make(int padding) { return new MenuViewRecorder(padding); }

  const GuiTextStyle& GetTextStyle() const override { return gDefaultTextStyle; }
  TextPromptView* GetTextPromptView() const override { return gDefaultTextPromptView; }
  void GetPadding(int, int, int* left, int* top, int* right, int* bottom) const override {
    *left = *top = *right = *bottom = padding_;
  }
  void Render(int, int, int, int, int sel_x1, int sel_y1, int sel_x2, int sel_y2, bool,
              const List<WexelFrame*>& items) const override {
    selection = {sel_x1, sel_y1, sel_x2, sel_y2};
    drawn.clear();
    for (WexelFrame* item : items) drawn.push_back(item);
  }

  mutable std::vector<int> selection;
  mutable std::vector<const WexelFrame*> drawn;

 private:
  explicit MenuViewRecorder(int padding) : padding_(padding) {}
  int padding_;
};
