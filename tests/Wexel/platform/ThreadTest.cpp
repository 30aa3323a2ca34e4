/*
 * Checks the Thread base class, Mutex and ThreadBuffer: subclasses override Run, and the tests
 * drive Start, RequestStop, Join and IsRunning from outside, synchronising on atomics set inside
 * Run. Mutex is checked for re-entry by its holder and for exclusion between threads, ThreadBuffer
 * as a fixed-capacity ring whose writer waits while it is full. Death tests cover misuse that must
 * end the process, and a start the system refuses under an address-space limit.
 */
#include "Wexel/platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Wexel/Base.h"

namespace {

// Busy-waits with yields; used where a test must know that Run has been entered.
void SpinUntil(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

class QuickThread : public Thread {
 public:
  ~QuickThread() override = default;
  int runs() const { return runs_; }

 protected:
  void Run() override { ++runs_; }  // read only after Join

 private:
  int runs_ = 0;
};

// saw_stop_at_entry counts runs that began with a stop already requested; it must stay 0 to show
// that Start clears the previous request.
class LoopingThread : public Thread {
 public:
  std::atomic<bool> started{false};
  std::atomic<int> runs{0};
  std::atomic<int> saw_stop_at_entry{0};

 protected:
  void Run() override {
    if (IsStopRequested()) ++saw_stop_at_entry;
    ++runs;
    // started is set after runs is counted, so a test that waits on it also sees the count.
    started = true;
    while (!IsStopRequested()) std::this_thread::yield();
  }
};

TEST(Thread, QuickBodyJoinsAndCanBeDeleted) {
  auto* thread = new QuickThread;
  EXPECT_FALSE(thread->IsRunning());
  ASSERT_TRUE(thread->Start());
  thread->Join();
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(1, thread->runs());
  delete thread;
}

TEST(Thread, StopJoinAndRestartWithTheRequestCleared) {
  LoopingThread thread;
  for (int round = 1; round <= 2; ++round) {
    // Reset before Start so SpinUntil waits for this round's Run, not the last.
    thread.started = false;
    ASSERT_TRUE(thread.Start());
    SpinUntil(thread.started);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsStopRequested());
    thread.RequestStop();
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    // The request stays set after Join until the next Start.
    EXPECT_TRUE(thread.IsStopRequested());
  }
  EXPECT_EQ(2, thread.runs);
  // Round two entered Run with the request cleared.
  EXPECT_EQ(0, thread.saw_stop_at_entry);
}

TEST(Mutex, ReentrantAndExclusive) {
  Mutex mutex;
  mutex.Lock();
  mutex.Lock();  // the holder may take it again
  mutex.Unlock();
  mutex.Unlock();

  // Fully released: other threads take turns on an unguarded counter.
  int counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Two locks per iteration exercise re-entry under contention; a missed exclusion would
        // lose increments and leave counter below 40000.
        MutexLock outer(&mutex);
        MutexLock inner(&mutex);
        ++counter;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(40000, counter);
}

TEST(ThreadBuffer, WrapsAroundTheEndInOrder) {
  ThreadBuffer ring(4);
  const unsigned char first[3] = {1, 2, 3};
  const unsigned char second[3] = {4, 5, 6};
  unsigned char out[4] = {};

  ring.Write(first, 3);
  // Byte 3 stays queued after this read, so the next write starts after it and has to wrap.
  ring.Read(out, 2);
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(2, out[1]);
  ring.Write(second, 3);  // crosses the end of the 5-byte block
  ring.Read(out, 4);
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(4, out[1]);
  EXPECT_EQ(5, out[2]);
  EXPECT_EQ(6, out[3]);
}

TEST(ThreadBuffer, WriterWaitsOnAFullRingAndNeverOverwrites) {
  // A ring far smaller than the stream, with chunk sizes that do not divide
  // it, forces the writer to wait on a full ring again and again.
  const int kBytes = 30000;
  // Capacity 5 with 3-byte writes and 2-byte reads; 30000 divides by both, so the reader takes
  // exactly what the writer puts.
  ThreadBuffer ring(5);
  std::thread writer([&] {
    unsigned char chunk[3];
    for (int i = 0; i < kBytes; i += 3) {
      // Bytes run modulo 251, so the reader can compute the value every position must hold.
      for (int k = 0; k < 3; ++k) chunk[k] = static_cast<unsigned char>((i + k) % 251);
      ring.Write(chunk, 3);
    }
  });
  int mismatches = 0;
  unsigned char pair[2];
  for (int i = 0; i < kBytes; i += 2) {
    ring.Read(pair, 2);
    // Counting mismatches gives one expectation instead of thousands of failures.
    mismatches += pair[0] != i % 251;
    mismatches += pair[1] != (i + 1) % 251;
  }
  writer.join();
  EXPECT_EQ(0, mismatches);
}

// ---- Fatal misuse, and a thread the system refuses ----

void MessageToStderr(const std::string& message) { fprintf(stderr, "FATAL<%s>", message.c_str()); }

TEST(ThreadDeathTest, StartingOrDestroyingARunningThreadIsFatal) {
  // A second Start on a running thread hits the is-running assertion.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(MessageToStderr, false);
        LoopingThread thread;
        thread.Start();
        thread.Start();
      },
      testing::ExitedWithCode(255),
      "FATAL<Assertion failed on line #12 of file Wexel/Thread:\n\n!is_running_\\.>");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(MessageToStderr, false);
        auto* thread = new LoopingThread;
        thread->Start();
        SpinUntil(thread->started);  // the body must be inside Run, not still on its way
        delete thread;
      },
      testing::ExitedWithCode(255),
      "FATAL<Assertion failed on line #18 of file Wexel/Thread\\.h:\n\n!is_running_\\.>");
}

TEST(ThreadDeathTest, RequestsLargerThanTheRingAreFatal) {
  // A 5-byte write can never fit a ring of capacity 4, so it ends the process instead of waiting
  // forever.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(MessageToStderr, false);
        ThreadBuffer ring(4);
        unsigned char bytes[5] = {};
        ring.Write(bytes, 5);
      },
      testing::ExitedWithCode(255), "FATAL<Assertion failed .*Wexel/Thread:");
}

TEST(ThreadDeathTest, RefusedStartLeavesNothingToWaitFor) {
  // A fresh process, so no cached thread stack can satisfy the request.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // New threads get a 64 MiB default stack, while the address space is capped at the current size
  // plus 8 MiB, so the heap still works but no stack fits; the child then prints 0 for started,
  // running and runs, showing the start failed, nothing runs and Run never executed.
  EXPECT_EXIT(
      {
        // Room for the heap but not for a new thread's stack.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 64u << 20);
        pthread_setattr_default_np(&attr);
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(3);
        fclose(statm);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) + (8u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);

        QuickThread thread;
        bool started = thread.Start();
        if (!started && thread.IsRunning()) _exit(5);  // Join would never return
        thread.Join();
        fprintf(stderr, "started=%d running=%d runs=%d", started, thread.IsRunning(), thread.runs());
        _exit(0);
      },
      testing::ExitedWithCode(0), "started=0 running=0 runs=0");
}

}  // namespace
