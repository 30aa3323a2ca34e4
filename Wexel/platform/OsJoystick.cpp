/*
 * Finds joysticks among the evdev device nodes and keeps a running state for each one. Init reads
 * a device's axes, hats and buttons through ioctl, together with where they stand now. ReadState
 * then drains the pending events without blocking, folds them into a cached JoystickState and
 * copies it out. Axes are scaled to plus or minus kJoystickAxisRange, each hat's x and y pair
 * becomes an angle, and buttons are numbered by code order, up to 32. FindEvdevJoysticks opens the
 * "event" nodes in numeric order and keeps those that pass Init.
 */
#include "Wexel/platform/OsJoystick.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Axis a of JoystickState::axes takes its value from the evdev code kAxisCodes[a].
constexpr int kAxisCodes[kNumJoystickAxes] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};

// Hat position (x right, y down, each -1, 0 or 1) to hundredths of a degree
// clockwise from north.
uint32_t HatAngle(int x, int y) {
  static constexpr uint32_t kAngles[3][3] = {
      // y = -1 (up), 0, 1 (down); each row is x = -1, 0, 1
      {31500, 0, 4500},
      {27000, kJoystickHatCentred, 9000},
      {22500, 18000, 13500},
  };
  // Clamping keeps out-of-range values inside the table; for example, x = 1 and y = -1 pick row 0,
  // column 2, which is 4500 (north-east).
  return kAngles[std::clamp(y, -1, 1) + 1][std::clamp(x, -1, 1) + 1];
}

bool TestBit(const unsigned long* bits, int bit) {
  constexpr int kBitsPerWord = 8 * sizeof(unsigned long);
  // For example, with 64-bit words, bit 70 is bit 6 of word 1.
  return (bits[bit / kBitsPerWord] >> (bit % kBitsPerWord)) & 1;
}

class EvdevJoystick : public OsJoystick {
 public:
  // Takes ownership of fd.
  explicit EvdevJoystick(int fd) : fd_(fd) {}
  ~EvdevJoystick() override { close(fd_); }

  // Reads which axes, hats and buttons the device has and where they stand.
  bool Init() {
    // The extra word lets every code below ABS_CNT fit, even when the count is not a multiple of
    // the word size.
    unsigned long abs_bits[ABS_CNT / (8 * sizeof(unsigned long)) + 1] = {};
    unsigned long key_bits[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
    if (ioctl(fd_, EVIOCGBIT(EV_ABS, sizeof(abs_bits)), abs_bits) < 0) return false;
    if (ioctl(fd_, EVIOCGBIT(EV_KEY, sizeof(key_bits)), key_bits) < 0) return false;
    // Only a device with an X axis and a button in the joystick or gamepad range counts as a
    // joystick.
    if (!TestBit(abs_bits, ABS_X)) return false;
    bool has_stick_button = false;
    for (int code = BTN_JOYSTICK; code < BTN_DIGI; ++code) has_stick_button |= TestBit(key_bits, code);
    if (!has_stick_button) return false;

    for (int code = 0; code < ABS_CNT; ++code) {
      input_absinfo info;
      // A code that is absent, or whose ioctl fails, keeps has_abs_ false, so ApplyAbs ignores its
      // later events.
      if (!TestBit(abs_bits, code) || ioctl(fd_, EVIOCGABS(code), &info) < 0) continue;
      ranges_[code] = info;
      has_abs_[code] = true;
      // Seeds the axes and hats with the device's current values.
      ApplyAbs(code, info.value);
    }
    // Joystick and gamepad buttons first, then the rest of the button range.
    for (int code = BTN_JOYSTICK; code < KEY_CNT; ++code)
      if (TestBit(key_bits, code)) AddButton(code);
    // This order fixes the button numbers, and AddButton stops at kNumJoystickButtons, so
    // misc-range buttons only fill the slots left over.
    for (int code = BTN_MISC; code < BTN_JOYSTICK; ++code)
      if (TestBit(key_bits, code)) AddButton(code);
    unsigned long down_bits[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
    // If this ioctl fails, every button starts out released.
    if (ioctl(fd_, EVIOCGKEY(sizeof(down_bits)), down_bits) >= 0) {
      for (size_t b = 0; b < button_codes_.size(); ++b) state_.buttons[b] = TestBit(down_bits, button_codes_[b]);
    }
    return true;
  }

  bool ReadState(JoystickState* state) override {
    input_event events[64];
    for (;;) {
      // The descriptor is non-blocking, so EAGAIN means the queue is empty and the drain ends.
      ssize_t n = read(fd_, events, sizeof(events));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return false;  // unplugged or broken
      }
      if (n == 0) break;
      for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) Apply(events[i]);
    }
    *state = state_;
    return true;
  }

 private:
  void AddButton(int code) {
    // Codes beyond the first kNumJoystickButtons get no number, so their events are never applied.
    if (button_codes_.size() < static_cast<size_t>(kNumJoystickButtons)) button_codes_.push_back(code);
  }

  void Apply(const input_event& event) {
    if (event.type == EV_ABS && event.code < ABS_CNT) {
      ApplyAbs(event.code, event.value);
    } else if (event.type == EV_KEY) {
      auto it = std::find(button_codes_.begin(), button_codes_.end(), event.code);
      // The position in button_codes_ is the button number; any nonzero value counts as held.
      if (it != button_codes_.end()) state_.buttons[it - button_codes_.begin()] = event.value != 0;
    }
  }

  void ApplyAbs(int code, int value) {
    if (!has_abs_[code]) return;
    for (int a = 0; a < kNumJoystickAxes; ++a) {
      if (kAxisCodes[a] == code) state_.axes[a] = Scale(ranges_[code], value);
    }
    if (code >= ABS_HAT0X && code <= ABS_HAT3Y) {
      // Hat codes come in x, y pairs from ABS_HAT0X, so dividing by 2 gives the hat and the
      // remainder picks x or y.
      int hat = (code - ABS_HAT0X) / 2;
      hat_xy_[hat][(code - ABS_HAT0X) % 2] = value;
      state_.hats[hat] = HatAngle(hat_xy_[hat][0], hat_xy_[hat][1]);
    }
  }

  static int32_t Scale(const input_absinfo& range, int value) {
    int64_t span = static_cast<int64_t>(range.maximum) - range.minimum;
    if (span <= 0) return 0;
    int64_t v = std::clamp<int64_t>(value, range.minimum, range.maximum) - range.minimum;
    // With a range of 0..255: 0 maps to -10000, 255 maps to 10000, and 128 maps to 128*20000/255 -
    // 10000 = 39.
    return static_cast<int32_t>(v * 2 * kJoystickAxisRange / span - kJoystickAxisRange);
  }

  int fd_;
  input_absinfo ranges_[ABS_CNT] = {};
  bool has_abs_[ABS_CNT] = {};
  // Each event carries only one hat coordinate, so the other one is remembered here.
  int hat_xy_[kNumJoystickHats][2] = {};
  std::vector<int> button_codes_;
  JoystickState state_;
};

}  // namespace

JoystickList FindEvdevJoysticks(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strncmp(entry->d_name, "event", 5) == 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  // event2 before event10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Shorter names sort first; names of equal length compare as text.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  JoystickList joysticks;
  for (const std::string& name : names) {
    // O_NONBLOCK is what ReadState's drain relies on.
    int fd = open((directory + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // most nodes are not ours to read
    auto joystick = std::make_unique<EvdevJoystick>(fd);
    // When Init fails, the joystick is destroyed here, which closes its fd.
    if (joystick->Init()) joysticks.push_back(std::move(joystick));
  }
  return joysticks;
}
