/*
 * Wraps one OS window and its GL context, and owns the root TableauFrame that holds all frames,
 * plus an Input. Create fits the requested size to the settings and replaces any current window,
 * falling back to the old one when the new one cannot be made. Think runs once per frame from
 * System::Think. It applies a pending vsync change, copies size, focus and position from the OS,
 * runs frame logic and input, and lays out the frames. It then renders them under a pixel
 * projection, swaps, and reports how long the swap took.
 */
#include "Wexel/WexelWindow.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Wexel/Base.h"
#include "Wexel/GlObjects.h"
#include "Wexel/OpenGl.h"
#include "Wexel/System.h"
#include "Wexel/input/Input.h"
#include "Wexel/platform/Os.h"

namespace {

const char kUnit[] = "Wexel/WexelWindow";

// Rounds half up and clamps at INT_MAX, so a huge float cannot overflow the cast.
int RoundToInt(float value) {
  double rounded = double(value) + 0.5;
  return rounded >= double(INT_MAX) ? INT_MAX : int(rounded);
}

int Now() { return system() ? system()->GetTime() : Os::GetTime(); }

}  // namespace

WexelWindow::WexelWindow() : focus_stack_(1, nullptr), frame_(new TableauFrame), input_(nullptr) {
  frame_->SetWindow(this);
  frame_->OnWindowAttach();
  input_ = new Input(this);
}

WexelWindow::~WexelWindow() {
  // Destroy runs first, so GL objects are deleted while the window and its context still exist.
  Destroy();
  delete frame_;
  delete input_;
}

// Clamps the aspect ratio to the settings' range, then picks a size with that ratio and the area
// of the request, but no smaller than the minimum width and height. Example: minimums 640x480,
// aspect limits 1 to 2, request 2000x500. The ratio a = 4 clamps to 2, so s = 1.414, m =
// max(452.5, 678.8) and l = max(1000, 678.8) = 1000, giving 1414x707.
void WexelWindow::AdjustSize(int* width, int* height) const {
  // A zero or negative height has no aspect ratio; treat it as one pixel.
  float a = float(*width) / float(std::max(*height, 1));
  if (a < settings_.min_aspect_ratio) a = settings_.min_aspect_ratio;
  if (a > 1 / settings_.min_inverse_aspect_ratio) a = 1 / settings_.min_inverse_aspect_ratio;
  int w = std::max(*width, settings_.min_width);
  int h = std::max(*height, settings_.min_height);
  float s = std::sqrt(a);
  float m = std::max(float(settings_.min_width / s), float(settings_.min_height * s));
  float l = std::max(float(std::sqrt(double(w) * double(h))), m);
  *width = RoundToInt(l * s);
  *height = RoundToInt(l / s);
}

bool WexelWindow::Create(int width, int height, bool full_screen,
                         const WindowSettings& settings) {
  AdjustSize(&width, &height);
  // The comparison uses the adjusted size, so asking for any size that adjusts to the current one
  // changes nothing.
  if (is_created_ && width == width_ && height == height_ && full_screen == is_full_screen_ &&
      settings == settings_)
    return true;

  bool had_window = is_created_;
  // Makes the next Think pass true to Input::Think, as it does after a focus change.
  is_recreated_ = true;
  Destroy();
  os_data_ = Os::CreateWindow(title_, x_, y_, width, height, full_screen,
                              short(settings.stencil_bits), icon_, settings.is_resizable);
  bool made_requested = os_data_ != nullptr;
  if (!made_requested) {
    // When there was an earlier window, it is remade with the old size and settings, but the call
    // still returns false.
    if (!had_window) return false;
    os_data_ = Os::CreateWindow(title_, x_, y_, width_, height_, is_full_screen_,
                                short(settings_.stencil_bits), icon_, settings_.is_resizable);
    WX_ASSERT_AT(kUnit, 49, os_data_ != 0);
  }
  if (made_requested) {
    width_ = width;
    height_ = height;
  }
  // The new context gets the fixed GL state, textures and text drawing again, set up for the size
  // actually in use.
  SetInitialGlState();
  ReuploadTextures();
  if (Os::HasGlContext(os_data_)) GlPrepareTextDrawing(width_, height_);
  is_created_ = true;
  if (!made_requested) return false;
  is_full_screen_ = full_screen;
  settings_ = settings;
  is_in_focus_ = true;
  is_minimized_ = false;
  return true;
}

