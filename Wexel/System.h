// The one process-wide System: owns the window, runs the frame loop, paces
// frames to the display, counts the frame rate and gives the time since start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/platform/Os.h"

class SoundManager;
class WexelWindow;

// Where the frame loop reads its time and display rate; tests put a fake here.
class SystemClock {
 public:
  virtual ~SystemClock() = default;
  virtual int GetTime() = 0;  // ms, wrapping
  virtual int64_t GetTimeMicro() = 0;
  virtual void Sleep(int ms) = 0;
  virtual int GetRefreshRate() = 0;
};

class System {
 public:
  System();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Runs one frame and returns its time step in ms.
  int Think();

  int GetTime() const;  // ms since the System was created
  int64_t GetTimeMicro() const;
  static void Sleep(int ms);
  float GetFrameRate() const { return frame_rate_; }
  int GetFrameCount() const { return frame_count_; }
  WexelWindow* GetWindow() const { return window_; }

  static void MessageBox(const std::string& title, const std::string& message);
  static void MessageBoxF(const std::string& title, const char* fmt, ...)
      __attribute__((format(printf, 2, 3)));
  static std::vector<DisplayMode> GetFullScreenModes(int min_width, int min_height);
  // Extensions are given without their dot and compared case-sensitively.
  static std::vector<std::string> ListFiles(const std::string& directory,
                                            const std::vector<std::string>& extensions);
  static std::vector<std::string> ListSubdirectories(const std::string& directory);

  // Tests only: read time from another clock (null: the OS one again). The
  // start and the last frame start move to that clock's present.
  void SetClockForTesting(SystemClock* clock);

 private:
  static constexpr int kNumSamples = 20;

  void SampleFrameRate(int now);

  WexelWindow* window_;
  std::unique_ptr<SoundManager> sound_manager_;
  SystemClock* clock_;
  int frame_count_ = 0;
  int refresh_countdown_ = 0;
  int refresh_rate_ = 0;
  int last_swap_time_ = 0;
  int start_time_;
  int last_frame_start_;
  int64_t start_time_micro_;
  float frame_rate_ = 0;
  bool is_ring_full_ = false;
  int ring_index_ = 0;
  int sample_counts_[kNumSamples] = {};
  int sample_times_[kNumSamples] = {};
};

// Null before InitSystem and after ShutDownSystem.
System* system();

void InitSystem();
// Does nothing when there is no System, so the explicit call and the one
// registered for process exit do not clash.
void ShutDownSystem();

std::string FormatLogLine(const char* file, int line, const std::string& message);
void ShowFatalError(const std::string& message);
