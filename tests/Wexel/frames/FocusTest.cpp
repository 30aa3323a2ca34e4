#include "Wexel/frames/FocusFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/input/Input.h"
#include "Wexel/platform/Os.h"

namespace {

using Log = std::vector<std::string>;

// A leaf of fixed size that logs key events and focus changes under a name.
class Leaf : public WexelFrame {
 public:
  Leaf(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void Render() const override {}
  bool OnKeyEvent(const KeyEvent&, bool gained_focus) override {
    log_->push_back(name_ + (gained_focus ? ".key gained" : ".key"));
    return handles_keys;
  }
  bool IsFocusMagnet(const KeyEvent&) override { return is_magnet; }
  void OnFocusChange() override { log_->push_back(name_ + (IsInFocus() ? ".in" : ".out")); }
  void RecomputeSize(int rec_width, int rec_height) override {
    width_ = rec_width;
    height_ = rec_height;
  }

  bool handles_keys = false;
  bool is_magnet = false;

 private:
  std::string name_;
  Log* log_;
};

// Gives a frame (and what it holds) a rectangle.
void Place(WexelFrame* frame, int x, int y, int width, int height) {
  frame->UpdateSize(width, height);
  frame->SetPosition(x, y, -1000000000, -1000000000, 1000000000, 1000000000);
}

KeyEvent Press(std::vector<InputKey> keys, KeyEvent::Type type = KeyEvent::Press) {
  return KeyEvent{std::move(keys), type, 0};
}

int PingsOf(const WexelFrame* frame) {
  int count = 0;
  for (WexelFrame::Ping* ping : gPendingPings) count += ping->frame == frame;
  return count;
}

class FocusTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal error must never wait on a message box in a test run.
    SetFatalErrorHandler([](const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); },
                         false);
    InitSystem();
    window()->CreateHeadlessForTesting(400, 300);
    window()->GetOsData()->find_joysticks = [] { return JoystickList(); };
  }
  void TearDown() override { ShutDownSystem(); }

  WexelWindow* w() { return window(); }

  // A focus frame around a logging leaf, added to the window.
  FocusFrame* AddFocus(const std::string& name) {
    auto* frame = new FocusFrame(new Leaf(name, &log_));
    w()->AddFrame(frame, 0, 0, 0, 0, 0);
    return frame;
  }
  // outer( mixed( leaf "outer", inner( leaf "inner" ) ) ), added to the window.
  FocusFrame* AddNested(FocusFrame** inner) {
    auto* mixed = new MultiParentFrame;
    auto* outer = new FocusFrame(mixed);
    mixed->AddChild(new Leaf("outer", &log_));
    *inner = new FocusFrame(new Leaf("inner", &log_));
    mixed->AddChild(*inner);
    w()->AddFrame(outer, 0, 0, 0, 0, 0);
    return outer;
  }
  Leaf* LeafOf(FocusFrame* frame) { return static_cast<Leaf*>(frame->GetChild()); }

  void MoveMouse(int x, int y) {
    w()->GetOsData()->cursor_x = x;
    w()->GetOsData()->cursor_y = y;
    input()->Think(false, 0);
  }

  Log log_;
};

TEST_F(FocusTest, RingOrderAndHandOverOnDetach) {
  FocusFrame* f1 = AddFocus("f1");
  FocusFrame* f2 = AddFocus("f2");
  FocusFrame* f3 = AddFocus("f3");
  // The first frame of an empty layer takes its focus; later ones queue up
  // behind it in the ring.
  EXPECT_EQ(w()->GetFocusFrame(), f1);
  EXPECT_EQ(f1->next(), f2);
  EXPECT_EQ(f2->next(), f3);
  EXPECT_EQ(f3->next(), f1);
  EXPECT_TRUE(f1->is_in_focus());
  EXPECT_TRUE(LeafOf(f1)->IsInFocus());
  EXPECT_FALSE(f2->is_in_focus());

  w()->SetFocusSuccessor(f1, f3);  // f1 f3 f2
  EXPECT_EQ(NextPrimaryFocus(f1), f3);
  w()->SetFocusPredecessor(f1, f3);  // f1 f2 f3
  EXPECT_EQ(NextPrimaryFocus(f1), f2);
  EXPECT_EQ(w()->GetFocusFrame(), f1);

  // Detaching the focus hands it backward along the ring, without a ping.
  log_.clear();
  delete w()->RemoveFrameNoDelete(1);
  EXPECT_EQ(w()->GetFocusFrame(), f3);
  EXPECT_TRUE(f3->is_in_focus());
  EXPECT_EQ((Log{"f1.out", "f3.in"}), log_);
  EXPECT_EQ(PingsOf(f3), 0);

  w()->RemoveFrame(3);
  EXPECT_EQ(w()->GetFocusFrame(), f2);
  w()->RemoveFrame(2);
  EXPECT_EQ(w()->GetFocusFrame(), nullptr);
}

