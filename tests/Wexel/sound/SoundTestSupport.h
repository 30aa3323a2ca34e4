// Helpers for the sound tests: sound files made in memory, and a way to run a
// test body against a chosen output backend. OpenAL reads its configuration
// once per process, so each backend gets a child process of its own.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Wexel/platform/InputStream.h"

namespace sound_test {

// No backend at all: the road of a machine without a sound card.
constexpr const char* kNoDevice = "none";
constexpr const char* kNullDevice = "null";

// Runs body in a freshly started copy of the current test whose OpenAL uses
// the given drivers; the child's failures fail the test. A fresh process, not
// a fork, because OpenAL reads its environment only once per process and
// another test may already have started it here.
inline void RunWithBackend(const char* drivers, const std::function<void()>& body) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [&] {
    setenv("ALSOFT_DRIVERS", drivers, 1);
    unsetenv("ALSOFT_CONF");
    // The child prints no results of its own: collect them and show them on
    // stderr, which the parent reports.
    testing::TestPartResultArray results;
    {
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
      body();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
      const testing::TestPartResult& result = results.GetTestPartResult(i);
      if (!result.failed()) continue;
      ++failures;
      fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
              result.line_number(), result.message());
    }
    fflush(nullptr);
    _exit(failures ? 1 : 0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "")
      << "the run with the " << drivers << " backend failed";
  GTEST_FLAG_SET(death_test_style, style);
}

// ---- Sound files in memory ----

struct MemoryFile {
  std::vector<unsigned char> bytes;
  sf_count_t position = 0;
};

inline sf_count_t FileLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
inline sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->position
                    : whence == SEEK_END ? static_cast<sf_count_t>(f->bytes.size())
                                         : 0;
  if (base + offset < 0) return -1;
  f->position = base + offset;
  return f->position;
}
inline sf_count_t FileRead(void* out, sf_count_t count, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->position));
  if (n > 0) memcpy(out, f->bytes.data() + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}
inline sf_count_t FileWrite(const void* in, sf_count_t count, void* user) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  size_t end = static_cast<size_t>(f->position + count);
  if (end > f->bytes.size()) f->bytes.resize(end);
  memcpy(f->bytes.data() + f->position, in, static_cast<size_t>(count));
  f->position += count;
  return count;
}
inline sf_count_t FileTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// A sine tone of the given period (in frames), encoded by libsndfile.
inline std::vector<unsigned char> EncodeTone(int format, int channels, int frames,
                                             double amplitude, double period = 100,
                                             int rate = 44100) {
  MemoryFile file;
  SF_VIRTUAL_IO io{FileLength, FileSeek, FileRead, FileWrite, FileTell};
  SF_INFO info;
  memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (!sf) return {};
  std::vector<float> samples(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    float v = static_cast<float>(amplitude * std::sin(2 * M_PI * i / period));
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = v;
  }
  sf_writef_float(sf, samples.data(), frames);
  sf_close(sf);
  return file.bytes;
}

inline std::vector<unsigned char> ShortWav(int frames = 441) {
  return EncodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, frames, 0.5);
}

inline InputStream MemoryStream(const std::vector<unsigned char>& bytes) {
  void* block = malloc(std::max<size_t>(1, bytes.size()));
  if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
  return InputStream(
      new MemoryInputStreamController(block, static_cast<int>(bytes.size()), true));
}

// Polls until done() holds, however long a busy machine makes the mixer
// take; what never comes is left to the test runner's timeout. True, for
// the callers' checks.
inline bool WaitFor(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

inline long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace sound_test
