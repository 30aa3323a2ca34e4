// Small reading aids shared by the image readers.
#pragma once

#include <cstring>

#include "Wexel/platform/InputStream.h"

// The first n bytes at the current position, which stays where it is.
inline bool PeekBytes(const InputStream& stream, int n, unsigned char* out) {
  return stream->ReadAt(0, 1, n, out) == n;
}

// Reads a stream in large blocks so that byte-at-a-time formats do not pay a
// virtual call (or a locked fread) per byte. Bytes taken from the stream but
// not used are handed back when the reader goes, so the stream ends up just
// after the last byte the decoder consumed.
class BufferedBytes {
 public:
  explicit BufferedBytes(const InputStream& stream) : stream_(stream) {}
  BufferedBytes(const BufferedBytes&) = delete;
  BufferedBytes& operator=(const BufferedBytes&) = delete;
  ~BufferedBytes() {
    if (end_ > next_) stream_->Skip(-static_cast<int>(end_ - next_));
  }

  bool Get(unsigned char* byte) {
    if (next_ == end_ && !Refill()) return false;
    *byte = *next_++;
    return true;
  }

  // Copies up to n bytes; returns how many there were.
  int Read(unsigned char* out, int n) {
    int done = 0;
    while (done < n) {
      if (next_ == end_ && !Refill()) break;
      int chunk = static_cast<int>(end_ - next_);
      if (chunk > n - done) chunk = n - done;
      memcpy(out + done, next_, chunk);
      next_ += chunk;
      done += chunk;
    }
    return done;
  }

  // True once every byte of the stream has been handed out.
  bool AtEnd() { return next_ == end_ && !Refill(); }

 private:
  bool Refill() {
    const int got = stream_->Read(1, sizeof buffer_, buffer_);
    next_ = buffer_;
    end_ = buffer_ + (got > 0 ? got : 0);
    return got > 0;
  }

  const InputStream& stream_;
  unsigned char buffer_[16384];
  const unsigned char* next_ = buffer_;
  const unsigned char* end_ = buffer_;
};