TEST_F(FocusTest, SelectKeysMoveAlongTheRing) {
  struct Case {
    std::vector<InputKey> keys;
    KeyEvent::Type type;
    int expected;  // index of the frame that ends with the focus
  };
  const Case cases[] = {
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::Press, 1},
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::RepeatPress, 1},
      {{kKeyTab, kGuiKeySelectPrev}, KeyEvent::Press, 2},
      {{kKeyTab, kGuiKeySelectNext, kGuiKeySelectPrev}, KeyEvent::Press, 0},
      {{kKeyTab, kGuiKeySelectNext}, KeyEvent::Release, 0},
      {{kKeyTab}, KeyEvent::Press, 0},
  };
  for (const Case& c : cases) {
    FocusFrame* frames[3] = {AddFocus("a"), AddFocus("b"), AddFocus("c")};
    log_.clear();
    w()->OnKeyEvent(Press(c.keys, c.type));
    FocusFrame* expected = frames[c.expected];
    EXPECT_EQ(w()->GetFocusFrame(), expected) << "case " << &c - cases;
    if (c.expected != 0) {
      // Input moved the focus: it is pinged into view, and the new chain
      // sees the event with gained_focus set.
      EXPECT_EQ(PingsOf(expected), 1);
      EXPECT_EQ(log_.back(), std::string(c.expected == 1 ? "b" : "c") + ".key gained");
    } else {
      EXPECT_EQ(PingsOf(expected), 0);
    }
    w()->ClearFrames();
  }
}

TEST_F(FocusTest, KeysGoUpTheChainUntilHandled) {
  FocusFrame* inner;
  FocusFrame* outer = AddNested(&inner);
  // The inner frame took the focus as it joined inside the outer one.
  ASSERT_EQ(w()->GetFocusFrame(), inner);
  EXPECT_FALSE(outer->CanBePrimaryFocus());
  EXPECT_TRUE(inner->IsWithin(outer));
  EXPECT_FALSE(outer->IsWithin(inner));  // a container without nested frames never counts

  log_.clear();
  w()->OnKeyEvent(Press({kKeyEscape}));
  EXPECT_EQ((Log{"inner.key", "outer.key"}), log_);

  log_.clear();
  LeafOf(inner)->handles_keys = true;
  w()->OnKeyEvent(Press({kKeyEscape}));
  EXPECT_EQ((Log{"inner.key"}), log_);
}

TEST_F(FocusTest, ClicksChooseTheInnermostFrameUnderTheCursor) {
  FocusFrame* other = AddFocus("other");
  FocusFrame* inner;
  FocusFrame* outer = AddNested(&inner);
  Place(other, 200, 0, 100, 100);
  Place(outer, 0, 0, 100, 100);
  Place(inner, 10, 10, 20, 20);
  ASSERT_EQ(w()->GetFocusFrame(), other);
  const KeyEvent click = Press({kMouseLButton, kGuiKeyPrimaryClick});

  // On the nested frame: it wins over the frame around it.
  MoveMouse(15, 15);
  log_.clear();
  w()->OnKeyEvent(click);
  EXPECT_EQ(w()->GetFocusFrame(), inner);
  EXPECT_EQ(PingsOf(inner), 1);
  EXPECT_EQ((Log{"other.key", "other.out", "inner.in", "outer.in", "inner.key gained", "outer.key gained"}),
            log_);

  // On the outer frame beside it, with the focus already inside: it stays,
  // and the unchanged chain sees the event a second time.
  MoveMouse(80, 80);
  log_.clear();
  w()->OnKeyEvent(click);
  EXPECT_EQ(w()->GetFocusFrame(), inner);
  EXPECT_EQ((Log{"inner.key", "outer.key", "inner.key", "outer.key"}), log_);

  // On empty space: nothing moves either.
  MoveMouse(350, 250);
  w()->OnKeyEvent(click);
  EXPECT_EQ(w()->GetFocusFrame(), inner);

  // Back on the other frame.
  MoveMouse(250, 50);
  w()->OnKeyEvent(click);
  EXPECT_EQ(w()->GetFocusFrame(), other);
}

