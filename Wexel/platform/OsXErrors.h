// Xlib's error handler, for the units of the X11 layer only. There is one
// handler for the whole process, and Xlib's default answers any error with
// exit() from inside the request that met it: in the middle of a frame, with
// the exit hooks tearing the frame tree down under it. Ours is installed
// before SDL connects and never passes an error on to that default. SDL puts
// a handler of its own in front at times; each puts ours back afterwards or
// calls on to it.
#pragma once

#include <X11/Xlib.h>

namespace Os {

// Once per process; safe to call again.
void InstallXErrorHandler();

// The polling threads' connections: their errors are expected (other
// clients' windows vanish under the walk from the focus) and ignored.
void AddPollingDisplay(Display* display);
void RemovePollingDisplay(Display* display);

// The window the drawing connection (SDL's) shows. Errors on that
// connection, and on any other but the polling ones, are kept for
// HandleXErrors; those that say this window is gone end the process.
void WatchWindow(Display* display, Window window);
// Before the window is destroyed on purpose: errors naming it from then on
// are no news.
void ForgetWindow(Window window);

// Main thread, at a safe point between frames: logs the errors kept since
// the last call, each kind once, and returns; or, when one said the window
// is gone, says so and ends the process as a lost display does.
void HandleXErrors();

// While one exists, errors on its display are counted rather than kept
// (one that says the window is gone is kept as well). Main thread only, one
// at a time.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the answers to every request sent so far.
  bool Failed() const;

 private:
  Display* display_;
};

}  // namespace Os
