/*
 * Exercises the frame tree: sizing, where a frame caches the request it was given and a dirty mark
 * walks up its ancestors; point visibility and aspect-ratio fitting; joining and leaving a tree,
 * where the window is set before attach and cleared after detach; and containers forwarding
 * rendering, keys, thinking and positions to their children. TableauFrame cases cover anchored
 * placement, depth-ordered rendering and id reuse. Probe frames append lines of the form "name.op"
 * to a shared CallLog, so call order across several frames shows in one list, and Only picks out
 * the names for one argument-free op.
 */
#include "Wexel/frames/WexelFrameBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameProbe.h"

namespace {

// Exposes the dirty mark and the render-order slots that the containers keep
// to themselves.
class DirtyProbe : public ProbeFrame {
 public:
  using ProbeFrame::ProbeFrame;
  // The dirty mark is both cached request dimensions at -1, which MarkSizeDirty leaves behind and
  // which makes the next UpdateSize recompute even an unchanged request.
  bool IsDirty() const { return old_rec_width_ == -1 && old_rec_height_ == -1; }
};

// Reports how many slots render_order_ holds, so a test can check that depth changes made between
// renders do not let that list grow without bound.
class InspectableTableau : public TableauFrame {
 public:
  size_t RenderOrderSlots() const { return render_order_.size(); }
};

// A single-child frame that notes when it is asked to resize itself.
class RecordingSingle : public SingleParentFrame {
 public:
  // The child, if any, goes to SingleParentFrame, which deletes it when it is replaced or when the
  // container itself is destroyed; log_ is borrowed and must outlive the frame.
  RecordingSingle(std::string name, CallLog* log, WexelFrame* child = nullptr)
      : SingleParentFrame(child), name_(std::move(name)), log_(log) {}
  // Logging before forwarding puts a parent's size line ahead of its child's, so a three-level
  // tree logs outermost first: "grand.size 50 60", then "parent.size 50 60", then "leaf.size 50
  // 60".
  void RecomputeSize(int w, int h) override {
    log_->push_back(name_ + Format(".size %d %d", w, h));
    SingleParentFrame::RecomputeSize(w, h);
  }
  // Checking the width is enough here because both ways of dirtying a frame used in these tests
  // set width and height to -1 together.
  bool IsDirty() const { return old_rec_width_ == -1; }
  // Dirties this frame alone, as a frame whose ancestors were dirtied
  // before it was sized would be.
  void MarkDirtyAlone() { old_rec_width_ = old_rec_height_ = -1; }

 private:
  std::string name_;
  CallLog* log_;
};

// Keeps each line ending in op and strips op with the one separator before it, leaving the frame
// name: with op "deleted", "a.deleted" (9 chars) gives substr(0, 9 - 7 - 1) = "a". Lines with
// arguments after the op, such as "f.size 1 1", never end in it and are skipped.
std::vector<std::string> Only(const CallLog& log, const std::string& op) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.size() > op.size() && line.compare(line.size() - op.size(), op.size(), op) == 0) {
      out.push_back(line.substr(0, line.size() - op.size() - 1));
    }
  }
  return out;
}

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Sizing

TEST(WexelFrameSize, RequestIsRaisedToOneButCachedAsGiven) {
  CallLog log;
  DirtyProbe frame("f", &log);
  EXPECT_TRUE(frame.IsDirty());
  // The request (0, -5) is raised to 1 x 1 for the size, but the cache keeps (0, -5) as given,
  // which is why the identical call below logs nothing.
  frame.UpdateSize(0, -5);
  EXPECT_EQ((CallLog{"f.size 1 1"}), log);
  EXPECT_EQ(1, frame.GetWidth());
  EXPECT_EQ(1, frame.GetHeight());
  frame.UpdateSize(0, -5);  // same request: nothing to do
  EXPECT_EQ(1u, log.size());
  // (0, -4) also ends up 1 x 1, yet it differs from the cached (0, -5), so it logs a second
  // sizing; the dirty mark then forces a third on an unchanged request.
  frame.UpdateSize(0, -4);
  frame.MarkSizeDirty();
  frame.UpdateSize(0, -4);
  EXPECT_EQ((CallLog{"f.size 1 1", "f.size 1 1", "f.size 1 1"}), log);
}

