// Menu items: what a MenuFrame's entries mean. An item owns the frame that
// shows it (until it is added to a menu, whose frame tree then holds it),
// hears from the menu about selection, confirmation, time and keys, and
// answers with an action code; it may build a new frame at any such call,
// which the menu then puts in place of the old one.
//
// The library's four items show a label beside a value and write their
// result through a pointer the caller gives: a key, a text, a number, or
// the index of one of several options. Confirming one of the first three
// starts an edit; confirming the fourth steps to its next option.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/input/InputKey.h"
#include "Wexel/input/KeyState.h"

class IntegerPromptFrame;
class StringPromptFrame;
class TextFrame;
class WexelFrame;

enum MenuItemAction {
  kMenuActionNone = 0,
  kMenuActionSelect = 1,         // only while the menu is unconfirmed
  kMenuActionSelectAndPing = 2,  // likewise
  kMenuActionConfirm = 3,        // likewise
  kMenuActionUnconfirm = 4,      // only by the selected item of a confirmed menu
};

// is_confirmed is always the menu's state; the menu sets *action to
// kMenuActionNone before each call.
class GuiMenuItem {
 public:
  explicit GuiMenuItem(const std::string& label) : frame_(nullptr), label_(label) {}
  GuiMenuItem(const GuiMenuItem&) = delete;
  GuiMenuItem& operator=(const GuiMenuItem&) = delete;
  virtual ~GuiMenuItem() = default;

  WexelFrame* GetFrame() const { return frame_; }
  const std::string& GetLabel() const { return label_; }

  virtual void Think(bool is_selected, bool is_confirmed, int dt, MenuItemAction* action);
  // True when the item handled the event.
  virtual bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                          MenuItemAction* action);
  virtual void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction* action);
  virtual void OnSelectionChange(bool is_selected, MenuItemAction* action);

 protected:
  WexelFrame* frame_;  // never deleted by the item
  std::string label_;
};

// Chooses a key: confirmed, it takes the next key pressed.
class KeyPromptMenuItem : public GuiMenuItem {
 public:
  // The cancel key ends the edit keeping the key; the clear key sets kNoKey.
  KeyPromptMenuItem(const std::string& label, const InputKey& key, const InputKey& cancel_key,
                    const InputKey& clear_key, InputKey* result, const MenuView* view);

  const InputKey& GetKey() const { return key_; }

  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  MenuItemAction* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction* action) override;
  // Every key; a derived class may refuse some.
  virtual bool IsValidKey(const InputKey& key) const;

 private:
  void Rebuild(bool is_confirmed);

  InputKey cancel_key_;
  InputKey clear_key_;
  InputKey key_;
  InputKey* result_;  // not owned
  const MenuView* view_;
};

// Edits a text; Enter commits it, Escape drops the edit.
class StringPromptMenuItem : public GuiMenuItem {
 public:
  StringPromptMenuItem(const std::string& label, const std::string& value, int length_limit,
                       std::string* result, const MenuView* view);

  const std::string& GetValue() const { return value_; }
  // The prompt of the edit under way; null when none is.
  StringPromptFrame* GetPrompt() const { return prompt_; }

  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  MenuItemAction* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction* action) override;

 private:
  void Rebuild(bool is_confirmed);

  std::string value_;
  std::string* result_;  // not owned
  int length_limit_;
  StringPromptFrame* prompt_;  // in the frame tree while confirmed
  const MenuView* view_;
};

// Edits a number; Enter commits the prompt's value, Escape drops the edit.
class IntegerPromptMenuItem : public GuiMenuItem {
 public:
  IntegerPromptMenuItem(const std::string& label, int value, int min_value, int max_value,
                        int* result, const MenuView* view);

  int GetValue() const { return value_; }
  IntegerPromptFrame* GetPrompt() const { return prompt_; }

  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  MenuItemAction* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction* action) override;

 private:
  void Rebuild(bool is_confirmed);

  int value_;
  int min_value_;
  int max_value_;
  int* result_;  // not owned
  IntegerPromptFrame* prompt_;  // in the frame tree while confirmed
  const MenuView* view_;
};

// Steps through options: each confirmation shows the next one, wrapping,
// and ends the confirmation at once.
class StringSelectMenuItem : public GuiMenuItem {
 public:
  // At least one option, and the selection one of them.
  StringSelectMenuItem(const std::string& label, const std::vector<std::string>& options,
                       int selection, int* result, const MenuView* view);

  int GetSelection() const { return selection_; }

  void OnConfirmationChange(bool is_selected, bool is_confirmed, MenuItemAction* action) override;

 private:
  std::vector<std::string> options_;
  TextFrame* value_frame_;  // the value cell, in the frame tree
  int selection_;
  int* result_;  // not owned
};