TEST_F(FocusTest, OfTwoMagnetsTheLaterInRingOrderWins) {
  FocusFrame* f1 = AddFocus("f1");
  FocusFrame* f2 = AddFocus("f2");
  FocusFrame* f3 = AddFocus("f3");
  FocusFrame* f4 = AddFocus("f4");
  LeafOf(f2)->is_magnet = true;
  LeafOf(f4)->is_magnet = true;
  w()->OnKeyEvent(Press({InputKey('x')}));
  EXPECT_EQ(w()->GetFocusFrame(), f4);
  EXPECT_EQ(PingsOf(f4), 1);

  // From f3 on the ring reads f3 f4 f1 f2: now f2 comes later.
  w()->SetFocusFrame(f3, false);
  w()->OnKeyEvent(Press({InputKey('x')}));
  EXPECT_EQ(w()->GetFocusFrame(), f2);
  // A release attracts nothing.
  w()->SetFocusFrame(f1, false);
  w()->OnKeyEvent(Press({InputKey('x')}, KeyEvent::Release));
  EXPECT_EQ(w()->GetFocusFrame(), f1);
}

TEST_F(FocusTest, DialogLayerTakesTheFocusAndGivesItBack) {
  FocusFrame* main_frame = AddFocus("main");
  ASSERT_TRUE(main_frame->is_in_focus());
  log_.clear();
  w()->PushFocus();
  EXPECT_EQ(w()->GetFocusFrame(), nullptr);
  EXPECT_FALSE(main_frame->is_in_focus());
  // The empty top layer takes key events and does nothing with them.
  w()->OnKeyEvent(Press({kKeyTab, kGuiKeySelectNext}));

  // A scrolling-like frame with two buttons: it takes the empty layer's focus
  // and hands it at once to the first button attached inside it.
  auto* buttons = new MultiParentFrame;
  auto* dialog = new FocusFrame(buttons);
  auto* ok = new FocusFrame(new Leaf("ok", &log_));
  auto* cancel = new FocusFrame(new Leaf("cancel", &log_));
  buttons->AddChild(ok);
  buttons->AddChild(cancel);
  ListId id = w()->AddFrame(dialog, 0.5f, 0.5f, 0.5f, 0.5f, 1);
  EXPECT_EQ(w()->GetFocusFrame(), ok);
  EXPECT_EQ(ok->layer(), 1);
  EXPECT_TRUE(ok->is_in_focus());
  EXPECT_TRUE(dialog->is_in_focus());
  EXPECT_EQ(NextPrimaryFocus(ok), cancel);
  EXPECT_EQ(NextPrimaryFocus(cancel), ok);  // the dialog frame itself is skipped

  w()->RemoveFrame(id);
  EXPECT_EQ(w()->GetFocusFrame(), nullptr);
  log_.clear();
  w()->PopFocus();
  EXPECT_EQ(w()->GetFocusFrame(), main_frame);
  EXPECT_TRUE(main_frame->is_in_focus());
  EXPECT_EQ((Log{"main.in"}), log_);
  EXPECT_EQ(PingsOf(main_frame), 0);
}

