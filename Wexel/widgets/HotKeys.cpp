/*
 * Matches keys against a tracker's hot keys and keeps down_keys_, the pressed keys that matched.
 * After each matched press or release, the KeyState is set down exactly when that list is
 * non-empty.
 */
#include "Wexel/widgets/HotKeys.h"

bool IsHotKeyMatch(const InputKey& hot_key, const InputKey& key) {
  if (hot_key == kAnyKey) return !key.IsModifierKey() && !key.IsMotionKey() && !key.IsDerivedKey();
  return hot_key == key;
}

ListId HotKeyTracker::AddHotKey(const InputKey& key) { return hot_keys_.push_back(key); }

bool HotKeyTracker::RemoveHotKey(ListId id) {
  hot_keys_.erase(id);
  // next is read before any erase so the walk survives removing d; an id of 0 ends the list.
  for (ListId d = down_keys_.first(); d != 0;) {
    const ListId next = down_keys_.next(d);
    bool still_hot = false;
    for (const InputKey& hot : hot_keys_) still_hot = still_hot || IsHotKeyMatch(hot, down_keys_[d]);
    if (!still_hot) down_keys_.erase(d);
    d = next;
  }
  // True means the state is still down although no key holds it any longer.
  return state_.is_down() && down_keys_.size() == 0;
}

bool HotKeyTracker::IsMatch(const KeyEvent& event) const {
  for (const InputKey& hot : hot_keys_)
    for (const InputKey& key : event.keys)
      if (IsHotKeyMatch(hot, key)) return true;
  return false;
}

bool HotKeyTracker::OnKeyEvent(const KeyEvent& event, int* type) {
  *type = KeyEvent::Nothing;
  // The input system never sends a time step with dt above 0; kept for
  // owners that step a tracker by hand.
  if (event.dt > 0) {
    state_.Think(event.dt);
    return false;
  }
  bool matched = false;
  switch (event.type) {
    case KeyEvent::Press:
    case KeyEvent::RepeatPress:
    case KeyEvent::DoublePress:
      for (const InputKey& hot : hot_keys_) {
        for (const InputKey& key : event.keys) {
          if (!IsHotKeyMatch(hot, key)) continue;
          matched = true;
          // Repeats add nothing, so one release undoes one press. A key matched by two hot keys is
          // pushed twice.
          if (event.type != KeyEvent::RepeatPress) down_keys_.push_back(key);
        }
      }
      break;
    case KeyEvent::Release:
      for (const InputKey& key : event.keys) {
        for (ListId d = down_keys_.first(); d != 0;) {
          const ListId next = down_keys_.next(d);
          // Every entry equal to the released key is erased, duplicates included.
          if (IsHotKeyMatch(down_keys_[d], key)) {
            down_keys_.erase(d);
            matched = true;
          }
          d = next;
        }
      }
      break;
    default:
      return false;
  }
  if (!matched) return false;
  state_.SetIsDown(down_keys_.size() != 0, false);
  // When the last held key is released, the state goes up and *type stays Nothing, yet true is
  // returned.
  if (state_.is_down() || event.type != KeyEvent::Release) *type = event.type;
  return true;
}

void HotKeyTracker::ReleaseAll() {
  down_keys_.clear();
  state_.SetIsDown(false, true);
}