TEST(WexelFrameSize, MarkingStopsAtTheFirstDirtyAncestor) {
  CallLog log;
  auto* leaf = new DirtyProbe("leaf", &log);
  auto* parent = new RecordingSingle("parent", &log, leaf);
  RecordingSingle grand("grand", &log, parent);
  grand.UpdateSize(50, 60);
  EXPECT_EQ((CallLog{"grand.size 50 60", "parent.size 50 60", "leaf.size 50 60"}), log);
  EXPECT_FALSE(leaf->IsDirty());
  EXPECT_FALSE(parent->IsDirty());

  // Dirtying parent alone leaves grand untouched, so leaf's walk up meets a dirty ancestor at once
  // and stops before grand.
  parent->MarkDirtyAlone();
  leaf->MarkSizeDirty();
  EXPECT_TRUE(leaf->IsDirty());
  EXPECT_FALSE(grand.IsDirty());  // the walk stopped at the dirty parent

  leaf->MarkSizeDirty();  // already dirty: still only itself
  // parent is already dirty, yet its own call still dirties grand: the stopping test looks at each
  // ancestor, not at the frame the walk starts from.
  parent->MarkSizeDirty();
  EXPECT_TRUE(grand.IsDirty());
}

TEST(WexelFrameSize, ContainerSizesFollowTheirChildren) {
  CallLog log;
  SingleParentFrame single(new ProbeFrame("a", &log));
  single.UpdateSize(30, 40);
  EXPECT_EQ(30, single.GetWidth());
  EXPECT_EQ(40, single.GetHeight());

  // Without its child it takes the request at the next sizing pass.
  single.SetChild(nullptr);
  EXPECT_EQ((Names{"a"}), Only(log, "deleted"));
  single.UpdateSize(30, 40);
  EXPECT_EQ(30, single.GetWidth());

  MultiParentFrame multi;
  EXPECT_EQ(0, multi.GetNumChildren());
  // With no children the container stays 0 x 0 whatever it is asked for, since its size comes from
  // its children.
  multi.UpdateSize(8, 9);
  EXPECT_EQ(0, multi.GetWidth());
  EXPECT_EQ(0, multi.GetHeight());
}

TEST(WexelFrameSize, SettingTheSameChildAgainKeepsIt) {
  CallLog log;
  auto* child = new ProbeFrame("a", &log);
  SingleParentFrame single(child);
  // Handing back the current child must not delete it first, or single would end up holding a
  // freed frame as its child.
  single.SetChild(child);
  EXPECT_TRUE(Only(log, "deleted").empty());
  EXPECT_EQ(child, single.GetChild());
  EXPECT_EQ(&single, child->GetParent());
}

TEST(WexelFrameGeometry, PointVisibility) {
  struct Case {
    int clip_x1, clip_y1, clip_x2, clip_y2, px, py;
    bool visible;
  };
  // A clip this wide cuts nothing, so those cases test the frame's own bounds.
  const int kFar = 1000000000;
  const Case cases[] = {
      {-kFar, -kFar, kFar, kFar, 5, 5, true},    {-kFar, -kFar, kFar, kFar, 14, 14, true},
      {-kFar, -kFar, kFar, kFar, 15, 5, false},  {-kFar, -kFar, kFar, kFar, 4, 10, false},
      {0, 0, 9, 9, 10, 10, false},               {0, 0, 9, 9, 9, 9, true},
  };
  CallLog log;
  ProbeFrame frame("f", &log);
  frame.UpdateSize(10, 10);
  // The frame sits at (5, 5) and is 10 x 10, covering 5 to 14 inclusive, so 14 is visible and 15
  // and 4 are not; with clip (0, 0)-(9, 9), 9 is visible and 10 is not, so a point must lie inside
  // both rectangles, each counted inclusively.
  for (const Case& c : cases) {
    frame.SetPosition(5, 5, c.clip_x1, c.clip_y1, c.clip_x2, c.clip_y2);
    EXPECT_EQ(c.visible, frame.IsPointVisible(c.px, c.py)) << c.px << "," << c.py;
  }
}

