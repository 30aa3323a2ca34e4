// The keyboard and mouse of the X server for the polling thread, through an
// Xlib connection of its own: XInput2 raw events on the root window for keys,
// buttons, wheel and motion, XQueryPointer for the cursor and Xkb for the lock
// keys. Raw events are global, so the reader reports them only while our
// window holds the input focus: it follows the focus events of our window in
// the same stream as the raw ones, so each key is judged by the focus it was
// typed under, however late the poll that reads it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>
#include <map>

#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"
#include "Wexel/platform/OsXErrors.h"

namespace {

// X button numbers (1-based) to our button order: left, right, middle, then
// back, forward and the rest. 4 and 5 are the wheel; 6 and 7 tilt it sideways.
int ButtonIndex(int x_button) {
  switch (x_button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return x_button >= 8 && x_button < 8 + kNumMouseButtons - 3 ? x_button - 5 : -1;
  }
}

constexpr int kXKeycodeOffset = 8;  // X keycodes are Linux key codes plus 8

class XKeyboardMouse : public KeyboardMouse {
 public:
  XKeyboardMouse(Display* display, Window window, int xi_opcode)
      : display_(display), window_(window), root_(DefaultRootWindow(display)), xi_opcode_(xi_opcode) {
    num_lock_mask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
    // Focus events are selected already: a change from here on reaches Read.
    has_focus_ = HasFocus();
  }
  ~XKeyboardMouse() override {
    XCloseDisplay(display_);
    Os::RemovePollingDisplay(display_);
  }

  void Read(KeyboardMouseState* state) override {
    state->keys.clear();
    state->mouse_dx = state->mouse_dy = state->wheel = 0;
    bool had_focus = has_focus_;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == FocusIn || event.type == FocusOut) {
        OnFocusEvent(event.xfocus);
        had_focus = had_focus || has_focus_;
      } else if (event.xcookie.type == GenericEvent && event.xcookie.extension == xi_opcode_ &&
                 XGetEventData(display_, &event.xcookie)) {
        OnRawEvent(event.xcookie.evtype, static_cast<const XIRawEvent*>(event.xcookie.data), state);
        XFreeEventData(display_, &event.xcookie);
      }
    }
    memcpy(state->buttons, buttons_, sizeof(buttons_));

