// A FIFO for tests of code that must refuse one without blocking. Should the
// code block on opening it all the same, the guard takes the other end after
// a generous deadline, so that the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoGuard {
 public:
  // The end that the code under test would open if it took the FIFO.
  enum End { kReads, kWrites };

  explicit FifoGuard(std::string path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  bool made() const { return made_; }

  // Runs call; false when it returned only because the guard opened the
  // other end for it.
  template <typename Call>
  bool ReturnsAlone(End end, Call call) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, helped = false;
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
      helped = true;
      // A blocked reader gets a writer that leaves at once (end of file); a
      // blocked writer gets a reader that stays until the call is over.
      const int fd = open(path_.c_str(), (end == kReads ? O_RDWR : O_RDONLY) | O_NONBLOCK);
      if (end == kReads && fd >= 0) close(fd);
      changed.wait(lock, [&] { return done; });
      if (end == kWrites && fd >= 0) close(fd);
    });
    call();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    changed.notify_all();
    guard.join();
    return !helped;
  }

 private:
  std::string path_;
  bool made_ = false;
};
