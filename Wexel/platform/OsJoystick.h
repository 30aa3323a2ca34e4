// Joysticks as the polling thread reads them: each device hands over a
// snapshot of its axes, hats and buttons. The Linux devices are evdev nodes;
// tests put devices of their own behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int kNumJoystickAxes = 6;
constexpr int kNumJoystickHats = 4;
constexpr int kNumJoystickButtons = 32;
constexpr int32_t kJoystickAxisRange = 10000;  // axes read -10000 to 10000
constexpr uint32_t kJoystickHatCentred = 0xFFFF;

struct JoystickState {
  enum Axis { kX, kY, kZ, kRx, kRy, kRz };
  int32_t axes[kNumJoystickAxes] = {};  // y grows downward: stick pushed up reads negative
  // Hundredths of a degree clockwise from north; centred when the low 16
  // bits are all set.
  uint32_t hats[kNumJoystickHats] = {kJoystickHatCentred, kJoystickHatCentred, kJoystickHatCentred,
                                     kJoystickHatCentred};
  bool buttons[kNumJoystickButtons] = {};
};

class OsJoystick {
 public:
  virtual ~OsJoystick() = default;
  // The state now; false when the device cannot be read this time.
  virtual bool ReadState(JoystickState* state) = 0;
};

using JoystickList = std::vector<std::unique_ptr<OsJoystick>>;
using JoystickFinder = std::function<JoystickList()>;

// Every joystick among the evdev nodes ("event*") of directory, in name order.
JoystickList FindEvdevJoysticks(const std::string& directory = "/dev/input");