    Window root, child;
    int win_x, win_y;
    unsigned int mask;
    XQueryPointer(display_, root_, &root, &child, &state->cursor_x, &state->cursor_y, &win_x, &win_y, &mask);
    XkbStateRec xkb;
    if (XkbGetState(display_, XkbUseCoreKbd, &xkb) == Success) {
      state->is_caps_lock_set = (xkb.locked_mods & LockMask) != 0;
      state->is_num_lock_set = num_lock_mask_ != 0 && (xkb.locked_mods & num_lock_mask_) != 0;
    }
    // Focus held for any part of the poll: what was typed then is ours.
    state->has_focus = had_focus;
    state->has_mouse = true;
  }

 private:
  // Focus moving into our window or a window inside it, or out of them. Focus
  // that follows the pointer, and the moves of keyboard grabs, leave the
  // focus window as it was, as HasFocus sees it.
  void OnFocusEvent(const XFocusChangeEvent& focus) {
    if (focus.window != window_ || focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return;
    if (focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
        focus.detail == NotifyDetailNone)
      return;
    // Out to a window inside ours keeps it.
    has_focus_ = focus.type == FocusIn || focus.detail == NotifyInferior;
  }

  // Buttons are followed with or without the focus, so their state is right
  // when it comes back; the rest counts only while our window has it.
  void OnRawEvent(int type, const XIRawEvent* raw, KeyboardMouseState* state) {
    if (!has_focus_ && type != XI_RawButtonPress && type != XI_RawButtonRelease) {
      if (type == XI_RawMotion) OnRawMotion(raw, nullptr);
      return;
    }
    switch (type) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease: {
        // Held keys repeat in X; only real presses count.
        if (type == XI_RawKeyPress && (raw->flags & XIKeyRepeat)) break;
        int scan_code = ScanCodeOfLinuxKey(raw->detail - kXKeycodeOffset);
        if (scan_code >= 0) state->keys.push_back({scan_code, type == XI_RawKeyPress});
        break;
      }
      case XI_RawButtonPress:
      case XI_RawButtonRelease: {
        bool down = type == XI_RawButtonPress;
        if (raw->detail == 4 || raw->detail == 5) {
          if (down && has_focus_) state->wheel += raw->detail == 4 ? 1 : -1;
          break;
        }
        int index = ButtonIndex(raw->detail);
        if (index >= 0) buttons_[index] = down;
        break;
      }
      case XI_RawMotion:
        OnRawMotion(raw, state);
        break;
      default:
        break;
    }
  }

  // Relative devices report motion directly; absolute ones (tablets, the
  // server's own test pointer) report positions, whose steps are the motion.
  // Without a state the positions are only followed.
  void OnRawMotion(const XIRawEvent* raw, KeyboardMouseState* state) {
    double values[2] = {0, 0};
    bool has[2] = {false, false};
    const double* value = raw->raw_values;
    for (int v = 0; v < raw->valuators.mask_len * 8; ++v) {
      if (!XIMaskIsSet(raw->valuators.mask, v)) continue;
      if (v < 2) {
        values[v] = *value;
        has[v] = true;
      }
      ++value;
    }
    Source& source = SourceOf(raw->sourceid);
    for (int axis = 0; axis < 2; ++axis) {
      if (!has[axis]) continue;
      int delta;
      if (source.is_absolute[axis]) {
        delta = source.has_last[axis] ? static_cast<int>(values[axis] - source.last[axis]) : 0;
        source.last[axis] = values[axis];
        source.has_last[axis] = true;
      } else {
        delta = static_cast<int>(values[axis]);
      }
      if (state) (axis == 0 ? state->mouse_dx : state->mouse_dy) += delta;
    }
  }

  struct Source {
    bool is_absolute[2] = {false, false};
    bool has_last[2] = {false, false};
    double last[2] = {0, 0};
  };

  Source& SourceOf(int device_id) {
    auto found = sources_.find(device_id);
    if (found != sources_.end()) return found->second;
    Source& source = sources_[device_id];
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display_, device_id, &count)) {
      for (int c = 0; c < info->num_classes; ++c) {
        if (info->classes[c]->type != XIValuatorClass) continue;
        auto* valuator = reinterpret_cast<XIValuatorClassInfo*>(info->classes[c]);
        if (valuator->number < 2) source.is_absolute[valuator->number] = valuator->mode == XIModeAbsolute;
      }
      XIFreeDeviceInfo(info);
    }
    return source;
  }

  // Our window or one inside it holds the focus.
  bool HasFocus() {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    for (int depth = 0; depth < 32 && focus != None && focus != PointerRoot; ++depth) {
      if (focus == window_) return true;
      if (focus == root_) return false;
      Window root, parent;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      focus = parent;
    }
    return false;
  }

  Display* display_;
  Window window_;
  Window root_;
  int xi_opcode_;
  unsigned int num_lock_mask_ = 0;
  bool has_focus_ = false;  // as of the last event read
  bool buttons_[kNumMouseButtons] = {};
  std::map<int, Source> sources_;
};

}  // namespace

std::unique_ptr<KeyboardMouse> OpenXKeyboardMouse(unsigned long x_window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  // Other clients' windows can vanish between our focus query and the walk
  // up from it: errors on this connection are no news.
  Os::AddPollingDisplay(display);
  int opcode, first_event, first_error;
  int major = 2, minor = 1;  // raw events on the root come with 2.1
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    Os::RemovePollingDisplay(display);
    return nullptr;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
    XISetMask(bits, type);
  XIEventMask mask;
  mask.deviceid = XIAllMasterDevices;
  mask.mask_len = sizeof(bits);
  mask.mask = bits;
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSelectInput(display, static_cast<Window>(x_window), FocusChangeMask);
  XSync(display, False);
  return std::make_unique<XKeyboardMouse>(display, static_cast<Window>(x_window), opcode);
}
