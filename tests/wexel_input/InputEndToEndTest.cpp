// Keys and buttons injected into the X server (xdotool, through XTEST) on
// their whole way: polling thread, replay, listener. These tests share the
// one server's focus and pointer, so they never run beside other tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/input/Input.h"
#include "Wexel/platform/InputPollingThread.h"
#include "Wexel/platform/Os.h"
#include "Xdotool.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

const char kTitle[] = "input end to end";

struct Seen {
  KeyEvent::Type type;
  InputKey key;
  char ascii;  // what the key typed at that moment
};

class Recorder : public KeyListener {
 public:
  void OnKeyEvent(const KeyEvent& event) override {
    if (event.keys.empty()) return;
    seen.push_back({event.type, event.keys[0], input()->GetAsciiValue(event.keys[0])});
  }
  bool Has(KeyEvent::Type type, InputKey key) const {
    for (const Seen& s : seen)
      if (s.type == type && s.key == key) return true;
    return false;
  }
  std::vector<Seen> seen;
};

class InputEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler([](const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); },
                         false);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    InitSystem();
    window()->SetTitle(kTitle);
    ASSERT_TRUE(window()->Create(320, 240, false, WindowSettings()));
    ours_ = FindWindow(DefaultRootWindow(display_), 0);
    ASSERT_NE(ours_, 0u);
    recorder_.StartListening();
    Focus(ours_);
  }
  void TearDown() override {
    recorder_.StopListening();
    ShutDownSystem();
    if (other_) XDestroyWindow(display_, other_);
    if (display_) XCloseDisplay(display_);
  }

  Window FindWindow(Window w, int depth) {
    char* name = nullptr;
    if (XFetchName(display_, w, &name) && name) {
      bool match = std::string(name) == kTitle;
      XFree(name);
      if (match) return w;
    }
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (depth < 3 && XQueryTree(display_, w, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(children[i], depth + 1);
    }
    if (children) XFree(children);
    return found;
  }

  // Runs frames until pred holds: what a slow machine only delays. What
  // never comes is left to the test runner's timeout.
  template <typename Pred>
  void FramesUntil(Pred pred) {
    for (system()->Think(); !pred(); system()->Think()) Os::Sleep(2);
  }

  void Focus(Window w) {
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(w)}));
    bool ours = w == ours_;
    FramesUntil([ours] { return window()->IsInFocus() == ours; });
    // The frame that saw the change drops its input; start after it.
    for (int i = 0; i < 3; ++i) system()->Think();
    recorder_.seen.clear();
  }

  Display* display_ = nullptr;
  Window ours_ = 0;
  Window other_ = 0;
  Recorder recorder_;
};

TEST_F(InputEndToEndTest, TypedKeysReachTheListener) {
  ASSERT_TRUE(Xdotool({"key", "a"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Release, InputKey('a')); });
  EXPECT_TRUE(recorder_.Has(KeyEvent::Press, InputKey('a')));

  ASSERT_TRUE(Xdotool({"key", "shift+1"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Press, InputKey('1')); });
  for (const Seen& s : recorder_.seen) {
    if (s.type == KeyEvent::Press && s.key == InputKey('1')) {
      EXPECT_EQ(s.ascii, '!');
    }
  }
}

TEST_F(InputEndToEndTest, WheelButtonsAndMotionReachTheListener) {
  ASSERT_TRUE(Xdotool({"mousemove", "--window", std::to_string(ours_), "20", "20"}));
  ASSERT_TRUE(Xdotool({"click", "5"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Press, kMouseWheelDown); });

  // Held until a frame saw it, then let go: the mouse is sampled, not
  // buffered.
  ASSERT_TRUE(Xdotool({"mousedown", "1"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Press, kMouseLButton); });
  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Release, kMouseLButton); });

  ASSERT_TRUE(Xdotool({"mousemove_relative", "--", "-30", "0"}));
  FramesUntil([this] { return recorder_.Has(KeyEvent::Press, kMouseLeft); });
}

TEST_F(InputEndToEndTest, KeysMeantForAnotherWindowGiveNothing) {
  other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 400, 0, 100, 100, 0, 0, 0);
  XMapWindow(display_, other_);
  XSync(display_, False);
  Focus(other_);
  ASSERT_TRUE(Xdotool({"key", "x"}));
  // No frames from here on: the poller's queue keeps whatever it took.
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(ours_)}));
  ASSERT_TRUE(Xdotool({"key", "b"}));
  auto queued = [](InputKey key) {
    OsWindowData* data = window()->GetOsData();
    MutexLock lock(&data->lock);
    for (const OsKeyEvent& record : data->input_events)
      if (record.key == key) return true;
    return false;
  };
  // Once a later key is queued, the earlier one would have been too.
  while (!queued(InputKey('b'))) Os::Sleep(2);
  EXPECT_FALSE(queued(InputKey('x')));
}

// However late a poll comes, a key counts by the focus it was typed under:
// this reader is read only once focus is back with our window.
TEST_F(InputEndToEndTest, ALatePollJudgesEachKeyByTheFocusItWasTypedUnder) {
  std::unique_ptr<KeyboardMouse> reader = OpenXKeyboardMouse(ours_);
  ASSERT_NE(reader, nullptr);
  other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 400, 0, 100, 100, 0, 0, 0);
  XMapWindow(display_, other_);
  XSync(display_, False);
  Focus(other_);
  ASSERT_TRUE(Xdotool({"key", "x"}));
  Focus(ours_);
  ASSERT_TRUE(Xdotool({"key", "b"}));

  std::vector<InputKey> typed;
  KeyboardMouseState state;
  for (;;) {
    reader->Read(&state);
    for (const KeyboardMouseState::KeyChange& change : state.keys)
      if (change.is_down) typed.push_back(gScanCodeKeys[change.scan_code]);
    if (!typed.empty() && typed.back() == InputKey('b')) break;
    Os::Sleep(2);
  }
  EXPECT_EQ(typed, std::vector<InputKey>{InputKey('b')});
  EXPECT_TRUE(state.has_focus);
}

}  // namespace
