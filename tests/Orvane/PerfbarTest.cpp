// Frame-time bars: where intervals land on screen, how scopes nest and
// what a broken nesting does, the script's side, and the bars in a window.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Orvane/LuaFixture.h"
#include "Orvane/WindowPixel.h"
#include "Orvane/perfbar.h"
#include "Orvane/script/script_frames.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

namespace {

using testing::HasSubstr;

constexpr char kBroken[] =
    "Horribly broken perfstack! Something is very wrong. Oh dearie, dearie me.\n";

// Microseconds move only when the test moves them.
class FakeClock : public SystemClock {
 public:
  int GetTime() override { return int(micro / 1000); }
  int64_t GetTimeMicro() override { return micro; }
  void Sleep(int) override {}
  int GetRefreshRate() override { return 0; }

  int64_t micro = 0;
};

class PerfbarTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitSystem();
    system()->SetClockForTesting(&clock_);
    gPerfBarsOn = false;
    ResetPerfFrame();
    messages_.clear();
  }
  void TearDown() override {
    if (L) CloseLua();
    DrainKillList();
    ResetPerfFrame();
    gPerfBarsOn = false;
    ShutDownSystem();
    if (is_tree_in_window_) gRootTableau = nullptr;  // went with the window
    LuaFixture::TearDown();
  }

  // Starts a measuring frame at this time.
  void ResetAt(int64_t micro) {
    clock_.micro = micro;
    ResetPerfFrame();
  }

  int Complaints() const {
    int n = 0;
    for (const std::string& m : messages_) n += m == kBroken;
    return n;
  }

  FakeClock clock_;
  bool is_tree_in_window_ = false;
};

// A quad as the numbers DrawPerfBars hands to GL, colour first.
std::vector<float> Numbers(const PerfQuad& q) {
  return {q.r,    q.g,    q.b,    q.x[0], q.y[0], q.x[1], q.y[1],
          q.x[2], q.y[2], q.x[3], q.y[3]};
}

// A bar: corners (right, top), (left, top), (left, bottom), (right, bottom).
std::vector<float> Bar(float r, float g, float b, float left, float right, float top,
                       float bottom) {
  return {r, g, b, right, top, left, top, left, bottom, right, bottom};
}

std::vector<float> SixtyHzLine(float x) {
  return {1, 1, 1, 1, 0.85714287f, 1, 0.86614287f, x, 0.86614287f, x, 0.85714287f};
}

std::vector<float> Meter(float h) {
  return {1, 1, 1, 0.99775f, 0, 0.99325f, 0, 0.99325f, h, 0.99775f, h};
}

void ExpectQuad(const PerfQuad& quad, const std::vector<float>& expected) {
  std::vector<float> actual = Numbers(quad);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 2e-6) << "at " << i;
  }
}

TEST_F(PerfbarTest, NestedIntervalsStandInColumnsInTheOrderTheyEnded) {
  ResetAt(1000);
  auto* outer = new PerfScope(0, 0, 0.5f);  // 0 .. 16667: one 60 Hz frame
  clock_.micro = 2000;
  auto* middle = new PerfScope(0, 0.5f, 0);  // 1000 .. 5000
  clock_.micro = 3000;
  auto* inner = new PerfScope(0.5f, 0, 0);  // 2000 .. 4000
  clock_.micro = 5000;
  delete inner;
  clock_.micro = 6000;
  delete middle;
  clock_.micro = 17667;
  delete outer;
  EXPECT_EQ(OpenPerfIntervalCount(), 0u);

  std::vector<PerfQuad> quads = PerfBarQuads(100000000);
  ASSERT_EQ(quads.size(), 5u);
  const float k = 5.1428575e-05f;
  ExpectQuad(quads[0], Bar(0.5f, 0, 0, 0.961f, 0.97f, 2000 * k, 4000 * k));
  ExpectQuad(quads[1], Bar(0, 0.5f, 0, 0.971f, 0.98f, 1000 * k, 5000 * k));
  ExpectQuad(quads[2], Bar(0, 0, 0.5f, 0.981f, 0.99f, 0, 16667 * k));
  // Just reaches the 60 Hz line.
  EXPECT_GE(quads[2].y[2], quads[3].y[0]);
  EXPECT_LT(quads[2].y[2], quads[3].y[0] + 1e-4f);
  ExpectQuad(quads[3], SixtyHzLine(0.96f));     // spans all three columns
  ExpectQuad(quads[4], Meter(0.5f));
}

