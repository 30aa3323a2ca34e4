// The OS layer: everything that touches SDL, X11 or POSIX directly lives
// behind these calls, so the rest of the library reads as portable C++.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Thread.h"

class Image;
struct SDL_Window;

// The OS side of one open window. Created by Os::CreateWindow, freed by
// Os::DestroyWindow; WexelWindow holds it but never looks at the handles.
struct OsWindowData {
  SDL_Window* window = nullptr;
  uint32_t window_id = 0;  // key of gWindowMap
  unsigned long x_window = 0;  // the X window behind it, once it is made
  void* gl_context = nullptr;
  InputPollingThread* polling_thread = nullptr;
  Mutex lock;  // guards what the polling thread shares with the main thread
  // Input, guarded by lock: the records queued since the last frame, the
  // joysticks (joystick n is entry n), and the cursor and lock keys as the
  // last poll saw them.
  std::vector<OsKeyEvent> input_events;
  JoystickList joysticks;
  JoystickFinder find_joysticks;  // empty: the evdev devices; tests put fakes here
  int cursor_x = 0, cursor_y = 0;
  bool is_num_lock_set = false, is_caps_lock_set = false;
  bool is_full_screen_mode_set = false;
  int x = 0, y = 0;  // screen position of the client area
  int width = 0, height = 0;
  int shown_width = 0, shown_height = 0;  // the size the frame last presented was drawn at
  bool is_in_focus = false;
  bool focus_changed = false;
  bool is_minimized = false;
};

using DisplayMode = std::pair<int, int>;  // width, height

namespace Os {

// ---- Clock, sleep, display, message box, directories ----
void Init();
void ShutDown();
int GetTime();  // milliseconds; wraps, so only differences mean anything
int64_t GetTimeMicro();
void Sleep(int ms);  // 0 yields the rest of the time slice
int GetRefreshRate();  // Hz of the primary display, 0 when unknown
void MessageBox(const std::string& title, const std::string& message);
std::vector<DisplayMode> GetFullScreenModes();
std::vector<std::string> ListFiles(const std::string& directory);
std::vector<std::string> ListSubdirectories(const std::string& directory);

// ---- Files that scripts and settings name ----
// The regular file at path, buffered, for reading ("rb") or for writing
// (created or emptied, "wb"); null for anything else. A FIFO, a device or a
// folder is refused without blocking or being emptied, and so is a path
// holding a 0 byte, which would name another file.
FILE* OpenRegularFile(const std::string& path, bool for_writing);

// ---- The display's connection (OsDisplayConnection.cpp) ----
// On the main thread, before video starts: a lost X server, noticed on any
// connection of ours, ends the process through RaiseDisplayLost; an error
// of a request is kept for the next PumpMessages (OsXErrors.h).
void WatchDisplayConnection();
// Whether the X server of the watched display has gone; safe in a signal
// handler. Libraries that talk to the server without Xlib (GLX through xcb)
// can fault once it is gone, before Xlib notices.
bool IsDisplayGone();

// ---- The window ----
// x = y = -1 lets the OS place the window. Returns null on any failure.
OsWindowData* CreateWindow(const std::string& title, int x, int y, int width, int height,
                           bool full_screen, short stencil_bits, const Image* icon,
                           bool is_resizable);
void DestroyWindow(OsWindowData* data);
void PumpMessages();
void Think(OsWindowData* data);
void GetWindowSize(const OsWindowData* data, int* width, int* height);
void GetWindowPosition(const OsWindowData* data, int* x, int* y);
void GetFocusState(OsWindowData* data, bool* is_in_focus, bool* focus_changed);
bool IsMinimized(const OsWindowData* data);
void SetWindowSize(OsWindowData* data, int width, int height);
void SetTitle(OsWindowData* data, const std::string& title);
void SetIcon(OsWindowData* data, const Image* icon);
bool HasGlContext(const OsWindowData* data);
void SwapBuffers(OsWindowData* data);
// What the window shows on the screen, as the display server holds it:
// width x height pixels from its top left corner, top row first, 4 bytes
// red, green, blue, alpha (255) each. False when the server cannot give it
// (the window unmapped, partly off the screen, covered by another window
// where the server keeps no covered pixels, or of another size than asked:
// resized since it last showed a frame of that size). A
// window without an OS side shows a blank picture (all bytes 0).
bool ReadWindowPicture(OsWindowData* data, int width, int height, unsigned char* rgba);
void SetVSync(bool on);
void SetMousePosition(int x, int y);
void ShowMouseCursor(bool show);
OsWindowData* GetWindowHandle();  // the first open window; asserts there is one

// ---- Input (InputPollingThread.cpp) ----
// Opens the keyboard and mouse for the X window, finds the joysticks and
// starts the polling thread; false when the devices cannot be opened.
bool StartInputPolling(OsWindowData* data, unsigned long x_window);
// Stops and joins the thread, then lets the devices go.
void StopInputPolling(OsWindowData* data);
// The records queued since the last call, closed by one for the present
// moment; never empty.
std::vector<OsKeyEvent> GetInputEvents(OsWindowData* data);
// Keeps the current joysticks (and their numbering) unless their number changed.
void RefreshJoysticks(OsWindowData* data);
int GetNumJoysticks(OsWindowData* data);

// A record with no OS window behind it, so the frame logic can run without a
// display. The fields stand for what the OS would report; tests change them.
OsWindowData* CreateHeadlessWindowData(int width, int height);
void SetHeadlessWindowState(OsWindowData* data, int width, int height, bool is_in_focus,
                            bool is_minimized);

}  // namespace Os
