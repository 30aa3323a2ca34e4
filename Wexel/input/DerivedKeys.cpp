/*
 * Derived keys are virtual keys whose state follows other keys: each index owns a name and a list
 * of bindings, each binding being a source key plus modifier keys that must be up or down.
 * InitDerivedKeys builds the basic set (the fixed Either keys, then the GUI keys) and
 * ConfigureGuiKeys rebinds the GUI keys by device. UpdateDerivedKeys recomputes every derived key
 * after a key changes, in index order. CollectPressedKeys gathers the keys a single press counts
 * for.
 */
#include "Wexel/input/DerivedKeys.h"

#include <cstdint>

#include "Wexel/Base.h"

namespace {

const char kUnit[] = "Wexel/Input";

// Entry i of both lists belongs to the derived key of index i.
std::vector<std::string> gDerivedKeyNames;
std::vector<std::vector<KeyRecord>> gDerivedKeyBindings;

struct BasicKey {
  InputKey key;
  const char* constant;
  const char* name;
};

// InitDerivedKeys allocates these in array order and reports any entry whose constant does not
// equal the index it receives, so the order here must match the constants' indices.
constexpr BasicKey kBasicKeys[kNumBasicDerivedKeys] = {
    {kKeyEitherShift, "kKeyEitherShift", "Shift"},
    {kKeyEitherControl, "kKeyEitherControl", "Control"},
    {kKeyEitherAlt, "kKeyEitherAlt", "Alt"},
    {kGuiKeyPageUp, "kGuiKeyPageUp", "Gui page up"},
    {kGuiKeyPageRight, "kGuiKeyPageRight", "Gui page right"},
    {kGuiKeyPageDown, "kGuiKeyPageDown", "Gui page down"},
    {kGuiKeyPageLeft, "kGuiKeyPageLeft", "Gui page left"},
    {kGuiKeyScrollUp, "kGuiKeyScrollUp", "Gui scroll up"},
    {kGuiKeyScrollRight, "kGuiKeyScrollRight", "Gui scroll right"},
    {kGuiKeyScrollDown, "kGuiKeyScrollDown", "Gui scroll down"},
    {kGuiKeyScrollLeft, "kGuiKeyScrollLeft", "Gui scroll left"},
    {kGuiKeyUp, "kGuiKeyUp", "Gui up"},
    {kGuiKeyRight, "kGuiKeyRight", "Gui right"},
    {kGuiKeyDown, "kGuiKeyDown", "Gui down"},
    {kGuiKeyLeft, "kGuiKeyLeft", "Gui left"},
    {kGuiKeyConfirm, "kGuiKeyConfirm", "Gui confirm"},
    {kGuiKeyCancel, "kGuiKeyCancel", "Gui cancel"},
    {kGuiKeyPrimaryClick, "kGuiKeyPrimaryClick", "Gui primary click"},
    {kGuiKeySecondaryClick, "kGuiKeySecondaryClick", "Gui secondary click"},
    {kGuiKeySelectNext, "kGuiKeySelectNext", "Gui select next"},
    {kGuiKeySelectPrev, "kGuiKeySelectPrev", "Gui select prev"},
};

struct FixedBinding {
  InputKey derived;
  InputKey key;
};

// Each Either key is down while either of its two physical keys is down, with no modifier
// condition.
constexpr FixedBinding kFixedBindings[] = {
    {kKeyEitherShift, kKeyLeftShift},     {kKeyEitherShift, kKeyRightShift},
    {kKeyEitherControl, kKeyLeftControl}, {kKeyEitherControl, kKeyRightControl},
    {kKeyEitherAlt, kKeyLeftAlt},         {kKeyEitherAlt, kKeyRightAlt},
};

// Tab moves the selection: with Shift backwards, never while Alt is held.
enum SelectModifiers { kPlain, kShiftUpAltUp, kShiftDownAltUp };

struct GuiBinding {
  InputKey derived;
  InputKey key;
  SelectModifiers modifiers;
};

constexpr InputKey AnyJoystick(int index) { return InputKey(index, kDeviceAnyJoystick); }

// Each derived key may have several bindings; any one that is down with its modifiers matching
// makes the key down.
constexpr GuiBinding kKeyboardGuiBindings[] = {
    {kGuiKeyPageUp, kKeyPageUp, kPlain},       {kGuiKeyPageUp, kKeyPad9, kPlain},
    {kGuiKeyPageDown, kKeyPageDown, kPlain},   {kGuiKeyPageDown, kKeyPad3, kPlain},
    {kGuiKeyUp, kKeyUp, kPlain},               {kGuiKeyUp, kKeyPad8, kPlain},
    {kGuiKeyRight, kKeyRight, kPlain},         {kGuiKeyRight, kKeyPad6, kPlain},
    {kGuiKeyDown, kKeyDown, kPlain},           {kGuiKeyDown, kKeyPad2, kPlain},
    {kGuiKeyLeft, kKeyLeft, kPlain},           {kGuiKeyLeft, kKeyPad4, kPlain},
    {kGuiKeyConfirm, kKeyEnter, kPlain},       {kGuiKeyConfirm, kKeyPadEnter, kPlain},
    {kGuiKeyCancel, kKeyEscape, kPlain},
    {kGuiKeySelectPrev, kKeyTab, kShiftDownAltUp},
    {kGuiKeySelectNext, kKeyTab, kShiftUpAltUp},
};

constexpr GuiBinding kMouseGuiBindings[] = {
    {kGuiKeyScrollUp, kMouseWheelUp, kPlain},
    {kGuiKeyScrollDown, kMouseWheelDown, kPlain},
    {kGuiKeyPrimaryClick, kMouseLButton, kPlain},
    {kGuiKeySecondaryClick, kMouseRButton, kPlain},
};

// Up, left and the negative third and fourth axes select backwards; down,
// right and the positive ones forwards.
constexpr GuiBinding kJoystickGuiBindings[] = {
    {kGuiKeyUp, AnyJoystick(2), kPlain},          {kGuiKeyRight, AnyJoystick(0), kPlain},
    {kGuiKeyDown, AnyJoystick(3), kPlain},        {kGuiKeyLeft, AnyJoystick(1), kPlain},
    {kGuiKeyConfirm, AnyJoystick(28), kPlain},
    {kGuiKeySelectPrev, AnyJoystick(2), kPlain},  {kGuiKeySelectPrev, AnyJoystick(1), kPlain},
    {kGuiKeySelectPrev, AnyJoystick(5), kPlain},  {kGuiKeySelectPrev, AnyJoystick(7), kPlain},
    {kGuiKeySelectNext, AnyJoystick(3), kPlain},  {kGuiKeySelectNext, AnyJoystick(0), kPlain},
    {kGuiKeySelectNext, AnyJoystick(4), kPlain},  {kGuiKeySelectNext, AnyJoystick(6), kPlain},
};

// Expands each table entry into a BindDerivedKey call. kShiftUpAltUp and kShiftDownAltUp add
// Either Shift and Either Alt as modifiers, which have lower indices than the GUI keys and so pass
// BindDerivedKey's ordering check.
template <size_t N>
void Bind(const GuiBinding (&bindings)[N]) {
  for (const GuiBinding& b : bindings) {
    switch (b.modifiers) {
      case kPlain: BindDerivedKey(b.derived, b.key); break;
      case kShiftUpAltUp: BindDerivedKey(b.derived, b.key, kKeyEitherShift, false, kKeyEitherAlt, false); break;
      case kShiftDownAltUp: BindDerivedKey(b.derived, b.key, kKeyEitherShift, true, kKeyEitherAlt, false); break;
    }
  }
}

// The checks shared by everything that changes a key's bindings.
int CheckRebindable(const InputKey& derived_key) {
  WX_ASSERT(kUnit, derived_key.device == kDeviceDerived);
  int index = derived_key.index;
  // The lower bound refuses the fixed keys, whose bindings only InitDerivedKeys sets, and the
  // upper bound refuses indices not yet allocated.
  WX_ASSERT(kUnit, index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys());
  return index;
}

const std::vector<KeyRecord>& BindingsOf(const InputKey& key) {
  WX_ASSERT(kUnit, key.device == kDeviceDerived && key.index >= 0 && key.index < GetNumDerivedKeys());
  return gDerivedKeyBindings[key.index];
}

bool IsDown(KeyStateTable& states, const InputKey& key) {
  const KeyState* state = states.FindKeyState(key);
  return state && state->is_down();
}

// A modifier with no state entry counts as up. For example, Tab with Shift down and Alt up matches
// kGuiKeySelectPrev only, Tab with both up matches kGuiKeySelectNext only, and Tab with Alt down
// matches neither.
bool ModifiersMatch(const KeyRecord& binding, KeyStateTable& states) {
  for (size_t i = 0; i < binding.modifiers.size(); ++i) {
    if (IsDown(states, binding.modifiers[i]) != binding.down[i]) return false;
  }
  return true;
}

// Whether a press of `key` counts for `candidate`, whose state is down.
bool CountsFor(const InputKey& candidate, const InputKey& key, KeyStateTable& states) {
  // An any-joystick key counts for a press of the same index on any non-keyboard device. All other
  // candidates go through their binding lists.
  if (candidate.device == kDeviceAnyJoystick) return key.index == candidate.index && key.device != kDeviceKeyboard;
  for (const KeyRecord& binding : BindingsOf(candidate)) {
    if (binding.key == key && ModifiersMatch(binding, states)) return true;
  }
  return false;
}

}  // namespace