TEST_F(PerfbarTest, OneIntervalPlacedByDepthAndTimeSinceTheFrameStarted) {
  struct Case {
    const char* name;
    int64_t frame_start, start, end;
    int depth;
    float left, right, top, bottom, line_x;
  };
  const float k = 5.1428575e-05f;
  const Case cases[] = {
      {"top column", 0, 0, 16667, 0, 0.981f, 0.99f, 0, 16667 * k, 0.98f},
      {"second column", 500000, 500500, 501500, 1, 0.971f, 0.98f, 500 * k, 1500 * k, 0.97f},
      {"fourth column, no length", 0, 0, 0, 3, 0.951f, 0.96f, 0, 0, 0.95f},
      // Beyond an hour a float time moves in steps of 256 microseconds.
      {"after an hour", 3600000000, 3600000100, 3600001000, 0, 0.981f, 0.99f, 0, 1024 * k,
       0.98f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAt(c.frame_start);
    std::vector<PerfScope*> outers;
    for (int i = 0; i < c.depth; ++i) outers.push_back(new PerfScope(1, 1, 1));
    clock_.micro = c.start;
    auto* scope = new PerfScope(0.25f, 0.5f, 0.75f);
    clock_.micro = c.end;
    delete scope;
    for (auto it = outers.rbegin(); it != outers.rend(); ++it) delete *it;

    std::vector<PerfQuad> quads = PerfBarQuads(0);
    ASSERT_EQ(quads.size(), size_t(c.depth) + 3);
    ExpectQuad(quads[0], Bar(0.25f, 0.5f, 0.75f, c.left, c.right, c.top, c.bottom));
    ExpectQuad(quads[quads.size() - 2], SixtyHzLine(c.line_x));
  }
}

TEST_F(PerfbarTest, EmptyFrameDrawsTheLineAtTheEdgeAndTheMeterByWorkingSet) {
  struct Case {
    int32_t bytes;
    float h;
  };
  for (const Case& c : {Case{0, 0}, Case{50000000, 0.25f}, Case{200000000, 1},
                        Case{INT32_MAX, 10.737418f}}) {
    SCOPED_TRACE(c.bytes);
    std::vector<PerfQuad> quads = PerfBarQuads(c.bytes);
    ASSERT_EQ(quads.size(), 2u);
    ExpectQuad(quads[0], SixtyHzLine(0.99f));
    EXPECT_NEAR(quads[1].y[2], c.h, 1e-5);
    ExpectQuad(quads[1], Meter(quads[1].y[2]));
  }
}

TEST_F(PerfbarTest, ScopeEndedOutOfOrderIsReportedAndLeavesTheStackAsItWas) {
  ResetAt(0);
  auto* outer = new PerfScope(1, 0, 0);
  auto* inner = new PerfScope(0, 1, 0);
  delete outer;  // not on top
  EXPECT_EQ(Complaints(), 1);
  EXPECT_EQ(OpenPerfIntervalCount(), 2u);
  EXPECT_TRUE(FinishedPerfIntervals().empty());

  delete inner;  // still on top: recorded as usual
  ASSERT_EQ(FinishedPerfIntervals().size(), 1u);
  EXPECT_EQ(FinishedPerfIntervals()[0].g, 1);
  EXPECT_EQ(FinishedPerfIntervals()[0].depth, 1);
  EXPECT_EQ(OpenPerfIntervalCount(), 1u);

  // The outer entry answers to no scope any more, a new one at its address
  // included.
  { PerfScope again(0, 0, 1); }
  EXPECT_EQ(FinishedPerfIntervals().size(), 2u);
  EXPECT_EQ(OpenPerfIntervalCount(), 1u);

  { PerfScope sibling(0, 0, 1); }
  ResetPerfFrame();  // finds the outer one still open
  EXPECT_EQ(Complaints(), 2);
  EXPECT_EQ(OpenPerfIntervalCount(), 0u);
  EXPECT_TRUE(FinishedPerfIntervals().empty());

  { PerfScope lone(0, 0, 1); }
  auto* stray = new PerfScope(0, 0, 1);
  ResetPerfFrame();
  delete stray;  // its entry went with the reset
  EXPECT_EQ(Complaints(), 4);
  EXPECT_TRUE(FinishedPerfIntervals().empty());
}

TEST_F(PerfbarTest, FrameWithDrawingOffOnlyStartsTheNextMeasuringFrame) {
  ResetAt(0);
  { PerfScope scope(1, 0, 0); }
  clock_.micro = 7000;
  Perfbar bars;
  bars.Render();  // no GL context: it must not draw
  EXPECT_TRUE(FinishedPerfIntervals().empty());
  clock_.micro = 8000;
  { PerfScope scope(1, 0, 0); }
  std::vector<PerfQuad> quads = PerfBarQuads(0);
  ExpectQuad(quads[0], Bar(1, 0, 0, 0.981f, 0.99f, 1000 * 5.1428575e-05f, 1000 * 5.1428575e-05f));
  EXPECT_EQ(Complaints(), 0);
}

TEST_F(PerfbarTest, ScriptSetsDrawingAndRefusesWrongArguments) {
  Start();
  EXPECT_EQ(Run("Perfbar_Set(true)"), "nil");
  EXPECT_TRUE(gPerfBarsOn);
  EXPECT_EQ(Run("Perfbar_Set(false)"), "nil");
  EXPECT_FALSE(gPerfBarsOn);
  for (const char* call : {"Perfbar_Set(1)", "Perfbar_Set(nil)", "Perfbar_Set()",
                           "Perfbar_Set('true')", "Perfbar_Init(1, 2)", "Perfbar_Init('1', 2, 3)",
                           "Perfbar_Init(1, 2, true)", "Perfbar_Init(1, 2, 3, 4)"}) {
    SCOPED_TRACE(call);
    EXPECT_THAT(Run(call), testing::ContainsRegex(
                               "(bad argument #[0-9]+ to '[A-Za-z_]+' \\(.+ expected, got .+\\)|"
                               "'[A-Za-z_]+' takes [0-9 or]+ argument\\(s\\), not [0-9]+)$"));
  }
  EXPECT_FALSE(gPerfBarsOn);
  EXPECT_EQ(OpenPerfIntervalCount(), 0u);
}

TEST_F(PerfbarTest, ScriptScopeEndsOnceAtDestroy) {
  Start();
  ResetAt(100);
  Run("s = Perfbar_Init(0.25, 0.5, 1)");
  EXPECT_EQ(OpenPerfIntervalCount(), 1u);
  clock_.micro = 600;
  Run("s:Destroy()");
  clock_.micro = 900;
  Run("s:Destroy()");
  ASSERT_EQ(FinishedPerfIntervals().size(), 1u);
  const PerfInterval& p = FinishedPerfIntervals()[0];
  EXPECT_EQ(p.r, 0.25f);
  EXPECT_EQ(p.g, 0.5f);
  EXPECT_EQ(p.b, 1.0f);
  EXPECT_EQ(p.start, 100);
  EXPECT_EQ(p.end, 600);
  EXPECT_EQ(p.depth, 0);
  EXPECT_EQ(Complaints(), 0);
}

TEST_F(PerfbarTest, LayerTimesTheScriptsRenderAroundItsOwnScopes) {
  Start(std::string(kPlainWrap) +
        "function render() local s = Perfbar_Init(0, 1, 0) s:Destroy() end\n");
  ResetAt(0);
  gRootTableau->Render();  // the Layer alone: no GL drawn
  const std::vector<PerfInterval>& done = FinishedPerfIntervals();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].g, 1);
  EXPECT_EQ(done[0].depth, 1);
  EXPECT_EQ(done[1].r, 0.5f);
  EXPECT_EQ(done[1].g, 0);
  EXPECT_EQ(done[1].b, 0);
  EXPECT_EQ(done[1].depth, 0);
}

