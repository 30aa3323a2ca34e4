// The window, its OpenGL context, the event pump, display modes and the
// message box, on SDL2 with the x11 video driver. Main thread only.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/Os.h"
#include "Wexel/platform/OsXErrors.h"

namespace {

const char kUnit[] = "Wexel/OsWin32";

// Open windows by SDL window id; the event pump finds its record here.
std::map<uint32_t, OsWindowData*> gWindowMap;

bool gVideoStarted = false;

// Where libdbus finds the session bus: its address, else the socket in the
// user's runtime folder.
bool SessionBusKnown() {
  if (getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

bool EnsureVideo() {
  if (gVideoStarted) return true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Interrupts keep their usual meaning; SDL must not turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL opens an X input method for text events, which we never ask for (keys
  // come from our own X input thread); for UTF-8 locales its compose table of
  // thousands of lines took a fifth of the start-up. It reads an empty one
  // instead, and the variable goes back before anything else can see it.
  bool own_compose_file = !getenv("XCOMPOSEFILE") && setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
  // SDL's video start asks for the session bus. Where none is known, libdbus
  // would try to launch one through X, and keep a buffer of that try for the
  // life of the process; an address of no known kind fails at once instead.
  bool own_bus_address = !SessionBusKnown() &&
                         setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
  // Before SDL connects: from then on a lost display ends the game our way,
  // not by Xlib's exit(), and so does a request the server refuses (SDL's
  // own error handler calls on to the one it finds). SDL installs no I/O
  // handler of its own.
  Os::WatchDisplayConnection();
  int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (own_compose_file) unsetenv("XCOMPOSEFILE");
  if (own_bus_address) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (video != 0) {
    WX_LOG(kUnit, "Video unavailable: %s\n", SDL_GetError());
    return false;
  }
  gVideoStarted = true;
  return true;
}

bool IsModeOfFullScreenDepth(const SDL_DisplayMode& mode) {
  // X reports depth-24 visuals as 24 bits in 4 bytes: what counts is 32-bit storage.
  return SDL_BYTESPERPIXEL(mode.format) == 4;
}

bool FindExactMode(int width, int height, SDL_DisplayMode* found) {
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    if (mode.w == width && mode.h == height && IsModeOfFullScreenDepth(mode)) {
      *found = mode;
      return true;
    }
  }
  return false;
}

OsWindowData* FindWindow(uint32_t id) {
  auto it = gWindowMap.find(id);
  return it == gWindowMap.end() ? nullptr : it->second;
}

void OnWindowEvent(OsWindowData* data, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
      data->x = event.data1;
      data->y = event.data2;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (!data->is_minimized) {
        data->width = event.data1;
        data->height = event.data2;
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      data->is_minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      data->is_minimized = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      data->focus_changed = true;
      data->is_in_focus = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      // A full-screen window steps aside when the user switches away.
      if (!data->is_in_focus && data->is_full_screen_mode_set) SDL_MinimizeWindow(data->window);
      break;
    default:
      break;
  }
}

constexpr int kIconSize = 32;

// A 32x32 picture for the window manager. Like a classic icon mask, a pixel
// is either fully transparent (alpha 0) or opaque.
SDL_Surface* MakeIcon(const Image& image) {
  std::unique_ptr<Image> converted;
  const Image* source = &image;
  if (image.GetWidth() != kIconSize || image.GetHeight() != kIconSize || image.GetBpp() != 32) {
    converted.reset(Image::Convert(&image, kIconSize, kIconSize, 32));
    if (!converted) return nullptr;
    source = converted.get();
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return nullptr;
  for (int y = 0; y < kIconSize; ++y) {
    unsigned char* out = static_cast<unsigned char*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < kIconSize; ++x, out += 4) {
      const unsigned char* in = source->GetPixel(x, y);
      bool transparent = in[3] == 0;
      for (int c = 0; c < 3; ++c) out[c] = transparent ? 0 : in[c];
      out[3] = transparent ? 0 : 255;
    }
  }
  return surface;
}

void SetGlAttributes(short stencil_bits) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits > 0 ? stencil_bits : 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}


// One colour channel of an X pixel, scaled to 0..255.
struct XChannel {
  explicit XChannel(unsigned long mask)
      : mask(mask), shift(mask ? __builtin_ctzl(mask) : 0), max(mask ? mask >> shift : 1) {}
  unsigned char Of(unsigned long pixel) const {
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
  }
  unsigned long mask;
  int shift;
  unsigned long max;
};

}  // namespace

namespace Os {

int GetRefreshRate() {
  if (!EnsureVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void MessageBox(const std::string& title, const std::string& message) {
  // Without a display nobody could ever close the box: write the text instead.
  const char* display = getenv("DISPLAY");
  if (display && *display &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(),
                               nullptr) == 0)
    return;
  fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  fflush(stderr);
}

std::vector<DisplayMode> GetFullScreenModes() {
  std::set<DisplayMode> modes;
  if (EnsureVideo()) {
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) == 0 && IsModeOfFullScreenDepth(mode))
        modes.insert(DisplayMode(mode.w, mode.h));
    }
  }
  return std::vector<DisplayMode>(modes.begin(), modes.end());
}