// Names are not checked for duplicates. Each call appends one name and one empty binding list, and
// the returned index is the new last position.
InputKey AllocateDerivedKey(const std::string& name) {
  gDerivedKeyNames.push_back(name);
  gDerivedKeyBindings.emplace_back();
  return InputKey(static_cast<int>(gDerivedKeyNames.size()) - 1, kDeviceDerived);
}

int GetNumDerivedKeys() { return static_cast<int>(gDerivedKeyNames.size()); }

const std::string& GetDerivedKeyName(int index) {
  WX_ASSERT(kUnit, index >= 0 && index < GetNumDerivedKeys());
  return gDerivedKeyNames[index];
}

void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const std::vector<InputKey>& modifiers,
                    const std::vector<bool>& down) {
  int index = CheckRebindable(derived_key);
  WX_ASSERT(kUnit, modifiers.size() == down.size());
  for (size_t i = 0; i < modifiers.size(); ++i) {
    // A derived modifier must have a lower index than the key it guards. UpdateDerivedKeys works
    // in index order, so the modifier's state is already current when this key is computed.
    WX_ASSERT(kUnit, modifiers[i].device != kDeviceDerived || modifiers[i].index < index);
  }
  gDerivedKeyBindings[index].push_back(KeyRecord{key, modifiers, down});
}