TEST(WexelFrameGeometry, FitToAspectRatio) {
  struct Case {
    int rec_width, rec_height;
    float ratio;
    int width, height;
  };
  // The ratio is width over height and the result is the largest such box inside the request: 200
  // x 50 at 2 is limited by height to 100 x 50, 200 x 150 by width to 200 x 100. Ratio 0 keeps the
  // height with width 0; 1e30 keeps the width with a height that rounds to 0.
  const Case cases[] = {
      {200, 50, 2.0f, 100, 50},
      {200, 150, 2.0f, 200, 100},
      {200, 100, 2.0f, 200, 100},
      // A ratio of 0 is a zero-width picture: no conversion of infinity.
      {200, 50, 0.0f, 0, 50},
      {0, 50, 0.0f, 0, 50},
      {200, 50, 1e30f, 200, 0},
  };
  CallLog log;
  ProbeFrame frame("f", &log);
  for (const Case& c : cases) {
    frame.FitToAspectRatio(c.rec_width, c.rec_height, c.ratio);
    EXPECT_EQ(c.width, frame.GetWidth()) << c.rec_width << "x" << c.rec_height << " " << c.ratio;
    EXPECT_EQ(c.height, frame.GetHeight()) << c.rec_width << "x" << c.rec_height << " " << c.ratio;
  }
}

// ---------------------------------------------------------------------------
// Joining and leaving the tree

TEST(WexelFrameTree, LeavingDetachesBeforeTheWindowGoesAndJoiningSetsItOnce) {
  CallLog log;
  WexelWindow first, second;
  MultiParentFrame root_a, root_b;
  root_a.SetWindow(&first);
  root_b.SetWindow(&second);
  // probe belongs to whichever container holds it; RemoveChildNoDelete hands it back to the
  // caller, and root_b owns it at the end.
  auto* probe = new ProbeFrame("p", &log);

  ListId id = root_a.AddChild(probe);
  // The window is set before attach is called and, on leaving, cleared only after detach, so the
  // frame has its window during both calls.
  EXPECT_EQ((CallLog{"p.set window", "p.attach"}), log);
  EXPECT_EQ(&first, probe->GetWindow());
  EXPECT_EQ(&root_a, probe->GetParent());

  log.clear();
  root_a.RemoveChildNoDelete(id);
  EXPECT_EQ((CallLog{"p.detach", "p.clear window"}), log);
  EXPECT_EQ(nullptr, probe->GetParent());
  EXPECT_EQ(0, root_a.GetNumChildren());

  log.clear();
  root_b.AddChild(probe);
  EXPECT_EQ((CallLog{"p.set window", "p.attach"}), log);
  EXPECT_EQ(&second, probe->GetWindow());

  // Moving between two containers of one window keeps the window set.
  log.clear();
  auto* inner = new MultiParentFrame;
  root_b.AddChild(inner);
  // RemoveChildNoDelete returns the frame it took out, and root_b's first id is probe's because
  // probe was added before inner; even within one window the move logs a full clear and set.
  inner->AddChild(root_b.RemoveChildNoDelete(root_b.ChildrenBegin().id()));
  EXPECT_EQ((CallLog{"p.detach", "p.clear window", "p.set window", "p.attach"}), log);
}

TEST(WexelFrameTree, WindowReachesTheWholeSubtree) {
  WexelWindow window;
  CallLog log;
  auto* deep = new ProbeFrame("deep", &log);
  auto* inner = new MultiParentFrame;
  inner->AddChild(new SingleParentFrame(deep));
  EXPECT_EQ(nullptr, deep->GetWindow());
  TableauFrame root;
  root.SetWindow(&window);
  // TableauFrame::AddChild takes the anchor (rel_x, rel_y), the horizontal and vertical justify,
  // then the depth. The subtree was built with no window, and adding it here carries the window
  // two levels down to deep, which logs attach once.
  root.AddChild(inner, 0, 0, 0, 0, 0);
  EXPECT_EQ(&window, deep->GetWindow());
  EXPECT_EQ((Names{"deep"}), Only(log, "attach"));
}

