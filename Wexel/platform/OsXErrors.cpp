// Xlib's error handler: what becomes of an error on each connection of ours.
#include "Wexel/platform/OsXErrors.h"

#include <X11/Xproto.h>  // before GLX's protocol header, which needs its types
#include <GL/glxproto.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Wexel/Base.h"

namespace {

const char kUnit[] = "Wexel/OsWin32";

std::mutex gPollingDisplaysLock;
std::set<Display*> gPollingDisplays;

// The drawing connection and its window; with SDL the window is also the
// GLX drawable its context draws to.
std::atomic<Display*> gWindowDisplay{nullptr};
std::atomic<Window> gWindow{0};
std::atomic<int> gGlxFirstError{-1};  // -1 without GLX

std::atomic<Display*> gTrapDisplay{nullptr};
std::atomic<int> gTrappedErrors{0};

// An error's code and request: what a kind of error is logged once for.
using ErrorKind = std::tuple<unsigned char, unsigned char, unsigned char>;

struct KeptError {
  unsigned char error_code, request_code, minor_code;
  XID resource;
  ErrorKind Kind() const { return {error_code, request_code, minor_code}; }
};

// Filled by the handler, emptied by HandleXErrors. A burst of one kind keeps
// one entry, and the list has a bound: one frame may meet thousands.
constexpr size_t kMaxKeptErrors = 16;
std::mutex gKeptLock;
std::vector<KeptError> gKept;
bool gWindowGone = false;
KeptError gGoneError;

// Main thread: the kinds already logged.
std::set<ErrorKind> gLoggedKinds;

// The errors that say our window is gone, when they name it: the server no
// longer knows its XID as a window or as something to draw to (core
// requests, and the software renderer's MIT-SHM puts), nor GLX as a
// drawable or a window. Other errors that name it (a bad value in a request
// on it) leave it standing.
bool SaysTheWindowIsGone(const XErrorEvent& error) {
  const Window window = gWindow;
  if (window == 0 || error.resourceid != window) return false;
  const int glx = gGlxFirstError;
  const int codes[] = {BadWindow, BadDrawable, glx < 0 ? -1 : glx + GLXBadDrawable,
                       glx < 0 ? -1 : glx + GLXBadWindow};
  return std::find(std::begin(codes), std::end(codes), int(error.error_code)) != std::end(codes);
}

// Calls no Xlib: Xlib is in the middle of a request on this display.
int OnXError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard<std::mutex> hold(gPollingDisplaysLock);
    if (gPollingDisplays.count(display)) return 0;
  }
  const bool gone = SaysTheWindowIsGone(*error);
  if (display == gTrapDisplay) {
    ++gTrappedErrors;
    if (!gone) return 0;
  }
  const KeptError kept = {error->error_code, error->request_code, error->minor_code,
                          error->resourceid};
  std::lock_guard<std::mutex> hold(gKeptLock);
  if (gone) {
    if (!gWindowGone) gGoneError = kept;
    gWindowGone = true;
  } else if (gKept.size() < kMaxKeptErrors &&
             std::none_of(gKept.begin(), gKept.end(),
                          [&](const KeptError& k) { return k.Kind() == kept.Kind(); })) {
    gKept.push_back(kept);
  }
  return 0;
}

std::string RequestNumbers(const KeptError& error) {
  return std::to_string(error.request_code) + "." + std::to_string(error.minor_code);
}

// The request as Xlib's error database names it ("X_ChangeProperty", an
// extension's "X_ShmPutImage"), with its extension and numbers.
std::string RequestText(Display* display, const KeptError& error) {
  std::string key = std::to_string(error.request_code), extension;
  if (error.request_code >= 128) {
    int count = 0;
    if (char** names = XListExtensions(display, &count)) {
      for (int i = 0; i < count && extension.empty(); ++i) {
        int major, first_event, first_error;
        if (XQueryExtension(display, names[i], &major, &first_event, &first_error) &&
            major == error.request_code)
          extension = names[i];
      }
      XFreeExtensionList(names);
    }
    key = extension + "." + std::to_string(error.minor_code);
  }
  const std::string where = (extension.empty() ? "" : extension + " ") + RequestNumbers(error);
  char name[128] = "";
  XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof name);
  return *name ? std::string(name) + " (" + where + ")" : where;
}

std::string Describe(const KeptError& error) {
  // Names come from the drawing connection, whichever connection met the
  // error: the server is the same.
  Display* display = gWindowDisplay;
  std::string request = RequestNumbers(error);
  char code[160] = "";
  if (display) {
    request = RequestText(display, error);
    XGetErrorText(display, error.error_code, code, sizeof code);
  }
  // What the error's number is, as Xlib's own report says.
  const char* number = error.error_code == BadValue  ? "value"
                       : error.error_code == BadAtom ? "atom"
                                                     : "resource";
  return Format("X error of request %s: %s%scode %d, %s 0x%lx", request.c_str(), code,
                *code ? ", " : "", error.error_code, number,
                static_cast<unsigned long>(error.resource));
}

}  // namespace

namespace Os {

void InstallXErrorHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { XSetErrorHandler(OnXError); });
}

void AddPollingDisplay(Display* display) {
  InstallXErrorHandler();
  std::lock_guard<std::mutex> hold(gPollingDisplaysLock);
  gPollingDisplays.insert(display);
}

void RemovePollingDisplay(Display* display) {
  std::lock_guard<std::mutex> hold(gPollingDisplaysLock);
  gPollingDisplays.erase(display);
}

void WatchWindow(Display* display, Window window) {
  InstallXErrorHandler();
  int major, first_event, first_error;
  gGlxFirstError =
      XQueryExtension(display, "GLX", &major, &first_event, &first_error) ? first_error : -1;
  gWindowDisplay = display;
  gWindow = window;
}

void ForgetWindow(Window window) {
  Window watched = window;
  gWindow.compare_exchange_strong(watched, 0);
}

void HandleXErrors() {
  std::vector<KeptError> kept;
  bool gone;
  KeptError gone_error;
  {
    std::lock_guard<std::mutex> hold(gKeptLock);
    kept.swap(gKept);
    gone = gWindowGone;
    gone_error = gGoneError;
  }
  for (const KeptError& error : kept) {
    if (gLoggedKinds.insert(error.Kind()).second)
      WX_LOG(kUnit, "%s; ignored\n", Describe(error).c_str());
  }
  if (gone) {
    WX_LOG(kUnit, "The window is gone, destroyed by another program: %s\n",
           Describe(gone_error).c_str());
    RaiseDisplayLost(true);
  }
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  InstallXErrorHandler();
  XSync(display, False);  // errors of earlier requests are not ours
  gTrappedErrors = 0;
  gTrapDisplay = display;
}

XErrorTrap::~XErrorTrap() { gTrapDisplay = nullptr; }

bool XErrorTrap::Failed() const {
  XSync(display_, False);
  return gTrappedErrors != 0;
}

}  // namespace Os
