/*
 * Tests the ping queue. A frame's AddPing puts a request for one of its rectangles on the global
 * gPendingPings, and a window's DispatchPings later resolves the pings of frames in its own tree,
 * in queue order. Each ancestor's HandleChildPing gets the rectangle in its own coordinates until
 * the root ends it. Pings of destroyed or detached frames are deleted unresolved. CountedPing and
 * the fixture's destructor check that every ping is deleted once, and the local PingRecorder logs
 * each rectangle a parent receives.
 */
#include "Wexel/frames/Ping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameProbe.h"

namespace {

// Counts live pings, so a test sees every ping deleted exactly once.
class CountedPing : public WexelFrame::AbsolutePing {
 public:
  CountedPing(WexelFrame* frame, int x1, int y1, int x2, int y2)
      : AbsolutePing(frame, x1, y1, x2, y2, false) {
    ++live;
  }
  ~CountedPing() override { --live; }
  static int live;
};
int CountedPing::live = 0;

// A single-child frame that records the rectangles its child pings.
class PingRecorder : public SingleParentFrame {
 public:
  PingRecorder(std::string name, CallLog* log, WexelFrame* child = nullptr)
      : SingleParentFrame(child), name_(std::move(name)), log_(log) {}
  void HandleChildPing(WexelFrame* child, int x1, int y1, int x2, int y2, bool center) override {
    log_->push_back(Format("%s.ping %d %d %d %d%s", name_.c_str(), x1, y1, x2, y2,
                           center ? " centred" : ""));
    // Forwarding lets the request climb past this frame to the next ancestor.
    SingleParentFrame::HandleChildPing(child, x1, y1, x2, y2, center);
  }

 private:
  std::string name_;
  CallLog* log_;
};

// The ping lines of a log.
CallLog Pings(const CallLog& log) {
  CallLog out;
  for (const std::string& line : log) {
    if (line.find(".ping ") != std::string::npos) out.push_back(line);
  }
  return out;
}

// A window with a root tableau attached to it, as the window holds its own.
class PingTest : public testing::Test {
 protected:
  PingTest() {
    root_.SetWindow(&window_);
    CountedPing::live = 0;
  }
  ~PingTest() override {
    // Children are cleared first so their pings go with them before the queue and the live count
    // are checked.
    root_.ClearChildren();
    EXPECT_EQ(0, gPendingPings.size());
    EXPECT_EQ(0, CountedPing::live);
  }

  ListId Add(WexelFrame* frame) { return root_.AddChild(frame); }