TEST_F(PerfbarTest, ScopeCollectedWithoutDestroyStaysOpenUntilTheNextFrame) {
  Start();
  ResetAt(0);
  Run("do local s = Perfbar_Init(1, 1, 1) end collectgarbage() collectgarbage()");
  ASSERT_EQ(gKillList.size(), 1u);
  DrainKillList();  // frees the object, not the interval's place on the stack
  EXPECT_EQ(OpenPerfIntervalCount(), 1u);

  // A scope opened meanwhile nests inside it and ends as usual.
  Run("s = Perfbar_Init(0, 0, 1) s:Destroy()");
  ASSERT_EQ(FinishedPerfIntervals().size(), 1u);
  EXPECT_EQ(FinishedPerfIntervals()[0].depth, 1);
  EXPECT_EQ(Complaints(), 0);

  Perfbar bars;
  bars.Render();
  EXPECT_EQ(Complaints(), 1);
  EXPECT_EQ(OpenPerfIntervalCount(), 0u);
  bars.Render();
  EXPECT_EQ(Complaints(), 1);
}

// A script's scope left open is named with the line that opened it,
// before each complaint it leads to: where the scope around it ends, and
// where the next measuring frame starts.
TEST_F(PerfbarTest, AScriptScopeLeftOpenIsNamedWithItsLine) {
  const std::string wrap = kPlainWrap;
  const int first = static_cast<int>(std::count(wrap.begin(), wrap.end(), '\n')) + 1;
  Start(wrap +
        "function render() kept = Perfbar_Init(1, 1, 1) end\n"
        "function drop() do local s = Perfbar_Init(0, 0, 1) end "
        "collectgarbage() collectgarbage() end\n"
        "function pair() a = Perfbar_Init(1, 0, 0) b = Perfbar_Init(0, 1, 0) end\n");
  auto named = [](int line) {
    return "Perfbar_Init at data/wrap.lua:" + std::to_string(line) +
           " opened a frame-time scope not yet ended with Destroy";
  };
  // The named lines and complaints only, in their order.
  auto told = [this] {
    std::vector<std::string> lines;
    for (const std::string& m : messages_) {
      if (m == kBroken || m.find("opened a frame-time scope") != std::string::npos) {
        lines.push_back(m);
      }
    }
    messages_.clear();
    return lines;
  };
  Perfbar bars;
  ResetAt(0);
  gRootTableau->Render();  // the render's own scope ends below the script's
  bars.Render();
  EXPECT_EQ(told(), (std::vector<std::string>{named(first), kBroken, named(first), kBroken}));

  // Collected without Destroy.
  Run("drop()");
  DrainKillList();
  bars.Render();
  EXPECT_EQ(told(), (std::vector<std::string>{named(first + 1), kBroken}));

  // Ended out of order: only the one above is in the way.
  Run("pair() a:Destroy()");
  EXPECT_EQ(told(), (std::vector<std::string>{named(first + 2), kBroken}));
  Run("b:Destroy()");
  bars.Render();
  EXPECT_EQ(told(), (std::vector<std::string>{named(first + 2), kBroken}));

  // The engine's own scopes out of order name nothing.
  auto* outer = new PerfScope(0, 0, 1);
  auto* inner = new PerfScope(0, 1, 0);
  delete outer;
  delete inner;
  bars.Render();
  EXPECT_EQ(told(), (std::vector<std::string>{kBroken, kBroken}));
}

