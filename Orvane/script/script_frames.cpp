#include "Orvane/script/script_frames.h"

#include <lua.hpp>

#include <stdexcept>

#include "Orvane/core.h"
#include "Wexel/OpenGl.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameStyle.h"

std::vector<DontKillMeBro_KillerBase*> gKillList;

void DrainKillList() {
  std::vector<DontKillMeBro_KillerBase*> killers;
  killers.swap(gKillList);
  for (DontKillMeBro_KillerBase* killer : killers) delete killer;
}

namespace {

// What a frame keeps per character of its text besides the text: the
// vertices of its glyphs (and a fancy frame's runs), about this many bytes.
constexpr size_t kFrameBytesPerChar = 100;

// Lua's collector counts a frame as a small userdata; what the frame holds
// in C++ is counted in as if Lua had allocated it, so that a script making
// frames and dropping them is collected at the pace of what it holds.
void StepCollectorFor(size_t frame_bytes, const std::string& text) {
  size_t bytes = frame_bytes + text.size() * kFrameBytesPerChar;
  if (L) lua_gc(L, LUA_GCSTEP, static_cast<int>((bytes + 1023) / 1024));
}

// Text sizes are fractions of the window height, and a script's frames lie
// outside the window's tree, which no resize reaches: a frame whose window
// height changed since it was sized is sized again, as if its size were set
// anew.
void FollowWindowHeight(WexelFrame* frame, int* sized_at_height) {
  const WexelWindow* w = window();
  int height = w ? w->GetHeight() : -1;
  if (height == *sized_at_height) return;
  frame->MarkSizeDirty();
  *sized_at_height = height;
}

}  // namespace

void ScriptTextFrame::UpdateScriptSize(int rec_width, int rec_height) {
  FollowWindowHeight(this, &sized_at_height_);
  UpdateSize(rec_width, rec_height);
}

void ScriptFancyTextFrame::UpdateScriptSize(int rec_width, int rec_height) {
  FollowWindowHeight(this, &sized_at_height_);
  UpdateSize(rec_width, rec_height);
}

ScriptTextFrame::ScriptTextFrame(const std::string& text) : TextFrame(text, gDefaultTextStyle) {
  StepCollectorFor(sizeof(ScriptTextFrame), text);
}

ScriptFancyTextFrame::ScriptFancyTextFrame(const std::string& text)
    : FancyTextFrame(text, gDefaultTextStyle) {
  StepCollectorFor(sizeof(ScriptFancyTextFrame), text);
}

void ScriptTextFrame::Render() const {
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
