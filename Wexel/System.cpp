/*
 * Creates the single process-wide System and drives each frame through it. Think paces the frame
 * against the display when vsync is on, measures the time step, samples the frame rate into a ring
 * buffer, then pumps OS messages, updates sound and lets the window think and render. The window's
 * swap time is kept for the next frame's pacing. All timing goes through a SystemClock, which is
 * the OS one unless a test swaps one in. InitSystem builds the global and registers ShutDownSystem
 * to run at process exit.
 */
#include "Wexel/System.h"

#include <cstdarg>
#include <cstdlib>

#include "Wexel/Base.h"
#include "Wexel/GlObjects.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/sound/Sound.h"

namespace {

class OsClock : public SystemClock {
 public:
  int GetTime() override { return Os::GetTime(); }
  int64_t GetTimeMicro() override { return Os::GetTimeMicro(); }
  void Sleep(int ms) override { Os::Sleep(ms); }
  int GetRefreshRate() override { return Os::GetRefreshRate(); }
};

OsClock gOsClock;

// The millisecond clock wraps; differences and offsets are taken modulo 2^32
// so they stay right across the wrap.
int Elapsed(int later, int earlier) { return int(uint32_t(later) - uint32_t(earlier)); }
int Later(int time, int ms) { return int(uint32_t(time) + uint32_t(ms)); }
System* gSystem = nullptr;

// True when name ends in '.' followed by extension: "a.png" with "png" passes, while "png" alone
// has no room for the dot and fails.
bool HasExtension(const std::string& name, const std::string& extension) {
  size_t n = name.size(), e = extension.size();
  return n > e && name[n - e - 1] == '.' && name.compare(n - e, e, extension) == 0;
}

void ShutDownSystemAtExit() {
  // A fatal error raised from here on must not call exit() again.
  NoteProcessExiting();
  ShutDownSystem();
}

}  // namespace

// clock_ is declared before start_time_ and last_frame_start_, so it is already set when their
// initializers read it.
System::System()
    : window_(nullptr),
      clock_(&gOsClock),
      start_time_(clock_->GetTime()),
      last_frame_start_(start_time_),
      start_time_micro_(clock_->GetTimeMicro()) {
  window_ = new WexelWindow;
  sound_manager_ = std::make_unique<SoundManager>();
}

System::~System() {
  sound_manager_.reset();
  delete window_;
  window_ = nullptr;
  ReleaseFreeTypeLibrary();
  ClearFrameStyle();
  // The OS layer is shut down last, after everything built on it; this pairs with Os::Init in
  // InitSystem.
  Os::ShutDown();
}

int System::Think() {
  bool vsync = window_->GetVSync();
  // The display rate is asked for again after about 1000 ms of frame time, and at once on the
  // first vsync frame, since the countdown starts at 0.
  if (refresh_countdown_ <= 0 && vsync) {
    refresh_rate_ = clock_->GetRefreshRate();
    refresh_countdown_ = 1000;
  }

  int now = clock_->GetTime();
  if (vsync) {
    // Rates of 0 and 1 Hz mean the display did not say: pace by the swap alone.
    int period = refresh_rate_ >= 2 ? 1000 / refresh_rate_ : 0;
    // Example: at 60 Hz the period is 16 ms; with the last frame started at 1000 and the last swap
    // taking 4 ms, the target is 1020. At now = 1010 the loop sleeps 10 ms and then reads the
    // clock again, in case the sleep ended early.
    int target = Later(last_frame_start_, last_swap_time_ + period);
    while (Elapsed(target, now) > 0) {
      clock_->Sleep(Elapsed(target, now));
      now = clock_->GetTime();
    }
  }
  int dt = Elapsed(now, last_frame_start_);
  last_frame_start_ = now;
  refresh_countdown_ -= dt;

  SampleFrameRate(now);

  Os::PumpMessages();
  sound_manager_->Update();
  // The returned swap time is added to the pacing target in the next Think.
  last_swap_time_ = window_->Think(dt);
  ++frame_count_;
  return dt;
}