void BindDerivedKey(const InputKey& derived_key, const InputKey& key) {
  BindDerivedKey(derived_key, key, std::vector<InputKey>(), std::vector<bool>());
}

void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const InputKey& modifier, bool down) {
  BindDerivedKey(derived_key, key, std::vector<InputKey>{modifier}, std::vector<bool>{down});
}

void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const InputKey& modifier1, bool down1,
                    const InputKey& modifier2, bool down2) {
  BindDerivedKey(derived_key, key, std::vector<InputKey>{modifier1, modifier2}, std::vector<bool>{down1, down2});
}

void ClearDerivedKeyBindings(const InputKey& derived_key) {
  int index = CheckRebindable(derived_key);
  gDerivedKeyBindings[index].clear();
}

// Clears every non-fixed basic key before binding, so repeated calls replace the GUI bindings
// rather than adding to them. Any other bindings made on these keys are lost as well.
void ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick) {
  for (int i = kNumFixedDerivedKeys; i < kNumBasicDerivedKeys; ++i) {
    ClearDerivedKeyBindings(InputKey(i, kDeviceDerived));
  }
  if (keyboard) Bind(kKeyboardGuiBindings);
  if (mouse) Bind(kMouseGuiBindings);
  if (joystick) Bind(kJoystickGuiBindings);
}

void InitDerivedKeys() {
  gDerivedKeyNames.clear();
  gDerivedKeyBindings.clear();
  for (const BasicKey& basic : kBasicKeys) {
    if (AllocateDerivedKey(basic.name) != basic.key) {
      std::string condition = Format("%s == AllocateDerivedKey(\"%s\")", basic.constant, basic.name);
      ReportAssertionFailure(kUnit, __LINE__, condition.c_str());
    }
  }
  // ConfigureGuiKeys clears indices up to kNumBasicDerivedKeys, which covers the GUI keys only if
  // kGuiKeySelectPrev is the last basic key.
  WX_ASSERT(kUnit, kGuiKeySelectPrev.index == kNumBasicDerivedKeys - 1);
  // The fixed keys refuse BindDerivedKey, so they are bound here directly.
  for (const FixedBinding& fixed : kFixedBindings) {
    gDerivedKeyBindings[fixed.derived.index].push_back(KeyRecord{fixed.key, {}, {}});
  }
  // Joystick GUI bindings start off; a later ConfigureGuiKeys call can turn them on.
  ConfigureGuiKeys(true, true, false);
}