TEST(WexelFrameTree, DeletingContainersDeletesEveryChild) {
  CallLog log;
  {
    TableauFrame root;
    auto* multi = new MultiParentFrame;
    multi->AddChild(new ProbeFrame("a", &log));
    multi->AddChild(new SingleParentFrame(new ProbeFrame("b", &log)));
    root.AddChild(multi, 0, 0, 0, 0, 0);
    root.AddChild(new ProbeFrame("c", &log), 0, 0, 0, 0, 0);
  }
  // Destroying a container deletes its children recursively; the deletion order is not checked,
  // hence the sort.
  std::vector<std::string> deleted = Only(log, "deleted");
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ((Names{"a", "b", "c"}), deleted);
}

// Writes the fatal message to stderr, where EXPECT_EXIT matches it against the expected pattern.
void FailToStderr(const std::string& message) { fprintf(stderr, "%s", message.c_str()); }

TEST(WexelFrameDeathTest, DestroyingAnAttachedFrameIsFatal) {
  // Deleting a frame that still has a parent must end the process with code 255 rather than leave
  // the parent holding a freed pointer; the handler and frames are set up inside the child process
  // that EXPECT_EXIT runs.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(FailToStderr, false);
        CallLog log;
        MultiParentFrame parent;
        auto* child = new ProbeFrame("c", &log);
        parent.AddChild(child);
        delete child;
      },
      testing::ExitedWithCode(255),
      "Assertion failed on line #34 of file Wexel/WexelFrameBase:\n\nGetParent\\(\\) == 0\\.");
}

// ---------------------------------------------------------------------------
// Containers forwarding to their children

TEST(MultiParentFrame, RendersOnlyVisibleChildrenOverlappingTheClip) {
  struct Case {
    const char* name;
    int x, width;
    bool hidden;
  };
  // The clip spans x 0 to 99: at x 100 the child starts past the right edge; at x -10 with width
  // 10 it covers -10 to -1, one short of the left edge; width 11 reaches column 0 and is drawn;
  // the hidden one lies inside but is skipped.
  const Case cases[] = {
      {"inside", 0, 10, false},   {"right_of_clip", 100, 10, false},
      {"left_of_clip", -10, 10, false}, {"one_pixel_in", -10, 11, false},
      {"hidden", 0, 10, true},
  };
  CallLog log;
  MultiParentFrame multi;
  std::vector<WexelFrame*> children;
  for (const Case& c : cases) {
    auto* child = new ProbeFrame(c.name, &log);
    multi.AddChild(child);
    child->UpdateSize(c.width, 10);
    child->SetPosition(c.x, 0, 0, 0, 99, 99);
    if (c.hidden) child->Hide();
  }
  // The qualified call sets only the container's own position, skipping MultiParentFrame's
  // override, which would move every child to the container's origin and undo the placements
  // above.
  multi.WexelFrame::SetPosition(0, 0, 0, 0, 99, 99);
  multi.Render();
  EXPECT_EQ((Names{"inside", "one_pixel_in"}), Only(log, "render"));
}

TEST(MultiParentFrame, EveryChildSeesAKeyEvenAfterOneHandledIt) {
  CallLog log;
  MultiParentFrame multi;
  auto* first = new ProbeFrame("a", &log);
  first->handles_keys = true;
  multi.AddChild(first);
  multi.AddChild(new ProbeFrame("b", &log));
  // The first child handles the key, yet the second is still offered it; the result is true if any
  // child handled it.
  EXPECT_TRUE(multi.OnKeyEvent(AnyKeyEvent(), false));
  EXPECT_EQ((Names{"a", "b"}), Only(log, "key"));

  first->handles_keys = false;
  EXPECT_FALSE(multi.OnKeyEvent(AnyKeyEvent(), false));
  EXPECT_FALSE(multi.IsFocusMagnet(AnyKeyEvent()));
}

