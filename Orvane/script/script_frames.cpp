#include "Orvane/script/script_frames.h"

#include <lua.hpp>

#include <cstring>
#include <stdexcept>

#include "Orvane/core.h"
#include "Orvane/script/script_mistakes.h"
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

size_t ScriptHeldBytes(const char* class_name, lua_State* state, int first) {
  struct Held {
    const char* name;
    size_t bytes;
  };
  static const Held kHeld[] = {
      {"TextFrame_Make", sizeof(ScriptTextFrame)},
      {"FancyTextFrame_Make", sizeof(ScriptFancyTextFrame)},
  };
  for (const Held& held : kHeld) {
    if (strcmp(held.name, class_name) != 0) continue;
    size_t length = 0;
    if (lua_type(state, first) == LUA_TSTRING) lua_tolstring(state, first, &length);
    return held.bytes + length * kFrameBytesPerChar;
  }
  return 0;
}

void ScriptTextFrame::UpdateScriptSize(int rec_width, int rec_height) {
  FollowWindowHeight(this, &sized_at_height_);
  UpdateSize(rec_width, rec_height);
}

void ScriptFancyTextFrame::UpdateScriptSize(int rec_width, int rec_height) {
  FollowWindowHeight(this, &sized_at_height_);
  UpdateSize(rec_width, rec_height);
}

ScriptTextFrame::ScriptTextFrame(const std::string& text) : TextFrame(text, gDefaultTextStyle) {}

ScriptFancyTextFrame::ScriptFancyTextFrame(const std::string& text)
    : FancyTextFrame(text, gDefaultTextStyle) {}

namespace {

void NoteBeginLeftOpen() {
  LogBeginLeftOpen("A text frame was drawn", "OpenGL draws none of its text");
}

}  // namespace

void ScriptTextFrame::Render() const {
  if (!HasCurrentContext()) return;
  NoteBeginLeftOpen();
  TextFrame::Render();
}

void ScriptFancyTextFrame::Render() const {
  if (!HasCurrentContext()) return;
  NoteBeginLeftOpen();
  FancyTextFrame::Render();
}

void Text_SetColor(ScriptTextFrame* frame, float r, float g, float b, float a) {
  // The binding turns this into a Lua error naming the call.
  if (!frame) throw std::invalid_argument("Text_SetColor needs a text frame, got nil");
  frame->SetColor(Color(r, g, b, a));
}