TEST_F(FocusTest, OsFocusDecidesWhetherAnythingIsInFocus) {
  auto* mixed = new MultiParentFrame;
  auto* outer = new FocusFrame(mixed);
  auto* inner = new FocusFrame(new Leaf("inner", &log_));
  mixed->AddChild(inner);
  w()->AddFrame(outer, 0, 0, 0, 0, 0);
  ASSERT_TRUE(inner->is_in_focus());

  w()->SetOsStateForTesting(400, 300, false, false);
  w()->Think(0);
  EXPECT_FALSE(inner->is_in_focus());
  EXPECT_FALSE(outer->is_in_focus());
  EXPECT_FALSE(LeafOf(inner)->IsInFocus());
  // Without the OS focus key events reach no frame.
  log_.clear();
  w()->OnKeyEvent(Press({kKeyEscape}));
  EXPECT_TRUE(log_.empty());

  w()->SetOsStateForTesting(400, 300, true, false);
  w()->Think(0);
  EXPECT_TRUE(inner->is_in_focus());
  EXPECT_TRUE(outer->is_in_focus());
}

TEST_F(FocusTest, PrimaryFocusNeedsTheFocusFramesRectangle) {
  auto* leaf = new Leaf("leaf", &log_);
  auto* padded = new SingleParentFrame(leaf);
  auto* frame = new FocusFrame(padded);
  w()->AddFrame(frame, 0, 0, 0, 0, 0);
  Place(frame, 10, 10, 50, 40);
  EXPECT_TRUE(leaf->HasPrimaryFocus());
  EXPECT_TRUE(leaf->IsPointVisibleInFocusFrame(59, 49));
  EXPECT_FALSE(leaf->IsPointVisibleInFocusFrame(60, 49));

  leaf->SetPosition(12, 10, -1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_FALSE(leaf->HasPrimaryFocus());
  EXPECT_TRUE(leaf->IsInFocus());

  Leaf loose("loose", &log_);
  Place(&loose, 0, 0, 5, 5);
  EXPECT_FALSE(loose.HasPrimaryFocus());
  EXPECT_TRUE(loose.IsPointVisibleInFocusFrame(4, 4));
}

// Detaching a frame asks its focus frame whether it was in focus: while a
// FocusFrame is torn down it must still be a whole one.
TEST_F(FocusTest, AFocusFrameIsWholeWhileItsChildIsDetached) {
  class Witness : public WexelFrame {
   public:
    explicit Witness(Log* log) : log_(log) {}
    void Render() const override {}
    void OnFocusChange() override {
      log_->push_back(holder->GetType() + (IsInFocus() ? " in" : " out"));
    }
    const FocusFrame* holder = nullptr;

   private:
    Log* log_;
  };
  auto* witness = new Witness(&log_);
  auto* frame = new FocusFrame(witness);
  witness->holder = frame;
  frame->SetIsInFocus(true);
  delete frame;
  EXPECT_EQ(log_, (Log{"FocusFrame in", "FocusFrame out"}));
}

using FocusDeathTest = FocusTest;

TEST_F(FocusDeathTest, MisuseIsFatal) {
  struct Case {
    const char* what;
    void (*misuse)(WexelWindow* w);
    const char* message;
  };
  const Case cases[] = {
      {"pop the last layer", [](WexelWindow* w) { w->PopFocus(); },
       "line #228 of file Wexel/WexelWindow"},
      {"pop a layer with a focus",
       [](WexelWindow* w) {
         w->PushFocus();
         w->AddFrame(new FocusFrame, 0, 0, 0, 0, 0);
         w->PopFocus();
       },
       "line #228 of file Wexel/WexelWindow"},
      {"focus a frame with nested focus frames",
       [](WexelWindow* w) {
         auto* outer = new FocusFrame(new FocusFrame);
         w->AddFrame(outer, 0, 0, 0, 0, 0);
         w->SetFocusFrame(outer, false);
       },
       "frame->CanBePrimaryFocus\\(\\)"},
      {"request focus outside a window", [](WexelWindow*) { FocusFrame().RequestFocus(); },
       "line #428 of file Wexel/WexelFrameBase:\n\nwindow_ != 0"},
      {"order a frame against itself",
       [](WexelWindow* w) {
         auto* f = new FocusFrame;
         w->AddFrame(f, 0, 0, 0, 0, 0);
         w->SetFocusSuccessor(f, f);
       },
       "line #204 of file Wexel/WexelWindow"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.misuse(w()), testing::ExitedWithCode(255), c.message) << c.what;
  }
}

}  // namespace