// Keeps up to kNumSamples (time, frame count) pairs at least 50 ms apart and sets the rate from
// the newest and oldest pair. Example: oldest at 0 ms with count 0 and newest at 950 ms with count
// 57 give 57 * 1000 / 950 = 60 fps. The first sample has no partner, so the rate stays unchanged.
void System::SampleFrameRate(int now) {
  bool is_empty = ring_index_ == 0 && !is_ring_full_;
  int previous = (ring_index_ + kNumSamples - 1) % kNumSamples;
  if (!is_empty && Elapsed(now, sample_times_[previous]) < 50) return;

  sample_times_[ring_index_] = now;
  sample_counts_[ring_index_] = frame_count_;
  // Until the ring has wrapped, the oldest entry is slot 0; after that it is the slot just past
  // the current one.
  int oldest = is_ring_full_ ? (ring_index_ + 1) % kNumSamples : 0;
  if (oldest != ring_index_) {
    int span = Elapsed(sample_times_[ring_index_], sample_times_[oldest]);
    if (span > 0)
      frame_rate_ = float(sample_counts_[ring_index_] - sample_counts_[oldest]) * 1000.0f /
                    float(span);
  }
  ring_index_ = (ring_index_ + 1) % kNumSamples;
  if (ring_index_ == 0) is_ring_full_ = true;
}

int System::GetTime() const { return Elapsed(clock_->GetTime(), start_time_); }

int64_t System::GetTimeMicro() const { return clock_->GetTimeMicro() - start_time_micro_; }

void System::Sleep(int ms) { Os::Sleep(ms); }

void System::MessageBox(const std::string& title, const std::string& message) {
  Os::MessageBox(title, message);
}

void System::MessageBoxF(const std::string& title, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = FormatV(fmt, args);
  va_end(args);
  MessageBox(title, message);
}

std::vector<DisplayMode> System::GetFullScreenModes(int min_width, int min_height) {
  std::vector<DisplayMode> modes;
  for (const DisplayMode& mode : Os::GetFullScreenModes())
    if (mode.first >= min_width && mode.second >= min_height) modes.push_back(mode);
  return modes;
}

std::vector<std::string> System::ListFiles(const std::string& directory,
                                           const std::vector<std::string>& extensions) {
  std::vector<std::string> names = Os::ListFiles(directory);
  if (extensions.empty()) return names;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    for (const std::string& extension : extensions) {
      if (HasExtension(name, extension)) {
        kept.push_back(name);
        break;
      }
    }
  }
  return kept;
}

std::vector<std::string> System::ListSubdirectories(const std::string& directory) {
  return Os::ListSubdirectories(directory);
}

void System::SetClockForTesting(SystemClock* clock) {
  clock_ = clock ? clock : &gOsClock;
  // Both starts are rebased, so GetTime and Think never mix values from two clocks.
  start_time_ = last_frame_start_ = clock_->GetTime();
  start_time_micro_ = clock_->GetTimeMicro();
}

System* system() { return gSystem; }

void InitSystem() {
  // Os::Init must come first, because the System constructor reads the clock and creates the
  // window.
  Os::Init();
  gSystem = new System;
  atexit(ShutDownSystemAtExit);
  InitDerivedKeys();
  InitDefaultFrameStyle(nullptr);
  SetLogFormatter(FormatLogLine, true);
  SetFatalErrorHandler(ShowFatalError, true);
}

void ShutDownSystem() {
  // The System stays reachable while it comes down (the window's teardown
  // may ask for it); a nested call from a failure in there does nothing.
  static bool is_shutting_down = false;
  if (!gSystem || is_shutting_down) return;
  is_shutting_down = true;
  delete gSystem;
  gSystem = nullptr;
  is_shutting_down = false;
}

// With a System, the prefix shows the frame count and the seconds since start; frame 12 at 3250 ms
// gives "[ 12f   3.250s ...". Without a System, a fixed marker takes their place.
std::string FormatLogLine(const char* file, int line, const std::string& message) {
  if (System* s = system()) {
    float seconds = float(s->GetTime()) / 1000.0f;
    return Format("[%3df %7.3fs %10s:%4d] %s\n", s->GetFrameCount(), double(seconds), file, line,
                  message.c_str());
  }
  return Format("[(sys uninit)  %10s:%4d] %s\n", file, line, message.c_str());
}

void ShowFatalError(const std::string& message) { System::MessageBox("Fatal Error", message); }
