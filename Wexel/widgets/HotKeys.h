// The hot-key tracker: the keys that work a button (or a slider's paging)
// and which of them hold it down now. Buttons, slider arrows and slider
// page keys each keep one.
#pragma once

#include "Wexel/List.h"
#include "Wexel/input/InputKey.h"
#include "Wexel/input/KeyState.h"

// kAnyKey as a hot key matches every key that types or clicks: no
// modifier, no motion key, no derived key.
bool IsHotKeyMatch(const InputKey& hot_key, const InputKey& key);

class HotKeyTracker {
 public:
  HotKeyTracker() = default;
  HotKeyTracker(const HotKeyTracker&) = delete;
  HotKeyTracker& operator=(const HotKeyTracker&) = delete;

  ListId AddHotKey(const InputKey& key);
  // Also forgets the down keys only this hot key matched. True when that
  // left the tracker down with nothing holding it: the caller releases it.
  bool RemoveHotKey(ListId id);
  // Some hot key matches some key of the event, whatever its type.
  bool IsMatch(const KeyEvent& event) const;
  // Follows presses and releases of the hot keys. *type receives what the
  // owner should act on: the event's own type, or Nothing for a release
  // that let the tracker up (and for anything unmatched). True when a hot
  // key took part.
  bool OnKeyEvent(const KeyEvent& event, int* type);
  void ReleaseAll();

  // Down while at least one hot key holds it.
  const KeyState& GetState() const { return state_; }
  KeyState& GetState() { return state_; }
  int GetNumDownKeys() const { return down_keys_.size(); }

 private:
  KeyState state_;
  List<InputKey> hot_keys_;
  List<InputKey> down_keys_;  // a key matched by two hot keys is here twice
};