TEST(MultiParentFrame, ChildrenAreStackedAtTheContainer) {
  CallLog log;
  MultiParentFrame multi;
  auto* a = new ProbeFrame("a", &log);
  auto* b = new ProbeFrame("b", &log);
  multi.AddChild(a);
  multi.AddChild(b);
  multi.UpdateSize(40, 30);
  EXPECT_EQ(40, multi.GetWidth());
  // The arguments are the position and then the clip rectangle's two corners; every child receives
  // all six unchanged.
  multi.SetPosition(7, 8, 1, 2, 3, 4);
  for (WexelFrame* f : {static_cast<WexelFrame*>(a), static_cast<WexelFrame*>(b)}) {
    EXPECT_EQ(7, f->GetX());
    EXPECT_EQ(8, f->GetY());
    EXPECT_EQ(1, f->GetClipX1());
    EXPECT_EQ(4, f->GetClipY2());
  }
}

// A child that takes itself out of its container while the container walks
// its children.
class SelfRemovingFrame : public ProbeFrame {
 public:
  SelfRemovingFrame(CallLog* log, MultiParentFrame* container)
      : ProbeFrame("self", log), container_(container) {}
  // Finds its own id by walking the container and removes itself without being deleted, while the
  // container is still walking its children in Think.
  void Think(int) override {
    Note("think");
    ListId mine = 0;
    for (auto it = container_->ChildrenBegin(); it != container_->ChildrenEnd(); ++it) {
      if (*it == this) mine = it.id();
    }
    container_->RemoveChildNoDelete(mine);
  }

 private:
  MultiParentFrame* container_;
};

TEST(MultiParentFrame, WalkSurvivesAChildRemovingItself) {
  CallLog log;
  MultiParentFrame multi;
  multi.AddChild(new ProbeFrame("a", &log));
  auto* self = new SelfRemovingFrame(&log, &multi);
  multi.AddChild(self);
  multi.AddChild(new ProbeFrame("c", &log));
  multi.Think(16);
  EXPECT_EQ((Names{"a", "self", "c"}), Only(log, "think"));
  EXPECT_EQ(2, multi.GetNumChildren());
  // The container no longer owns self, and the removal cleared its parent, so deleting it does not
  // trip the attached-frame check.
  delete self;
}

// ---------------------------------------------------------------------------
// TableauFrame

TEST(TableauFrame, ChildIsOfferedTheRoomBetweenAnchorAndEdges) {
  struct Case {
    float rel_x, horz_justify;
    int offered_width;
    int x;  // after placing the child at its offered size
  };
  // The child reaches justify times its width left of the anchor and the rest to the right, and
  // both parts must fit in the 1000-wide tableau, so the width offered is the smaller of rel_x *
  // 1000 / j and (1 - rel_x) * 1000 / (1 - j), with a side of zero share setting no limit. For
  // (0.25, 0.5): min(500, 1500) = 500 and x = 250 - 250 = 0; for (0.75, 0): 250 and x = 750; for
  // (0, 0.5) the bound 0 is raised to 1.
  const Case cases[] = {
      {0.5f, 0.5f, 1000, 0},  {0.25f, 0.5f, 500, 0},  {1.0f, 1.0f, 1000, 0},
      {0.0f, 0.5f, 1, 0},     {0.0f, 0.0f, 1000, 0},  {0.75f, 0.0f, 250, 750},
      {0.5f, 1.0f, 500, 0},
  };
  for (const Case& c : cases) {
    CallLog log;
    TableauFrame tableau;
    auto* child = new ProbeFrame("c", &log);
    tableau.AddChild(child, c.rel_x, 0.0f, c.horz_justify, 0.0f, 0);
    tableau.UpdateSize(1000, 600);
    tableau.SetPosition(0, 0, 0, 0, 999, 599);
    EXPECT_EQ(Format("c.size %d 600", c.offered_width), log.at(0)) << c.rel_x << " " << c.horz_justify;
    EXPECT_EQ(c.x, child->GetX()) << c.rel_x << " " << c.horz_justify;
    EXPECT_EQ(1000, tableau.GetWidth());
  }
}

