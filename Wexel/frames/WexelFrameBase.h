// The frame tree: the base of every GUI element and the three containers
// that give the tree its shape.
//
// Each window frame runs four passes over the tree: Think, sizing
// (UpdateSize on the root with the window size), placing (SetPosition
// top-down) and Render. Sizes flow down as requests and back up as results;
// positions flow down only. Screen coordinates are pixels, x right and y
// down; rectangles have inclusive corners.
#pragma once

#include <string>
#include <vector>

#include "Wexel/List.h"

class FocusFrame;
class WexelWindow;
struct KeyEvent;

class WexelFrame {
 public:
  // Requests that a rectangle of a frame be made visible (Ping.h).
  class Ping;
  class AbsolutePing;
  class RelativePing;

  WexelFrame();
  WexelFrame(const WexelFrame&) = delete;
  WexelFrame& operator=(const WexelFrame&) = delete;
  // A frame must be detached from its parent before it is destroyed.
  virtual ~WexelFrame();

  virtual std::string GetType() const;
  virtual void Render() const = 0;
  virtual bool OnKeyEvent(const KeyEvent& event, bool gained_focus);
  virtual void Think(int dt);
  virtual void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2);
  virtual bool IsFocusMagnet(const KeyEvent& event);
  virtual void RecomputeSize(int rec_width, int rec_height);
  // (x1, y1)-(x2, y2) is the child's rectangle in this frame's coordinates.
  virtual void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center);
  // Called whenever IsInFocus() may have changed.
  virtual void OnFocusChange();
  virtual void OnWindowResize(int width, int height);
  virtual std::string DebugTreeString(bool recurse, bool with_parents,
                                      const std::string& prefix) const;
  virtual void SetWindow(WexelWindow* window);
  virtual void OnWindowAttach();
  virtual void OnWindowDetach();
  virtual void SetFocusFrame(FocusFrame* focus_frame);
  virtual void PropagateFocusChange();

  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetClipX1() const { return clip_x1_; }
  int GetClipY1() const { return clip_y1_; }
  int GetClipX2() const { return clip_x2_; }
  int GetClipY2() const { return clip_y2_; }
  WexelFrame* GetParent() const { return parent_; }
  WexelWindow* GetWindow() const { return window_; }
  FocusFrame* GetFocusFrame() const { return focus_frame_; }

  // Hidden frames keep their size and position; only rendering skips them.
  bool IsVisible() const { return is_visible_; }
  void Show() { is_visible_ = true; }
  void Hide() { is_visible_ = false; }

  // Dirties this frame and its ancestors up to the first one already dirty.
  void MarkSizeDirty();
  // Recomputes only when the request changed or the size was marked dirty.
  void UpdateSize(int rec_width, int rec_height);
  bool IsPointVisible(int x, int y) const;
  // IsPointVisible of the focus frame, or of this frame outside any.
  bool IsPointVisibleInFocusFrame(int x, int y) const;
  bool IsInFocus() const;
  // In focus, and covering exactly a focus frame that may hold the focus:
  // views draw their focus marker only then.
  bool HasPrimaryFocus() const;
  // For containers only: moves this frame (and its subtree) under parent.
  void SetParent(WexelFrame* parent);
  // Queues a ping; the ping's own frame decides where it goes.
  void AddPing(Ping* ping);
  // The largest size of the given width/height ratio inside the request.
  void FitToAspectRatio(int rec_width, int rec_height, float aspect_ratio);
  // A focus frame is its own focus frame; containers never pass key events
  // or magnet queries into one.
  bool IsOwnFocusFrame() const;

 protected:

  WexelFrame* parent_;
  WexelWindow* window_;
  int old_rec_width_, old_rec_height_;  // -1, -1 when the size is dirty
  int width_, height_;
  int x_, y_;
  int clip_x1_, clip_y1_, clip_x2_, clip_y2_;
  FocusFrame* focus_frame_;
  bool is_visible_;
};

// A frame with at most one child, which it owns.
class SingleParentFrame : public WexelFrame {
 public:
  explicit SingleParentFrame(WexelFrame* child = nullptr);
  ~SingleParentFrame() override;

  // Deletes the old child.
  void SetChild(WexelFrame* frame);
  WexelFrame* GetChild() const { return child_; }

  std::string GetType() const override;
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string DebugTreeString(bool recurse, bool with_parents,
                              const std::string& prefix) const override;
  void SetWindow(WexelWindow* window) override;
  void OnWindowAttach() override;
  void OnWindowDetach() override;
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void PropagateFocusChange() override;

 protected:
  WexelFrame* child_;
};

// Any number of children, owned, all stacked at the container's position.
class MultiParentFrame : public WexelFrame {
 public:
  MultiParentFrame() = default;
  ~MultiParentFrame() override;

  ListId AddChild(WexelFrame* frame);
  // The caller owns the returned frame.
  WexelFrame* RemoveChildNoDelete(ListId id);
  void RemoveChild(ListId id);
  // Ids start again at 1 afterwards.
  void ClearChildren();

  WexelFrame* GetChild(ListId id) const { return children_[id]; }
  int GetNumChildren() const { return children_.size(); }
  // In the order the children were added.
  List<WexelFrame*>::const_iterator ChildrenBegin() const { return children_.begin(); }
  List<WexelFrame*>::const_iterator ChildrenEnd() const { return children_.end(); }

  std::string GetType() const override;
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string DebugTreeString(bool recurse, bool with_parents,
                              const std::string& prefix) const override;
  void SetWindow(WexelWindow* window) override;
  void OnWindowAttach() override;
  void OnWindowDetach() override;
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void PropagateFocusChange() override;

 protected:
  List<WexelFrame*> children_;
};

// Places each child by an anchor point, given as fractions of the tableau's
// size, and the point of the child (fractions of its size) put on it. Draws
// children in ascending depth; equal depths in the order they got it.
class TableauFrame : public MultiParentFrame {
 public:
  struct ChildPosition {
    float horz_justify, vert_justify;  // 0 left/top, 0.5 centre, 1 right/bottom
    float rel_x, rel_y;
    int depth;
    int order_index;  // slot of the child's id in render_order_
  };

  TableauFrame() = default;
  ~TableauFrame() override = default;

  ListId AddChild(WexelFrame* frame, float rel_x, float rel_y, float horz_justify,
                  float vert_justify, int depth);
  void SetChildPosition(ListId id, float rel_x, float rel_y);
  void SetChildJustify(ListId id, float horz_justify, float vert_justify);
  void SetChildDepth(ListId id, int depth);
  const ChildPosition& GetChildPosition(ListId id) const { return child_pos_[id]; }
  WexelFrame* RemoveChildNoDelete(ListId id);
  void RemoveChild(ListId id);
  void ClearChildren();

  std::string GetType() const override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 protected:
  // Appends id to render_order_ and returns its slot.
  int AppendToRenderOrder(ListId id);
  void SortRenderOrder() const;
  void CompactRenderOrder() const;

  // Shares its ids with children_: every add and remove touches both.
  mutable List<ChildPosition> child_pos_;
  // 0 marks a blank slot; sorted lazily at the next Render.
  mutable std::vector<ListId> render_order_;
  mutable bool is_order_dirty_ = false;
};
