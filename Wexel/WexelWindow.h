// The application's one window as the rest of the library sees it: the OS
// window and its GL context, the root frame tree, focus layers and input.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

class FocusFrame;
class Image;
class Input;
struct OsWindowData;

struct WindowSettings {
  int stencil_bits = 0;
  bool is_resizable = true;
  int min_width = 128;
  int min_height = 128;
  float min_aspect_ratio = 0.40000004f;          // smallest width / height
  float min_inverse_aspect_ratio = 0.22500001f;  // smallest height / width

  bool operator==(const WindowSettings& o) const {
    return stencil_bits == o.stencil_bits && is_resizable == o.is_resizable &&
           min_width == o.min_width && min_height == o.min_height &&
           min_aspect_ratio == o.min_aspect_ratio &&
           min_inverse_aspect_ratio == o.min_inverse_aspect_ratio;
  }
  bool operator!=(const WindowSettings& o) const { return !(*this == o); }
};

class WexelWindow {
 public:
  WexelWindow();
  ~WexelWindow();
  WexelWindow(const WexelWindow&) = delete;
  WexelWindow& operator=(const WexelWindow&) = delete;

  // ---- Life ----
  // Opens (or re-opens) the OS window. The size is first fitted to the
  // settings the window already holds; equal arguments re-create nothing.
  bool Create(int width, int height, bool full_screen, const WindowSettings& settings);
  void Destroy();

  // The nearest size to width x height with the same area that the current
  // settings allow.
  void AdjustSize(int* width, int* height) const;

  // ---- Settings and state ----
  void SetTitle(const std::string& title);
  void SetIcon(const Image* icon);
  void SetVSync(bool on);
  bool GetVSync() const { return vsync_wanted_; }
  bool IsCreated() const { return is_created_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool IsFullScreen() const { return is_full_screen_; }
  bool IsInFocus() const { return is_in_focus_; }
  bool IsMinimized() const { return is_minimized_; }
  const std::string& GetTitle() const { return title_; }
  const WindowSettings& GetSettings() const { return settings_; }
  Input* GetInput() const { return input_; }
  OsWindowData* GetOsData() const { return os_data_; }

  // One window frame; returns the ms spent swapping buffers, or 0.
  int Think(int dt);

  // ---- Top-level frames (the window owns what it is given) ----
  ListId AddFrame(WexelFrame* frame, float rel_x, float rel_y, float horz_justify,
                  float vert_justify, int depth);
  WexelFrame* GetFrame(ListId id) { return frame_->GetChild(id); }
  const WexelFrame* GetFrame(ListId id) const { return frame_->GetChild(id); }
  float GetFrameRelX(ListId id) const { return frame_->GetChildPosition(id).rel_x; }
  float GetFrameRelY(ListId id) const { return frame_->GetChildPosition(id).rel_y; }
  float GetFrameHorzJustify(ListId id) const { return frame_->GetChildPosition(id).horz_justify; }
  float GetFrameVertJustify(ListId id) const { return frame_->GetChildPosition(id).vert_justify; }
  int GetFrameDepth(ListId id) const { return frame_->GetChildPosition(id).depth; }
  void MoveFrame(ListId id, float rel_x, float rel_y);
  void MoveFrame(ListId id, float rel_x, float rel_y, int depth);
  void SetFrameJustify(ListId id, float horz_justify, float vert_justify);
  void SetFrameDepth(ListId id, int depth);
  void RemoveFrame(ListId id);
  WexelFrame* RemoveFrameNoDelete(ListId id);
  void ClearFrames();
  // The top-level frames in the order they were added.
  List<WexelFrame*>::const_iterator FramesBegin() const { return frame_->ChildrenBegin(); }
  List<WexelFrame*>::const_iterator FramesEnd() const { return frame_->ChildrenEnd(); }
  // The whole frame tree, one line per frame, children indented below their parent.
  std::string GetDebugTreeString() const { return frame_->DebugTreeString(true, true, ""); }

  // ---- Focus layers (FocusFrame.cpp) ----
  // The focus of the top layer, or null.
  FocusFrame* GetFocusFrame() const;
  // Makes frame the focus of its layer; ping scrolls it into view.
  void SetFocusFrame(FocusFrame* frame, bool ping);
  // A new empty top layer takes the keys (modal dialogs); PopFocus gives
  // them back once that layer is empty again.
  void PushFocus();
  void PopFocus();
  // The ring operations of FocusFrame's attach and detach.
  int AddFocusFrame(FocusFrame* frame);
  void RemoveFocusFrame(FocusFrame* frame);
  // Change the order of selection only, never the focus.
  void SetFocusPredecessor(FocusFrame* base, FocusFrame* predecessor);
  void SetFocusSuccessor(FocusFrame* base, FocusFrame* successor);
  // Offers the event to the focus chain; unhandled, a click, a focus magnet
  // or a select key may move the focus.
  void OnKeyEvent(const KeyEvent& event);
  void OnOsFocusChange();

  // ---- Pings (Ping.cpp) ----
  // Resolves at once while the ping's window is dispatching; queues otherwise.
  static void QueuePing(WexelFrame::Ping* ping);
  // Hands the rectangle to the frame's parent, then deletes the ping.
  static void ResolvePing(WexelFrame::Ping* ping);
  // Deletes every pending ping of frame.
  static void RemovePings(const WexelFrame* frame);
  // Resolves this window's pending pings and drops those of detached frames.
  void DispatchPings();

  // ---- Tests only ----
  // Stands in for an OS window of this size with no display or GL context
  // behind it, so the frame logic runs headless; the second call changes
  // what that "OS" reports before the next Think.
  void CreateHeadlessForTesting(int width, int height);
  void SetOsStateForTesting(int width, int height, bool is_in_focus, bool is_minimized);

 private:
  void SetInitialGlState() const;
  void AnnounceFocusChange(FocusFrame* old_focus, FocusFrame* new_focus, bool ping);
  static void UnlinkFocusFrame(FocusFrame* frame);
  static void LinkFocusFrameBefore(FocusFrame* base, FocusFrame* frame);

  OsWindowData* os_data_ = nullptr;
  bool is_created_ = false;
  int width_ = 0, height_ = 0;
  bool is_full_screen_ = false;
  WindowSettings settings_;
  std::string title_ = "Wexel Window";
  const Image* icon_ = nullptr;  // not owned
  bool vsync_wanted_ = false, vsync_applied_ = false;
  bool is_in_focus_ = false, is_minimized_ = false;
  bool is_recreated_ = false;
  int x_ = -1, y_ = -1;  // -1, -1: the OS places the window
  bool is_resolving_pings_ = false;
  std::vector<FocusFrame*> focus_stack_;
  TableauFrame* frame_;
  Input* input_;
};

// The System's window.
WexelWindow* window();