TEST(TableauFrame, PlacesTheJustifiedPointOnTheAnchor) {
  // A fixed-size child centred at (0.5, 0.25) of a 101 x 80 tableau at (3, 4).
  class Fixed : public ProbeFrame {
   public:
    using ProbeFrame::ProbeFrame;
    // Ignores what it is offered and takes 20 x 10, so the placement below depends only on anchor
    // and justify.
    void RecomputeSize(int, int) override { WexelFrame::RecomputeSize(20, 10); }
  };
  CallLog log;
  TableauFrame tableau;
  auto* child = new Fixed("c", &log);
  ListId id = tableau.AddChild(child, 0.5f, 0.25f, 0.5f, 0.5f, 0);
  tableau.UpdateSize(101, 80);
  tableau.SetPosition(3, 4, 3, 4, 103, 83);
  EXPECT_EQ(3 + 40, child->GetX());  // (int)(50.5 - 10)
  EXPECT_EQ(4 + 15, child->GetY());  // (int)(20 - 5)
  EXPECT_EQ(3, child->GetClipX1());
  EXPECT_EQ(83, child->GetClipY2());

  // Moving the anchor dirties the child and the tableau.
  tableau.SetChildPosition(id, 1.0f, 1.0f);
  tableau.SetChildJustify(id, 1.0f, 1.0f);
  // Placed again at (0, 0), the anchor (1, 1) of a 101 x 80 tableau is (101, 80), and full justify
  // moves the child back by its whole size to (101 - 20, 80 - 10) = (81, 70).
  tableau.UpdateSize(101, 80);
  tableau.SetPosition(0, 0, 0, 0, 100, 79);
  EXPECT_EQ(81, child->GetX());
  EXPECT_EQ(70, child->GetY());
  EXPECT_EQ(1.0f, tableau.GetChildPosition(id).rel_x);
}

// Clears the log first so only this render's lines are returned, in the order the children were
// drawn.
Names RenderOrder(const TableauFrame& tableau, CallLog* log) {
  log->clear();
  tableau.Render();
  return Only(*log, "render");
}

TEST(TableauFrame, RendersByDepthThenByWhenTheDepthWasSet) {
  CallLog log;
  TableauFrame tableau;
  ListId first = tableau.AddChild(new ProbeFrame("first", &log), 0, 0, 0, 0, 5);
  tableau.AddChild(new ProbeFrame("second", &log), 0, 0, 0, 0, 0);
  ListId third = tableau.AddChild(new ProbeFrame("third", &log), 0, 0, 0, 0, 5);
  // first and third share depth 5, so they keep the order their depths were set in, behind second
  // at depth 0.
  EXPECT_EQ((Names{"second", "first", "third"}), RenderOrder(tableau, &log));

  // Setting the same depth again restamps first and moves it after third: ties are broken by when
  // the depth was last set, not by its value.
  tableau.SetChildDepth(first, 5);
  EXPECT_EQ((Names{"second", "third", "first"}), RenderOrder(tableau, &log));
  EXPECT_EQ(5, tableau.GetChildPosition(first).depth);

  tableau.GetChild(third)->Hide();  // no clip test, but hidden ones are skipped
  tableau.SetChildDepth(first, -1);
  EXPECT_EQ((Names{"first", "second"}), RenderOrder(tableau, &log));
}

TEST(TableauFrame, RemovedIdIsReusedInBothLists) {
  CallLog log;
  TableauFrame tableau;
  tableau.AddChild(new ProbeFrame("a", &log), 0, 0, 0, 0, 1);
  ListId b = tableau.AddChild(new ProbeFrame("b", &log), 0, 0, 0, 0, 2);
  tableau.AddChild(new ProbeFrame("c", &log), 0, 0, 0, 0, 3);
  tableau.RemoveChild(b);
  EXPECT_EQ((Names{"b"}), Only(log, "deleted"));
  ListId d = tableau.AddChild(new ProbeFrame("d", &log), 0.5f, 0, 0, 0, 0);
  // The freed id goes to the next child, and its anchor is stored under that id in the position
  // list too; at depth 0, d renders ahead of a at 1 and c at 3.
  EXPECT_EQ(b, d);
  EXPECT_EQ(0.5f, tableau.GetChildPosition(d).rel_x);
  EXPECT_EQ((Names{"d", "a", "c"}), RenderOrder(tableau, &log));

  tableau.ClearChildren();
  EXPECT_EQ(0, tableau.GetNumChildren());
  tableau.AddChild(new ProbeFrame("e", &log), 0, 0, 0, 0, 0);
  EXPECT_EQ((Names{"e"}), RenderOrder(tableau, &log));

  // A plain container starts its ids again.
  MultiParentFrame multi;
  multi.AddChild(new ProbeFrame("x", &log));
  multi.AddChild(new ProbeFrame("y", &log));
  multi.ClearChildren();
  EXPECT_EQ(1, multi.AddChild(new ProbeFrame("z", &log)));
}

