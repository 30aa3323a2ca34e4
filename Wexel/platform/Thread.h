// Threads, the re-entrant lock and a byte ring between two threads.
// Flags are polled with yields rather than waited on: the only user, the
// input poller, stops within one poll interval anyway.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

class Thread {
 public:
  Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Only after the body has returned: RequestStop, Join, then delete.
  virtual ~Thread();

  // Returns at once. False when no thread could be started; the object is
  // then not running and may be started again.
  bool Start();
  void RequestStop() { stop_requested_.store(true, std::memory_order_release); }
  bool IsStopRequested() const { return stop_requested_.load(std::memory_order_acquire); }
  bool IsRunning() const { return is_running_.load(std::memory_order_acquire); }
  // Waits until the body has returned.
  void Join();

 protected:
  virtual void Run() = 0;

 private:
  static void Procedure(Thread* thread);

  std::atomic<bool> stop_requested_;
  std::atomic<bool> is_running_;
};

// The thread that holds it may take it again.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
};

// Holds a Mutex for one scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mutex_->Unlock(); }

 private:
  Mutex* mutex_;
};

// A byte ring for exactly one writer thread and one reader thread. One byte
// of the block stays free so that equal positions mean empty.
class ThreadBuffer {
 public:
  explicit ThreadBuffer(int capacity);
  ThreadBuffer(const ThreadBuffer&) = delete;
  ThreadBuffer& operator=(const ThreadBuffer&) = delete;

  // Each waits until the whole request fits; n may not exceed the capacity.
  void Write(const void* src, int n);
  void Read(void* dst, int n);

 private:
  int Available(int write, int read) const { return (write - read + size_) % size_; }

  std::unique_ptr<unsigned char[]> data_;
  std::atomic<int> write_;
  std::atomic<int> read_;
  int size_;
};
