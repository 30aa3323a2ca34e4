// The X server's end, seen from every connection of ours: Xlib's I/O error
// handler, and a watched connection that a fault handler may ask about.
#include <X11/Xlib.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"
#include "Wexel/platform/OsXErrors.h"

namespace {

// Xlib's own answer to a lost server is exit() from whichever thread noticed,
// with the window, its GL context and the sound still in use by the main
// thread: that teardown asserts, hangs or frees what is in use. The lost
// connection takes the library's road instead.
std::thread::id gMainThread;
// How long a polling thread that noticed first leaves the road to the main
// thread, whose own connection breaks at its next event pump.
constexpr int kMainThreadGraceMs = 5000;

int OnDisplayLost(Display*) {
  if (std::this_thread::get_id() != gMainThread) {
    // Only the main thread may let the program save; this one ends the
    // process itself only when the main thread never gets there.
    for (int waited = 0; waited < kMainThreadGraceMs; waited += 10) Os::Sleep(10);
    RaiseDisplayLost(false);
  }
  RaiseDisplayLost(true);
}

// A connection of its own that no one reads: its socket ends when the server
// does. -1 without a display.
std::atomic<int> gWatchedSocket{-1};

}  // namespace

void Os::WatchDisplayConnection() {
  gMainThread = std::this_thread::get_id();
  XSetIOErrorHandler(OnDisplayLost);
  InstallXErrorHandler();
  // Kept to the process's end.
  static Display* const watch = XOpenDisplay(nullptr);
  if (watch) gWatchedSocket = ConnectionNumber(watch);
}

bool Os::IsDisplayGone() {
  const int socket = gWatchedSocket;
  if (socket < 0) return false;
  const int saved_errno = errno;
  char byte;
  const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  const bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  errno = saved_errno;
  return gone;
}