TEST(TableauFrame, RenderOrderStaysBoundedAndCorrectWithoutRenders) {
  // Reference model: by depth, then by the time the depth was last set.
  struct Entry {
    std::string name;
    int depth;
    int stamp;
  };
  CallLog log;
  InspectableTableau tableau;
  std::vector<std::pair<ListId, Entry>> model;
  int clock = 0;
  auto add = [&](const std::string& name, int depth) {
    ListId id = tableau.AddChild(new ProbeFrame(name, &log), 0, 0, 0, 0, depth);
    model.push_back({id, {name, depth, clock++}});
  };
  auto expected = [&] {
    std::vector<Entry> entries;
    for (auto& m : model) entries.push_back(m.second);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.depth != b.depth ? a.depth < b.depth : a.stamp < b.stamp;
    });
    Names names;
    for (auto& e : entries) names.push_back(e.name);
    return names;
  };
  for (int i = 0; i < 5; ++i) add("f" + std::to_string(i), i % 3);

  // Each step restamps one child, picked as (step * 7) % 5 because the model keeps five entries,
  // at depth (step * 13) % 4; at steps 25, 75 and so on the oldest child is swapped for a new one,
  // all with no render in between.
  for (int step = 0; step < 400; ++step) {
    auto& m = model[(step * 7) % model.size()];
    m.second.depth = (step * 13) % 4;
    m.second.stamp = clock++;
    tableau.SetChildDepth(m.first, m.second.depth);
    if (step % 50 == 25) {
      // Remove one and add another, still without rendering.
      tableau.RemoveChild(model.front().first);
      model.erase(model.begin());
      add("g" + std::to_string(step), step % 4);
    }
    // The slot count must stay within twice the child count plus two, however many depth changes
    // pile up between renders.
    EXPECT_LE(tableau.RenderOrderSlots(), 2u * model.size() + 2);
  }
  log.clear();
  EXPECT_EQ(expected(), RenderOrder(tableau, &log));
  // After a render the order list holds exactly one slot per child.
  EXPECT_EQ(model.size(), tableau.RenderOrderSlots());
}

TEST(TableauFrame, DebugTreeShowsTheShapeOfTheTree) {
  TableauFrame root;
  // The inner SingleParentFrame has no child, so it takes the full 1024 x 768 request that the
  // outer one passes on.
  auto* single = new SingleParentFrame(new SingleParentFrame);
  root.AddChild(single, 0, 0, 0, 0, 0);
  auto* last = new MultiParentFrame;
  root.AddChild(last, 0.5f, 0.5f, 0, 0, 0);
  root.UpdateSize(1024, 768);
  root.SetPosition(0, 0, 0, 0, 1023, 767);
  // The empty MultiParentFrame anchored at (0.5, 0.5) starts at (512, 384), and being 0 x 0 its
  // far corner is one less, (511, 383); each nesting level adds one leading mark, "+" at the first
  // level and "|+" below it.
  EXPECT_EQ(
      "TableauFrame: (0, 0) - (1023, 767)\n"
      "+SingleParentFrame: (0, 0) - (1023, 767)\n"
      "|+SingleParentFrame: (0, 0) - (1023, 767)\n"
      "+MultiParentFrame: (512, 384) - (511, 383)\n",
      root.DebugTreeString(true, true, ""));

  // With parents: each ancestor as a plain line, outermost first.
  EXPECT_EQ(
      "TableauFrame: (0, 0) - (1023, 767)\n"
      "SingleParentFrame: (0, 0) - (1023, 767)\n"
      "SingleParentFrame: (0, 0) - (1023, 767)\n",
      single->GetChild()->DebugTreeString(false, true, ""));
}

}  // namespace
