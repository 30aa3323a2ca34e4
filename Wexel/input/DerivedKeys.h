// Derived keys: named keys whose state follows from other keys through
// bindings ("Shift" is down while either shift key is down). Widgets react to
// the GUI keys rather than to physical keys, so one call to ConfigureGuiKeys
// switches the whole GUI between keyboard, mouse and joystick control. The
// registry is process-wide and used from the main thread only.
#pragma once

#include <string>
#include <vector>

#include "Wexel/input/InputKey.h"
#include "Wexel/input/KeyState.h"

constexpr int kNumFixedDerivedKeys = 3;  // the modifiers; they cannot be rebound
constexpr int kNumBasicDerivedKeys = 21;

constexpr InputKey kKeyEitherShift(0, kDeviceDerived);
constexpr InputKey kKeyEitherControl(1, kDeviceDerived);
constexpr InputKey kKeyEitherAlt(2, kDeviceDerived);
constexpr InputKey kGuiKeyPageUp(3, kDeviceDerived);
constexpr InputKey kGuiKeyPageRight(4, kDeviceDerived);
constexpr InputKey kGuiKeyPageDown(5, kDeviceDerived);
constexpr InputKey kGuiKeyPageLeft(6, kDeviceDerived);
constexpr InputKey kGuiKeyScrollUp(7, kDeviceDerived);
constexpr InputKey kGuiKeyScrollRight(8, kDeviceDerived);
constexpr InputKey kGuiKeyScrollDown(9, kDeviceDerived);
constexpr InputKey kGuiKeyScrollLeft(10, kDeviceDerived);
constexpr InputKey kGuiKeyUp(11, kDeviceDerived);
constexpr InputKey kGuiKeyRight(12, kDeviceDerived);
constexpr InputKey kGuiKeyDown(13, kDeviceDerived);
constexpr InputKey kGuiKeyLeft(14, kDeviceDerived);
constexpr InputKey kGuiKeyConfirm(15, kDeviceDerived);
constexpr InputKey kGuiKeyCancel(16, kDeviceDerived);
constexpr InputKey kGuiKeyPrimaryClick(17, kDeviceDerived);
constexpr InputKey kGuiKeySecondaryClick(18, kDeviceDerived);
constexpr InputKey kGuiKeySelectNext(19, kDeviceDerived);
constexpr InputKey kGuiKeySelectPrev(20, kDeviceDerived);

// One binding: active while `key` is down and each modifier's down state
// equals the matching entry of `down`.
struct KeyRecord {
  InputKey key;
  std::vector<InputKey> modifiers;
  std::vector<bool> down;
};

InputKey AllocateDerivedKey(const std::string& name);
int GetNumDerivedKeys();
const std::string& GetDerivedKeyName(int index);

// A modifier that is itself derived must have a lower index than the key it
// modifies, so its state is settled first. Beware BindDerivedKey(d, k, {}, {}):
// it picks the one-modifier form with kNoKey.
void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const std::vector<InputKey>& modifiers,
                    const std::vector<bool>& down);
void BindDerivedKey(const InputKey& derived_key, const InputKey& key);
void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const InputKey& modifier, bool down);
void BindDerivedKey(const InputKey& derived_key, const InputKey& key, const InputKey& modifier1, bool down1,
                    const InputKey& modifier2, bool down2);
void ClearDerivedKeyBindings(const InputKey& derived_key);

// Rebinds the GUI keys (all but the fixed ones) for the chosen controls.
// Input::ConfigureGuiKeys forwards here.
void ConfigureGuiKeys(bool keyboard, bool mouse, bool joystick);

// Allocates and binds the basic keys, keyboard and mouse on. Starts from an
// empty registry, so the numbering holds even if the library is started again.
void InitDerivedKeys();
// Back to exactly the basic keys: later keys go, missing ones come back
// nameless and unbound.
void ResetDerivedKeys();

// The key states the derived-key rules read and write, as the input system
// holds them. Null for a key without a state: a key of a joystick that is not
// attached, or a derived key allocated after the states were made. Joysticks
// are numbered without gaps, so the first null ends a walk over them.
class KeyStateTable {
 public:
  virtual KeyState* FindKeyState(const InputKey& key) = 0;

 protected:
  ~KeyStateTable() = default;
};

// Recomputes one derived or any-joystick key from its sources; appends it to
// *released when it went up. A key that comes down this way counts no press.
void UpdateDerivedKeyState(const InputKey& key, KeyStateTable& states, std::vector<InputKey>* released);

// Whether a press of `key` counts as a press of the derived or any-joystick
// key `candidate` (which must be down).
bool IsDerivedFrom(const InputKey& candidate, const InputKey& key, KeyStateTable& states);

// After a keyboard, mouse or joystick key changed: recomputes the any-joystick
// key of its index (joystick keys only), then every derived key in index
// order, appending those that went up to *released.
void UpdateDerivedKeys(const InputKey& key, KeyStateTable& states, std::vector<InputKey>* released);

// The keys of a press, repeat or double press of `key`: `key` itself, then the
// any-joystick keys and the derived keys by index that it counts for (a
// derived key may count through another found before it). Each of those gets
// the press flags of `type`. *keys is refilled, keeping its storage.
void CollectPressedKeys(const InputKey& key, KeyEvent::Type type, KeyStateTable& states,
                        std::vector<InputKey>* keys);
