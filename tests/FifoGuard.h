// A FIFO for tests of code that must refuse one without blocking. Should the
// code block on opening it all the same, the guard sees the calling thread
// waiting in the open for the FIFO's other end and takes that end, so that
// the test fails instead of hanging. However slowly the call runs, it is
// helped only when it is blocked there.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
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

  // Runs call on this thread; false when it returned only because the guard
  // opened the other end for it.
  template <typename Call>
  bool ReturnsAlone(End end, Call call) {
    const pid_t caller = static_cast<pid_t>(syscall(SYS_gettid));
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, helped = false;
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(mutex);
      // The interval only paces the look at the caller: no wait ends here.
      while (!changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) {
        if (!WaitsForPartner(caller)) continue;
        helped = true;
        // A blocked reader gets a writer that leaves at once (end of file);
        // a blocked writer gets a reader that stays until the call is over.
        const int fd = open(path_.c_str(), (end == kReads ? O_RDWR : O_RDONLY) | O_NONBLOCK);
        if (end == kReads && fd >= 0) close(fd);
        changed.wait(lock, [&] { return done; });
        if (end == kWrites && fd >= 0) close(fd);
        return;
      }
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
  // True while the thread sleeps in an open of a FIFO whose other end no
  // one holds: the kernel names that wait in the thread's wchan.
  static bool WaitsForPartner(pid_t tid) {
    std::ifstream wchan("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where == "wait_for_partner";
  }

  std::string path_;
  bool made_ = false;
};
