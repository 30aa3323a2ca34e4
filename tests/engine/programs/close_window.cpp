// close_window WINDOW: asks the X window of that id to close as a window
// manager does when the player clicks its close button (WM_DELETE_WINDOW).
// Games under test run it on their own window.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long id = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
  if (id == 0 || *end != '\0') {
    fprintf(stderr, "usage: close_window WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "close_window: no display\n");
    return 1;
  }
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = Window(id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, Window(id), False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
