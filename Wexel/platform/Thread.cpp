#include "Wexel/platform/Thread.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

#include "Wexel/Base.h"

namespace {

const char kUnit[] = "Wexel/Thread";
const char kHeaderUnit[] = "Wexel/Thread.h";

void Yield() { std::this_thread::yield(); }

}  // namespace

// ---- Thread ----

Thread::Thread() : stop_requested_(false), is_running_(false) {}

Thread::~Thread() { WX_ASSERT_AT(kHeaderUnit, 18, !is_running_); }

bool Thread::Start() {
  WX_ASSERT_AT(kUnit, 12, !is_running_);
  stop_requested_.store(false, std::memory_order_release);
  is_running_.store(true, std::memory_order_release);
  try {
    // Join polls the flag, so the OS thread itself is never waited on.
    std::thread(&Thread::Procedure, this).detach();
  } catch (const std::system_error& error) {
    // Otherwise Join would wait forever for a body that never runs.
    is_running_.store(false, std::memory_order_release);
    WX_LOG(kUnit, "Could not start a thread: %s", error.what());
    return false;
  }
  return true;
}

void Thread::Join() {
  while (IsRunning()) Yield();
}

void Thread::Procedure(Thread* thread) {
  thread->Run();
  // The object may be deleted as soon as this is seen: touch nothing after it.
  thread->is_running_.store(false, std::memory_order_release);
}

// ---- ThreadBuffer ----

ThreadBuffer::ThreadBuffer(int capacity)
    : write_(0), read_(0), size_(capacity >= 0 && capacity < INT_MAX ? capacity + 1 : 1) {
  WX_ASSERT(kUnit, capacity >= 0 && capacity < INT_MAX);
  data_.reset(new unsigned char[static_cast<size_t>(size_)]);
}

// Each side owns its own position; the other side's is loaded with acquire
// so the bytes it copied (or freed) are settled before we touch them.
void ThreadBuffer::Write(const void* src, int n) {
  // A request larger than the ring could never be served.
  WX_ASSERT(kUnit, n >= 0 && n <= size_ - 1);
  int write = write_.load(std::memory_order_relaxed);
  while (Available(write, read_.load(std::memory_order_acquire)) + n > size_ - 1) Yield();

  const auto* bytes = static_cast<const unsigned char*>(src);
  int first = std::min(n, size_ - write);
  memcpy(&data_[static_cast<size_t>(write)], bytes, static_cast<size_t>(first));
  memcpy(&data_[0], bytes + first, static_cast<size_t>(n - first));
  write_.store((write + n) % size_, std::memory_order_release);
}

void ThreadBuffer::Read(void* dst, int n) {
  WX_ASSERT(kUnit, n >= 0 && n <= size_ - 1);
  int read = read_.load(std::memory_order_relaxed);
  while (Available(write_.load(std::memory_order_acquire), read) < n) Yield();

  auto* bytes = static_cast<unsigned char*>(dst);
  int first = std::min(n, size_ - read);
  memcpy(bytes, &data_[static_cast<size_t>(read)], static_cast<size_t>(first));
  memcpy(bytes + first, &data_[0], static_cast<size_t>(n - first));
  read_.store((read + n) % size_, std::memory_order_release);
}
