// Byte sources for every loader (images, fonts, sounds): a file or a memory
// block behind one reference-counted handle, plus little-endian typed reads.
// Positions and counts are int; a position that would fall before the start
// is refused rather than read.
#pragma once

#include <cstdio>
#include <string>

class InputStreamController {
 public:
  InputStreamController() = default;
  InputStreamController(const InputStreamController&) = delete;
  InputStreamController& operator=(const InputStreamController&) = delete;

  virtual bool IsValid() const = 0;
  virtual int GetPosition() const = 0;
  // Negative when the source cannot tell.
  virtual int GetLength() = 0;
  // False when the move was refused or stopped at the end.
  virtual bool Skip(int n) = 0;
  // Returns whole items read; a size or count below 1 reads nothing.
  virtual int Read(int size, int count, void* buffer) = 0;
  // Reads at offset from the current position and leaves the position as it was.
  virtual int ReadAt(int offset, int size, int count, void* buffer) = 0;
  virtual ~InputStreamController() = default;

 private:
  friend class InputStream;
  int ref_count_ = 0;
};

class FileInputStreamController : public InputStreamController {
 public:
  explicit FileInputStreamController(const char* file_name);
  explicit FileInputStreamController(const std::string& file_name);
  ~FileInputStreamController() override;

  bool IsValid() const override;
  int GetPosition() const override;
  int GetLength() override;
  bool Skip(int n) override;
  int Read(int size, int count, void* buffer) override;
  int ReadAt(int offset, int size, int count, void* buffer) override;

 private:
  FILE* file_;
};

class MemoryInputStreamController : public InputStreamController {
 public:
  // With owns_data the block must come from malloc; it is freed with the source.
  MemoryInputStreamController(const void* data, int length, bool owns_data);
  ~MemoryInputStreamController() override;

  bool IsValid() const override;
  int GetPosition() const override;
  int GetLength() override;
  bool Skip(int n) override;
  int Read(int size, int count, void* buffer) override;
  int ReadAt(int offset, int size, int count, void* buffer) override;

 private:
  const unsigned char* data_;
  int position_;
  int length_;
  bool owns_data_;
};

// Copies share one controller and therefore one read position.
class InputStream {
 public:
  InputStream(const char* file_name);
  InputStream(const std::string& file_name);
  // Takes ownership of a freshly made controller.
  explicit InputStream(InputStreamController* controller);
  InputStream(const InputStream& other);
  InputStream& operator=(const InputStream& other);
  ~InputStream();

  InputStreamController* controller() const { return controller_; }
  InputStreamController* operator->() const { return controller_; }

  // The typed readers end the process when the data runs out. The forms with
  // an offset read relative to the current position and do not move it.
  double ReadDouble() const;
  double ReadDouble(int offset) const;
  float ReadFloat() const;
  float ReadFloat(int offset) const;
  long long ReadInt64() const;
  long long ReadInt64(int offset) const;
  int ReadInt() const;
  int ReadInt(int offset) const;
  short ReadShort() const;
  short ReadShort(int offset) const;
  char ReadChar() const;
  char ReadChar(int offset) const;
  bool ReadBool() const;
  bool ReadBool(int offset) const;
  std::string ReadString() const;
  std::string ReadString(int offset) const;

  // A 16-bit length, then that many bytes; the text ends at the first zero
  // byte. Leaves *out alone on failure.
  bool TryReadString(std::string* out) const;
  bool TryReadString(int offset, std::string* out) const;

 private:
  void Release();

  InputStreamController* controller_;
};

// Reads from the current position to the end into a block from malloc that
// the caller frees. Returns the number of bytes in it (0 on failure, with
// *data null when nothing could be allocated).
int ReadWholeStream(const InputStream& stream, unsigned char** data);