  // Declared first, so it is destroyed after the frames that log into it.
  CallLog log_;
  WexelWindow window_;
  MultiParentFrame root_;
};

TEST_F(PingTest, RectangleArrivesInTheParentsCoordinatesAndClimbsToTheRoot) {
  auto* leaf = new ProbeFrame("leaf", &log_);
  auto* parent = new PingRecorder("parent", &log_, leaf);
  auto* outer = new PingRecorder("outer", &log_, parent);
  Add(outer);
  outer->SetPosition(2, 3, 0, 0, 99, 99);
  parent->SetPosition(10, 10, 0, 0, 99, 99);
  // Positions are absolute: the leaf is 20, 30 from its parent, which is 8, 7 from outer, giving
  // 20..29 then 28..37 across.
  leaf->SetPosition(30, 40, 0, 0, 99, 99);

  leaf->AddPing(new CountedPing(leaf, 0, 0, 9, 9));
  EXPECT_EQ(1, gPendingPings.size());
  EXPECT_TRUE(Pings(log_).empty());  // nothing happens before the window's dispatch

  window_.DispatchPings();
  // One dispatch carries the request all the way up, each step on current
  // positions; the root ends it.
  EXPECT_EQ((CallLog{"parent.ping 20 30 29 39", "outer.ping 28 37 37 46"}), Pings(log_));
}

TEST_F(PingTest, PingsResolveInQueueOrderWithinOneDispatch) {
  std::vector<ProbeFrame*> frames;
  for (const char* name : {"a", "b", "c"}) {
    frames.push_back(new ProbeFrame(name, &log_));
    Add(new PingRecorder(name, &log_, frames.back()));
  }
  for (int i = 0; i < 3; ++i) frames[i]->AddPing(new CountedPing(frames[i], i, i, i, i));
  window_.DispatchPings();
  EXPECT_EQ((CallLog{"a.ping 0 0 0 0", "b.ping 1 1 1 1", "c.ping 2 2 2 2"}), Pings(log_));
}

TEST_F(PingTest, PingOfADestroyedFrameGoesWithIt) {
  auto* leaf = new ProbeFrame("leaf", &log_);
  auto* recorder = new PingRecorder("parent", &log_, leaf);
  Add(recorder);
  leaf->AddPing(new CountedPing(leaf, 0, 0, 1, 1));
  leaf->AddPing(new CountedPing(leaf, 0, 0, 2, 2));
  recorder->AddPing(new CountedPing(recorder, 0, 0, 3, 3));

  // Replacing the child deletes both of the leaf's pings, leaving only the recorder's own queued.
  recorder->SetChild(nullptr);
  EXPECT_EQ(1, gPendingPings.size());
  EXPECT_EQ(1, CountedPing::live);
  window_.DispatchPings();
  EXPECT_EQ(0, CountedPing::live);
  // The recorder's ping reached only the root, which logs nothing.
  EXPECT_TRUE(Pings(log_).empty());
}

TEST_F(PingTest, DispatchDropsPingsOfDetachedFramesAndKeepsOtherWindows) {
  WexelWindow other;
  MultiParentFrame other_root;
  other_root.SetWindow(&other);
  auto* elsewhere = new ProbeFrame("elsewhere", &log_);
  auto* elsewhere_parent = new PingRecorder("other", &log_, elsewhere);
  other_root.AddChild(elsewhere_parent);

  auto* leaf = new ProbeFrame("leaf", &log_);
  ListId id = Add(new PingRecorder("parent", &log_, leaf));
  elsewhere->AddPing(new CountedPing(elsewhere, 5, 5, 6, 6));
  leaf->AddPing(new CountedPing(leaf, 0, 0, 1, 1));
  // Removed without deletion, the leaf keeps its ping queued but is outside window_'s tree, so
  // dispatch deletes it.
  WexelFrame* detached = root_.RemoveChildNoDelete(id);

  window_.DispatchPings();
  EXPECT_TRUE(Pings(log_).empty());  // the detached frame's ping was deleted unresolved
  EXPECT_EQ(1, gPendingPings.size());
  EXPECT_EQ(1, CountedPing::live);

  // The other window's ping waits in the shared queue until that window's own dispatch.
  other.DispatchPings();
  EXPECT_EQ((CallLog{"other.ping 5 5 6 6"}), Pings(log_));
  EXPECT_EQ(0, gPendingPings.size());
  delete detached;
}

TEST_F(PingTest, PingOutsideAnyDispatchWaitsInTheQueue) {
  auto* leaf = new ProbeFrame("leaf", &log_);
  Add(new PingRecorder("parent", &log_, leaf));
  root_.UpdateSize(50, 40);
  // A ping of a root frame ends without effect.
  root_.AddPing(new CountedPing(&root_, 0, 0, 1, 1));
  // The leaf took the root's 50 x 40, so fractions 0..1 become 0..49 and 0..39.
  leaf->AddPing(new WexelFrame::RelativePing(leaf, 0, 0, 1, 1, true));
  EXPECT_EQ(2, gPendingPings.size());
  window_.DispatchPings();
  EXPECT_EQ((CallLog{"parent.ping 0 0 49 39 centred"}), Pings(log_));
}

TEST(RelativePing, CoordinatesAreFractionsOfTheCurrentSize) {
  struct Case {
    int width, height;
    float x1, y1, x2, y2;
    int ex1, ey1, ex2, ey2;
  };
  // The start is the fraction times the size and the end one less: 0.75 x 10 - 1 = 6.5 gives 6,
  // and 0.5 x 20 - 1 = 9.
  const Case cases[] = {
      {1, 1, 0, 0, 1, 1, 0, 0, 0, 0},
      {10, 20, 0, 0, 1, 1, 0, 0, 9, 19},
      {10, 20, 0.5f, 0.25f, 0.75f, 0.5f, 5, 5, 6, 9},
  };
  CallLog log;
  ProbeFrame frame("f", &log);
  for (const Case& c : cases) {
    // The same frame is reused, so its size is marked dirty before each case's new request.
    frame.MarkSizeDirty();
    frame.UpdateSize(c.width, c.height);
    WexelFrame::RelativePing ping(&frame, c.x1, c.y1, c.x2, c.y2, false);
    int x1, y1, x2, y2;
    ping.GetCoords(&x1, &y1, &x2, &y2);
    EXPECT_EQ((std::vector<int>{c.ex1, c.ey1, c.ex2, c.ey2}), (std::vector<int>{x1, y1, x2, y2}))
        << c.width << "x" << c.height;
  }
}

}  // namespace