OsWindowData* CreateWindow(const std::string& title, int x, int y, int width, int height,
                           bool full_screen, short stencil_bits, const Image* icon,
                           bool is_resizable) {
  OsWindowData* data = new OsWindowData;
  if (!EnsureVideo() || width <= 0 || height <= 0) {
    DestroyWindow(data);
    return nullptr;
  }
  // Refuse a size the display cannot show before touching anything.
  SDL_DisplayMode mode;
  if (full_screen && !FindExactMode(width, height, &mode)) {
    DestroyWindow(data);
    return nullptr;
  }

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!full_screen && is_resizable) flags |= SDL_WINDOW_RESIZABLE;
  int pos_x = SDL_WINDOWPOS_UNDEFINED, pos_y = SDL_WINDOWPOS_UNDEFINED;
  if (full_screen) {
    pos_x = pos_y = 0;
  } else if (!(x == -1 && y == -1)) {
    pos_x = x;
    pos_y = y;
  }
  SetGlAttributes(stencil_bits);
  data->window = SDL_CreateWindow("Wexel window", pos_x, pos_y, width, height, flags);
  if (!data->window) {
    WX_LOG(kUnit, "Window not created: %s\n", SDL_GetError());
    DestroyWindow(data);
    return nullptr;
  }
  data->window_id = SDL_GetWindowID(data->window);
  SetTitle(data, title);
  gWindowMap[data->window_id] = data;
  if (icon) SetIcon(data, icon);

  SDL_GetWindowPosition(data->window, &data->x, &data->y);
  data->width = width;
  data->height = height;
  data->shown_width = width;
  data->shown_height = height;

  if (full_screen) {
    if (SDL_SetWindowDisplayMode(data->window, &mode) != 0 ||
        SDL_SetWindowFullscreen(data->window, SDL_WINDOW_FULLSCREEN) != 0) {
      DestroyWindow(data);
      return nullptr;
    }
    data->is_full_screen_mode_set = true;
  }

  data->gl_context = SDL_GL_CreateContext(data->window);
  if (!data->gl_context || SDL_GL_MakeCurrent(data->window, data->gl_context) != 0) {
    WX_LOG(kUnit, "No OpenGL context: %s\n", SDL_GetError());
    DestroyWindow(data);
    return nullptr;
  }
  glewExperimental = GL_TRUE;
  GLenum glew = glewInit();
  if (glew != GLEW_OK)
    WX_LOG(kUnit, "GL extensions unavailable: %s\n",
           reinterpret_cast<const char*>(glewGetErrorString(glew)));

  SDL_ShowWindow(data->window);
  SDL_RaiseWindow(data->window);
  SDL_SetWindowInputFocus(data->window);
  data->is_in_focus = true;

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(data->window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !StartInputPolling(data, info.info.x11.window)) {
    WX_LOG(kUnit, "Window has no input\n");
    DestroyWindow(data);
    return nullptr;
  }
  data->x_window = info.info.x11.window;
  Os::WatchWindow(info.info.x11.display, info.info.x11.window);
  return data;
}