using PerfbarDeathTest = PerfbarTest;

TEST_F(PerfbarDeathTest, OpenScopeWhileDrawingEndsTheProcess) {
  Start();
  Run("Perfbar_Set(true) do local s = Perfbar_Init(1, 1, 1) end collectgarbage()");
  DrainKillList();
  Perfbar bars;
  EXPECT_EXIT(bars.Render(), testing::ExitedWithCode(1),
              "Perfbar_Init at \\[string \"Perfbar_Set\\(true\\) .*\"\\]:1 opened a frame-time "
              "scope not yet ended with Destroy\n.*Error at Orvane/perfbar:[0-9]+ - "
              "pstack.empty\\(\\)");
}

// The bars as the window's frame tree draws them, over the script's layer.
class PerfbarInWindow : public PerfbarTest {
 protected:
  void SetUp() override {
    PerfbarTest::SetUp();
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    delete gRootTableau;
    gRootTableau = new TableauFrame();
    ListId bars = gRootTableau->AddChild(new Perfbar(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
    gRootTableau->SetChildDepth(bars, 100000);
    window()->AddFrame(gRootTableau, 0.5f, 0.5f, 0.5f, 0.5f, 0);
    is_tree_in_window_ = true;
  }
};

TEST_F(PerfbarInWindow, BarLineAndMeterAtTheRightEdgeOnlyWhileOn) {
  ASSERT_TRUE(window()->Create(1024, 768, false, WindowSettings()));
  Start();
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Run(on ? "Perfbar_Set(true)" : "Perfbar_Set(false)");
    system()->Think();  // the measuring frame starts here
    Run("s = Perfbar_Init(0, 1, 0)");
    clock_.micro += 9722;  // half the window's height
    Run("s:Destroy()");
    system()->Think();
    const std::string green = on ? "0,255,0" : "0,0,0";
    const std::string white = on ? "255,255,255" : "0,0,0";
    // The first column spans x 1004.5 to 1013.8.
    EXPECT_EQ(WindowPixel(1009, 2), green);
    EXPECT_EQ(WindowPixel(1009, 380), green);
    EXPECT_EQ(WindowPixel(1009, 390), "0,0,0");
    EXPECT_EQ(WindowPixel(999, 100), "0,0,0");
    // The 60 Hz line, y 658.3 to 665.2, from the first column to the edge.
    EXPECT_EQ(WindowPixel(1009, 661), white);
    EXPECT_EQ(WindowPixel(1023, 661), white);
    EXPECT_EQ(WindowPixel(1000, 661), "0,0,0");
    EXPECT_EQ(WindowPixel(1009, 656), "0,0,0");
    // The meter, x 1017.1 to 1021.7, from the top.
    EXPECT_EQ(WindowPixel(1019, 1), white);
    EXPECT_EQ(WindowPixel(1015, 1), "0,0,0");
    // Drawn past the window's culling, which stays as it was.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  }
}

// A Begin or a list the script left open when the bars draw: they skip
// the frame rather than end the script's Begin or record into its list.
TEST_F(PerfbarInWindow, BarsLeaveAnOpenBeginOrListAlone) {
  ASSERT_TRUE(window()->Create(1024, 768, false, WindowSettings()));
  Start();
  Run("gl.GetError() gl.Begin('POINTS')");
  DrawPerfBars();
  // The script's own End is still valid.
  EXPECT_EQ(Run("gl.End() return gl.GetError()"), "NO_ERROR");

  Run("list = gl.GenLists(1) gl.NewList(list, 'COMPILE')");
  DrawPerfBars();
  EXPECT_EQ(Run("gl.EndList() return gl.GetError()"), "NO_ERROR");
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Run("gl.CallList(list)");
  EXPECT_EQ(WindowPixel(1019, 1), "0,0,0");  // the list draws no meter
  DrawPerfBars();
  EXPECT_EQ(WindowPixel(1019, 1), "255,255,255");  // where it is, outside
}

}  // namespace
