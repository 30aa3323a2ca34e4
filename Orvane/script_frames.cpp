/*
 * Keeps a list of pending killer objects that DrainKillList deletes, and text frames for scripts,
 * built with the default text style, that draw only while a GL context is current; Text_SetColor
 * raises an error on a null frame instead of dereferencing it.
 */
#include "Orvane/script_frames.h"

#include <stdexcept>

#include "Wexel/FrameStyle.h"
#include "Wexel/OpenGl.h"

std::vector<DontKillMeBro_KillerBase*> gKillList;

void DrainKillList() {
  // Swapping first empties the global before any delete runs, so a killer that queues another
  // during its deletion adds to a fresh list, which waits for the next drain, and no loop iterates
  // a vector that is growing.
  std::vector<DontKillMeBro_KillerBase*> killers;
  killers.swap(gKillList);
  for (DontKillMeBro_KillerBase* killer : killers) delete killer;
}

ScriptTextFrame::ScriptTextFrame(const std::string& text) : TextFrame(text, gDefaultTextStyle) {}

ScriptFancyTextFrame::ScriptFancyTextFrame(const std::string& text)
    : FancyTextFrame(text, gDefaultTextStyle) {}

void ScriptTextFrame::Render() const {
  // Without a context, rendering is a no-op.
  if (HasCurrentContext()) TextFrame::Render();
}

void ScriptFancyTextFrame::Render() const {
  if (HasCurrentContext()) FancyTextFrame::Render();
}

void Text_SetColor(ScriptTextFrame* frame, float r, float g, float b, float a) {
  // The binding turns this into a Lua error naming the call.
  if (!frame) throw std::invalid_argument("Text_SetColor needs a text frame, got nil");
  frame->SetColor(Color(r, g, b, a));
}