void DestroyWindow(OsWindowData* data) {
  if (!data) return;
  // What the server says of the window from here on is our own doing.
  ForgetWindow(data->x_window);
  StopInputPolling(data);
  if (data->window && data->is_full_screen_mode_set && !data->is_minimized)
    SDL_SetWindowFullscreen(data->window, 0);
  if (data->gl_context) {
    if (SDL_GL_GetCurrentContext() == data->gl_context) SDL_GL_MakeCurrent(data->window, nullptr);
    SDL_GL_DeleteContext(data->gl_context);
  }
  if (data->window) {
    gWindowMap.erase(data->window_id);
    SDL_DestroyWindow(data->window);
  }
  delete data;
}

void PumpMessages() {
  if (!gVideoStarted) return;
  // What the server refused since the last frame, the last frame's swap
  // included: here no frame is under way.
  HandleXErrors();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    bool is_close = event.type == SDL_QUIT;
    if (event.type == SDL_WINDOWEVENT) {
      OsWindowData* data = FindWindow(event.window.windowID);
      if (!data) continue;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        is_close = true;
      else
        OnWindowEvent(data, event.window);
    }
    // Closing takes the application's window down; its frame tree stays.
    if (is_close) {
      if (WexelWindow* w = window()) w->Destroy();
    }
  }
}

void Think(OsWindowData*) {}

void GetWindowSize(const OsWindowData* data, int* width, int* height) {
  *width = data->width;
  *height = data->height;
}

void GetWindowPosition(const OsWindowData* data, int* x, int* y) {
  *x = data->x;
  *y = data->y;
}

void GetFocusState(OsWindowData* data, bool* is_in_focus, bool* focus_changed) {
  *is_in_focus = data->is_in_focus;
  *focus_changed = data->focus_changed;
  data->focus_changed = false;
}

bool IsMinimized(const OsWindowData* data) { return data->is_minimized; }

void SetWindowSize(OsWindowData* data, int width, int height) {
  if (data->window) SDL_SetWindowSize(data->window, width, height);
  data->width = width;
  data->height = height;
}

void SetTitle(OsWindowData* data, const std::string& title) {
  if (data->window) SDL_SetWindowTitle(data->window, title.c_str());
}

void SetIcon(OsWindowData* data, const Image* icon) {
  if (!data->window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool x11 = SDL_GetWindowWMInfo(data->window, &info) && info.subsystem == SDL_SYSWM_X11;
  if (icon) {
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(MakeIcon(*icon), SDL_FreeSurface);
    if (surface) SDL_SetWindowIcon(data->window, surface.get());
  } else if (x11) {
    // SDL ignores a null icon; taking the property away gives the window
    // manager's default back.
    XDeleteProperty(info.info.x11.display, info.info.x11.window,
                    XInternAtom(info.info.x11.display, "_NET_WM_ICON", False));
  }
  // Once this returns, the server holds the icon: whoever asks it next, on
  // any connection, sees this one.
  if (x11) XSync(info.info.x11.display, False);
}

bool HasGlContext(const OsWindowData* data) { return data->gl_context != nullptr; }

// Whether the server keeps the pixels of the window's covered parts: its
// own backing store, or a compositing manager, which gives every window
// pixels of its own.
bool KeepsCoveredContents(Display* display, const XWindowAttributes& attributes) {
  if (attributes.backing_store != NotUseful && XDoesBackingStore(attributes.screen) != NotUseful)
    return true;
  const std::string manager = "_NET_WM_CM_S" + std::to_string(XScreenNumberOfScreen(attributes.screen));
  return XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != 0;
}

// Whether a window stacked above x_window's top-level window overlaps it;
// true when the tree cannot be read.
bool IsCovered(Display* display, Window x_window, const XWindowAttributes& attributes) {
  auto children_of = [display](Window window, Window* parent, std::vector<Window>* children) {
    Window root;
    Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, parent, &list, &count)) return false;
    if (children) children->assign(list, list + count);  // bottom to top
    if (list) XFree(list);
    return true;
  };
  Window top = x_window, parent = 0;
  while (children_of(top, &parent, nullptr) && parent != attributes.root && parent != 0) top = parent;
  if (parent != attributes.root) return true;
  int x, y;
  Window child;
  std::vector<Window> stacked;
  if (!XTranslateCoordinates(display, x_window, attributes.root, 0, 0, &x, &y, &child) ||
      !children_of(attributes.root, &parent, &stacked))
    return true;
  bool above = false;
  for (Window other : stacked) {
    XWindowAttributes a;
    if (other == top) {
      above = true;
    } else if (above && XGetWindowAttributes(display, other, &a) && a.map_state == IsViewable &&
               a.c_class == InputOutput && a.x < x + attributes.width &&
               x < a.x + a.width + 2 * a.border_width && a.y < y + attributes.height &&
               y < a.y + a.height + 2 * a.border_width) {
      return true;
    }
  }
  return false;
}

