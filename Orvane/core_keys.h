// Keys as the script names them: "arrow_up", "mouse_left", "a", ...
#pragma once

#include <string>

#include "Wexel/input/Input.h"
#include "Wexel/input/InputKey.h"

// The key a script name asks for: a name from the table or one that UI_Key
// gives, else the key whose index is the name's first character. The empty
// name fails a CHECK.
InputKey KeyFromName(const std::string& id);
// The name UI_Key gets for the key of an event; empty when it has none.
// KeyFromName gives the key back for every such name.
std::string ScriptKeyName(const InputKey& key);
// "press", "release", ...; empty for an unknown type.
const char* KeyEventTypeName(int type);

// Whether the named key was down at some moment of this frame.
bool IsKeyDownFrame(const std::string& name);
// Whether the named key was pressed (not repeated) in this frame.
bool WasKeyPressed_Frame(const std::string& name);

// Hands every named or typing key event to the script's UI_Key.
class KeyList : public KeyListener {
 public:
  KeyList() = default;
  ~KeyList() override;
  void OnKeyEvent(const KeyEvent& event) override;
};
