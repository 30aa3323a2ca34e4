// A second Xlib connection for tests: sees our windows as the X server does,
// independent of what the library itself believes.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class XDisplay {
 public:
  XDisplay() {
    const char* name = getenv("DISPLAY");
    // The server turns connections away for a moment when many open at
    // once (EAGAIN): try again until it answers (one that never does is
    // left to the test runner's timeout).
    while (name && *name && !display_) {
      display_ = XOpenDisplay(nullptr);
      if (!display_) usleep(10000);
    }
    if (display_) TolerateVanishingWindows(display_);
  }
  ~XDisplay() {
    if (display_) XCloseDisplay(display_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return display_ != nullptr; }

  // The top-level window (or the first one below it) whose name is title; 0 if none.
  Window FindByTitle(const std::string& title) {
    XSync(display_, False);
    return Search(DefaultRootWindow(display_), title, 0);
  }

  // Another connection's requests (a window made, renamed or destroyed)
  // reach the server in their own time: these ask the server until it
  // shows the change. A change that never comes is left to the test
  // runner's timeout.
  Window AwaitTitle(const std::string& title) {
    Window w = 0;
    while (display_ && (w = FindByTitle(title)) == 0) usleep(10000);
    return w;
  }
  void AwaitNoTitle(const std::string& title) {
    while (display_ && FindByTitle(title) != 0) usleep(10000);
  }

  bool ClientSize(Window w, int* width, int* height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, w, &attributes)) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
  }

  // True when the window tells the window manager its size is fixed.
  bool IsFixedSize(Window w) {
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(display_, w, &hints, &supplied)) return false;
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           hints.min_width == hints.max_width && hints.min_height == hints.max_height;
  }

  // The window's _NET_WM_ICON: width, height, then ARGB pixels row by row.
  std::vector<unsigned long> Icon(Window w) {
    XSync(display_, False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1 << 16,
                           False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
  }

  // What a window manager sends when the user clicks the close button.
  void SendDeleteWindow(Window w) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  // Tests running beside us open and close windows while we walk the tree;
  // Xlib's default answer to a window that vanished is to end the process.
  // Errors of every other connection go to the handler we replaced.
  static inline Display* tolerant_display_ = nullptr;
  static inline XErrorHandler previous_handler_ = nullptr;

  static void TolerateVanishingWindows(Display* display) {
    tolerant_display_ = display;
    static const bool installed = [] {
      previous_handler_ = XSetErrorHandler(&OnError);
      return true;
    }();
    (void)installed;
  }
  static int OnError(Display* display, XErrorEvent* error) {
    if (display == tolerant_display_) return 0;
    return previous_handler_ ? previous_handler_(display, error) : 0;
  }

  Window Search(Window w, const std::string& title, int depth) {
    char* name = nullptr;
    if (XFetchName(display_, w, &name) && name) {
      bool match = title == name;
      XFree(name);
      if (match) return w;
    }
    if (depth > 2) return 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = Search(children[i], title, depth + 1);
    if (children) XFree(children);
    return found;
  }

  Display* display_ = nullptr;
};