// Read from the X server rather than from OpenGL's front buffer: Mesa's
// llvmpipe reads its front buffer back black, and the others fill theirs from
// the server's copy of the window anyway. The server's copy is the frame last
// shown only while the window has that frame's size and no covered part lost.
bool ReadWindowPicture(OsWindowData* data, int width, int height, unsigned char* rgba) {
  if (width <= 0 || height <= 0) return false;
  const size_t size = size_t(width) * size_t(height) * 4;
  if (!data->window) {
    memset(rgba, 0, size);
    return true;
  }
  // Resized since: the server's copy holds an older frame cut or widened.
  if (width != data->shown_width || height != data->shown_height) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(data->window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Window x_window = info.info.x11.window;

  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, x_window, &attributes) || trap.Failed() ||
      attributes.map_state != IsViewable || attributes.width != width ||
      attributes.height != height ||
      (!KeepsCoveredContents(display, attributes) && IsCovered(display, x_window, attributes)))
    return false;
  // Xutil's macros would clash with our names: the image's own functions.
  auto destroy = [](XImage* image) { image->f.destroy_image(image); };
  std::unique_ptr<XImage, decltype(destroy)> image(
      XGetImage(display, x_window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap),
      destroy);
  if (trap.Failed() || !image || image->width < width || image->height < height) return false;

  const XChannel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  const bool words = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    const char* row = image->data + size_t(y) * size_t(image->bytes_per_line);
    unsigned char* out = rgba + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      unsigned long pixel;
      if (words) {
        const auto* p = reinterpret_cast<const unsigned char*>(row) + size_t(x) * 4;
        pixel = p[0] | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 |
                static_cast<unsigned long>(p[3]) << 24;
      } else {
        pixel = image->f.get_pixel(image.get(), x, y);
      }
      out[0] = red.Of(pixel);
      out[1] = green.Of(pixel);
      out[2] = blue.Of(pixel);
      out[3] = 255;
    }
  }
  return true;
}

void SwapBuffers(OsWindowData* data) {
  if (!data->window || !data->gl_context) return;
  SDL_GL_SwapWindow(data->window);
  data->shown_width = data->width;
  data->shown_height = data->height;
}

void SetVSync(bool on) {
  if (SDL_GL_GetCurrentContext()) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void SetMousePosition(int x, int y) {
  if (gVideoStarted) SDL_WarpMouseGlobal(x, y);
}

void ShowMouseCursor(bool show) {
  if (gVideoStarted) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

OsWindowData* GetWindowHandle() {
  WX_ASSERT_AT(kUnit, 122, gWindowMap.size());
  return gWindowMap.begin()->second;
}

OsWindowData* CreateHeadlessWindowData(int width, int height) {
  OsWindowData* data = new OsWindowData;
  data->width = width;
  data->height = height;
  data->is_in_focus = true;
  return data;
}

void SetHeadlessWindowState(OsWindowData* data, int width, int height, bool is_in_focus,
                            bool is_minimized) {
  data->width = width;
  data->height = height;
  if (data->is_in_focus != is_in_focus) data->focus_changed = true;
  data->is_in_focus = is_in_focus;
  data->is_minimized = is_minimized;
}

}  // namespace Os
