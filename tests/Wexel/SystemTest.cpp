#include "Wexel/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TempTree.h"
#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/input/DerivedKeys.h"

namespace {

void FatalToStderr(const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); }

// Time stands still unless the loop sleeps or the test moves it.
class FakeClock : public SystemClock {
 public:
  int GetTime() override { return int(now); }
  int64_t GetTimeMicro() override { return int64_t(now) * 1000; }
  void Sleep(int ms) override {
    sleeps.push_back(ms);
    now += uint32_t(ms);
  }
  int GetRefreshRate() override {
    ++rate_reads;
    return refresh_rate;
  }

  uint32_t now = 5000;  // wraps like the OS clock
  int refresh_rate = 0;
  int rate_reads = 0;
  std::vector<int> sleeps;
};

class SystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal error must never wait on a message box in a test run.
    SetFatalErrorHandler(FatalToStderr, false);
    InitSystem();
    system()->SetClockForTesting(&clock_);
  }
  void TearDown() override { ShutDownSystem(); }

  FakeClock clock_;
};

TEST_F(SystemTest, PacingFollowsTheRefreshRateOnlyWithVSync) {
  struct Case {
    bool vsync;
    int rate;
    int expected_dt;
  };
  const Case cases[] = {
      {true, 60, 16},   // 1000 / 60
      {true, 100, 10},
      {true, 0, 0},     // unknown: paced by the swap time alone, which is 0 here
      {true, 1, 0},     // 1 Hz means unknown too, never a one-second frame
      {false, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vsync " << c.vsync << " rate " << c.rate);
    ShutDownSystem();
    InitSystem();
    clock_ = FakeClock();
    clock_.refresh_rate = c.rate;
    system()->SetClockForTesting(&clock_);
    window()->SetVSync(c.vsync);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(system()->Think(), c.expected_dt);
    if (c.expected_dt == 0) {
      EXPECT_TRUE(clock_.sleeps.empty());
    }
  }
}

TEST_F(SystemTest, LateFramesDoNotSleepAndRateIsReadOncePerSecond) {
  clock_.refresh_rate = 50;
  window()->SetVSync(true);
  system()->Think();  // 20 ms frame, slept for
  clock_.now += 35;  // this frame ran late
  clock_.sleeps.clear();
  EXPECT_EQ(system()->Think(), 35);
  EXPECT_TRUE(clock_.sleeps.empty());
  for (int i = 0; i < 48; ++i) system()->Think();
  EXPECT_EQ(clock_.rate_reads, 1);  // 1015 ms of frames so far: the next one reads again
  system()->Think();
  EXPECT_EQ(clock_.rate_reads, 2);
}

TEST_F(SystemTest, FrameRateWaitsForTheSecondSampleFiftyMillisecondsOn) {
  system()->Think();
  EXPECT_EQ(system()->GetFrameRate(), 0);
  clock_.now += 30;
  system()->Think();  // too soon for a sample
  EXPECT_EQ(system()->GetFrameRate(), 0);
  clock_.now += 20;
  system()->Think();  // two frames over 50 ms
  EXPECT_FLOAT_EQ(system()->GetFrameRate(), 40);
  EXPECT_EQ(system()->GetFrameCount(), 3);
}

TEST_F(SystemTest, FullRingMeasuresOverTheLastTwentySamples) {
  // Five slow samples, then twenty at one frame per 50 ms: only the recent
  // ones may count once the ring has wrapped.
  for (int i = 0; i < 5; ++i) {
    system()->Think();
    clock_.now += 200;
  }
  for (int i = 0; i < 20; ++i) {
    system()->Think();
    clock_.now += 50;
  }
  EXPECT_FLOAT_EQ(system()->GetFrameRate(), 20);
}

TEST_F(SystemTest, StartUpBindsTheBasicDerivedKeys) { EXPECT_EQ(GetNumDerivedKeys(), 21); }

TEST_F(SystemTest, TimeCountsFromCreation) {
  clock_.now += 1234;
  EXPECT_EQ(system()->GetTime(), 1234);
  EXPECT_EQ(system()->GetTimeMicro(), 1234000);
}

TEST_F(SystemTest, TimeAndPacingCarryOnAcrossTheClocksWrap) {
  clock_.now = INT32_MAX - 10;
  clock_.refresh_rate = 50;
  system()->SetClockForTesting(&clock_);
  window()->SetVSync(true);
  EXPECT_EQ(system()->Think(), 20);  // its target lies past the wrap
  clock_.now += 50;
  EXPECT_EQ(system()->Think(), 50);
  EXPECT_EQ(system()->GetTime(), 70);
  EXPECT_FLOAT_EQ(system()->GetFrameRate(), 20);
}

TEST_F(SystemTest, LogLineShapesFollowTheSystemsLife) {
  clock_.now += 1500;
  EXPECT_EQ(FormatLogLine("Unit", 12, "hi"), "[  0f   1.500s       Unit:  12] hi\n");
  ShutDownSystem();
  ShutDownSystem();  // the second call does nothing
  EXPECT_EQ(system(), nullptr);
  EXPECT_EQ(FormatLogLine("Unit", 12, "hi"), "[(sys uninit)        Unit:  12] hi\n");
}

TEST(SystemListing, ExtensionsAreWholeCaseSensitiveSuffixes) {
  TempTree tree;
  for (const char* name : {"a.png", "b.jpg", "c.PNG", "png", "d.png.bak", ".e.png"})
    tree.File(name);
  tree.Dir("f.png");
  struct Case {
    std::vector<std::string> extensions;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"png", "jpg"}, {"a.png", "b.jpg"}},
      {{"PNG"}, {"c.PNG"}},
      {{"bak"}, {"d.png.bak"}},
      {{}, {"a.png", "b.jpg", "c.PNG", "d.png.bak", "png"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = System::ListFiles(tree.path(), c.extensions);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(System::ListSubdirectories(tree.path()).size(), 2u);  // ".." and f.png
}

TEST(SystemDisplay, ModesBelowTheMinimumAreLeftOut) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  for (const DisplayMode& mode : System::GetFullScreenModes(800, 600)) {
    EXPECT_GE(mode.first, 800);
    EXPECT_GE(mode.second, 600);
  }
  std::vector<DisplayMode> big = System::GetFullScreenModes(1280, 1024);
  EXPECT_NE(std::find(big.begin(), big.end(), DisplayMode(1280, 1024)), big.end());
  EXPECT_TRUE(System::GetFullScreenModes(1281, 1).empty() ||
              System::GetFullScreenModes(1281, 1)[0].first >= 1281);
}

// A frame whose destructor fails, as any teardown code might.
class FailingFrame : public WexelFrame {
 public:
  ~FailingFrame() override { RaiseFatalError("torn down badly"); }
  void Render() const override {}
};

TEST(SystemExitDeathTest, FailureDuringExitShutdownEndsOnce) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(FatalToStderr, false);
        InitSystem();
        window()->AddFrame(new FailingFrame, 0, 0, 0, 0, 0);
        exit(0);
      },
      testing::ExitedWithCode(255), "FATAL<torn down badly>");
}

}  // namespace