// Drops every derived key allocated after the basic ones, while the basic keys keep their current
// bindings.
void ResetDerivedKeys() {
  gDerivedKeyNames.resize(kNumBasicDerivedKeys);
  gDerivedKeyBindings.resize(kNumBasicDerivedKeys);
}

// Computes the key's summed press amount and down flag from its sources, then lets its KeyState
// follow them. The key is appended to released only when that transition is a release.
void UpdateDerivedKeyState(const InputKey& key, KeyStateTable& states, std::vector<InputKey>* released) {
  WX_ASSERT(kUnit, key.IsDerivedKey());
  float amount = 0;
  bool down = false;
  if (key.device == kDeviceAnyJoystick) {
    // Joystick numbers are probed from 0 and the loop stops at the first missing state, so a
    // joystick after a gap in numbering is not summed.
    for (int joystick = 0; joystick <= INT16_MAX; ++joystick) {
      const KeyState* source = states.FindKeyState(InputKey(key.index, joystick));
      if (!source) break;
      amount += source->press_amount();
    }
    // An any-joystick key is down only while the summed amount is positive.
    down = amount > 0;
  } else {
    for (const KeyRecord& binding : BindingsOf(key)) {
      const KeyState* source = states.FindKeyState(binding.key);
      // Amounts of all matching bindings add up, so two bound keys held together give a larger
      // amount than one.
      if (source && source->is_down() && ModifiersMatch(binding, states)) {
        down = true;
        amount += source->press_amount();
      }
    }
  }
  KeyState* state = states.FindKeyState(key);
  // A derived key with no state entry is computed but not stored.
  if (!state) return;
  if (state->Follow(amount, down) == KeyEvent::Release && released) released->push_back(key);
}

bool IsDerivedFrom(const InputKey& candidate, const InputKey& key, KeyStateTable& states) {
  return IsDown(states, candidate) && CountsFor(candidate, key, states);
}

void UpdateDerivedKeys(const InputKey& key, KeyStateTable& states, std::vector<InputKey>* released) {
  // The any-joystick key is refreshed first because derived keys such as kGuiKeyConfirm bind to
  // it.
  if (key.IsJoystickKey()) UpdateDerivedKeyState(InputKey(key.index, kDeviceAnyJoystick), states, released);
  int count = GetNumDerivedKeys();
  for (int i = 0; i < count; ++i) UpdateDerivedKeyState(InputKey(i, kDeviceDerived), states, released);
}

// Starts the list with the pressed key and then tests candidates in order: any-joystick keys
// first, then derived keys by index. A candidate that is down and counts for any key already
// listed is added and marked pressed. Later candidates can therefore match through earlier ones.
// For example, a joystick press of index 28 adds AnyJoystick(28), and that entry then adds
// kGuiKeyConfirm.
void CollectPressedKeys(const InputKey& key, KeyEvent::Type type, KeyStateTable& states,
                        std::vector<InputKey>* keys) {
  keys->clear();
  keys->push_back(key);
  auto consider = [&](const InputKey& candidate) {
    KeyState* state = states.FindKeyState(candidate);
    if (!state || !state->is_down()) return;
    // Indexing, not iterators: the list grows as candidates are found.
    for (size_t i = 0; i < keys->size(); ++i) {
      if (CountsFor(candidate, (*keys)[i], states)) {
        keys->push_back(candidate);
        state->MarkPressed(type);
        return;
      }
    }
  };
  // Any-joystick candidates come before derived ones so that derived keys bound to them can match
  // in the same pass.
  for (int i = 0; i < kNumJoystickKeys; ++i) consider(InputKey(i, kDeviceAnyJoystick));
  int count = GetNumDerivedKeys();
  for (int i = 0; i < count; ++i) consider(InputKey(i, kDeviceDerived));
}