// Sets the state the drawing uses: alpha blending, colour material with a black global ambient,
// clockwise front faces, depth test LEQUAL with depth writes off, and a viewport covering the
// window.
void WexelWindow::SetInitialGlState() const {
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat ambient[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glHint(GL_FOG_HINT, GL_FASTEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glFrontFace(GL_CW);
  glViewport(0, 0, width_, height_);
}

void WexelWindow::Destroy() {
  // Returns at once when no window exists, so the destructor may call it after Destroy or after a
  // failed Create.
  if (!is_created_) return;
  if (Os::HasGlContext(os_data_)) GlDrawToWindowBackBuffer();
  DeleteGlObjects();
  Os::DestroyWindow(os_data_);
  os_data_ = nullptr;
  is_created_ = false;
}

void WexelWindow::SetTitle(const std::string& title) {
  // The title and icon are stored even without a window, so the next Create uses them.
  if (title != title_ && os_data_) Os::SetTitle(os_data_, title);
  title_ = title;
}

void WexelWindow::SetIcon(const Image* icon) {
  if (icon != icon_ && os_data_) Os::SetIcon(os_data_, icon);
  icon_ = icon;
}

void WexelWindow::SetVSync(bool on) {
  if (on == vsync_wanted_) return;
  // The change is only recorded here; Think applies it once a window exists.
  vsync_wanted_ = on;
  vsync_applied_ = false;
}

int WexelWindow::Think(int dt) {
  if (!is_created_) return 0;
  if (!vsync_applied_) {
    Os::SetVSync(vsync_wanted_);
    vsync_applied_ = true;
  }
  Os::Think(os_data_);

  int os_width, os_height;
  Os::GetWindowSize(os_data_, &os_width, &os_height);
  if (os_width != width_ || os_height != height_) {
    width_ = os_width;
    height_ = os_height;
    AdjustSize(&width_, &height_);
    // A drag to a size the settings refuse snaps back to the nearest allowed one.
    if (width_ != os_width || height_ != os_height) Os::SetWindowSize(os_data_, width_, height_);
    glViewport(0, 0, width_, height_);
    frame_->OnWindowResize(width_, height_);
  }

  bool focus_changed;
  Os::GetFocusState(os_data_, &is_in_focus_, &focus_changed);
  // Frames hear of a focus change only when some frame holds focus.
  if (focus_changed && GetFocusFrame()) OnOsFocusChange();
  is_minimized_ = Os::IsMinimized(os_data_);
  // The position is kept only while windowed, so a later Create reopens the window where it was.
  if (!is_full_screen_) Os::GetWindowPosition(os_data_, &x_, &y_);

  // Frame logic and key handlers may run a modal dialog, and so the frame
  // loop, inside this frame; the window may be gone when they return.
  frame_->Think(dt);
  if (!is_created_) return 0;
  // Input starts over after a recreate, while the window is unfocused, or on a focus change.
  input_->Think(is_recreated_ || !is_in_focus_ || focus_changed, dt);
  is_recreated_ = false;
  if (!is_created_) return 0;

  frame_->UpdateSize(width_, height_);
  frame_->SetPosition(0, 0, 0, 0, width_ - 1, height_ - 1);
  DispatchPings();

  if (is_minimized_) return 0;
  bool has_gl = Os::HasGlContext(os_data_);
  if (has_gl) {
    glClear(GL_COLOR_BUFFER_BIT | (settings_.stencil_bits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps pixels to clip space with y pointing down: x becomes -1 + 2x/width and y becomes 1 -
    // 2y/height. At 800x600, (400, 300) lands at the centre and (0, 0) at the top left.
    glTranslatef(-1, 1, -1);
    glScalef(2.0f / float(width_), -2.0f / float(height_), 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  frame_->Render();
  if (!has_gl) return 0;
  GlSettleTextTexturing();
  // Times only the swap; System::Think adds this to its vsync pacing target.
  int t = Now();
  Os::SwapBuffers(os_data_);
  return Now() - t;
}

ListId WexelWindow::AddFrame(WexelFrame* frame, float rel_x, float rel_y, float horz_justify,
                             float vert_justify, int depth) {
  return frame_->AddChild(frame, rel_x, rel_y, horz_justify, vert_justify, depth);
}

void WexelWindow::MoveFrame(ListId id, float rel_x, float rel_y) {
  frame_->SetChildPosition(id, rel_x, rel_y);
}

void WexelWindow::MoveFrame(ListId id, float rel_x, float rel_y, int depth) {
  frame_->SetChildDepth(id, depth);
  frame_->SetChildPosition(id, rel_x, rel_y);
}

void WexelWindow::SetFrameJustify(ListId id, float horz_justify, float vert_justify) {
  frame_->SetChildJustify(id, horz_justify, vert_justify);
}

void WexelWindow::SetFrameDepth(ListId id, int depth) { frame_->SetChildDepth(id, depth); }

void WexelWindow::RemoveFrame(ListId id) { frame_->RemoveChild(id); }

WexelFrame* WexelWindow::RemoveFrameNoDelete(ListId id) { return frame_->RemoveChildNoDelete(id); }

void WexelWindow::ClearFrames() { frame_->ClearChildren(); }

// Marks the window as created over headless OS data, focused and not minimized, so Think can run
// in tests.
void WexelWindow::CreateHeadlessForTesting(int width, int height) {
  Destroy();
  os_data_ = Os::CreateHeadlessWindowData(width, height);
  width_ = width;
  height_ = height;
  is_created_ = true;
  is_recreated_ = true;
  is_in_focus_ = true;
  is_minimized_ = false;
}

void WexelWindow::SetOsStateForTesting(int width, int height, bool is_in_focus,
                                       bool is_minimized) {
  Os::SetHeadlessWindowState(os_data_, width, height, is_in_focus, is_minimized);
}

// Null whenever there is no System.
WexelWindow* window() { return system() ? system()->GetWindow() : nullptr; }
