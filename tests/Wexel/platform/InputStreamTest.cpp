/*
 * Exercises InputStream, a copyable handle over a shared stream controller, against both a memory
 * block and a temporary file through one parameterised fixture, so each behaviour is checked for
 * both sources. Helpers build little-endian byte images (counting bytes, raw typed values,
 * length-prefixed strings), and the fixture turns each image into a stream; files it writes are
 * unlinked in TearDown. Death tests install a fatal handler that wraps the message in FATAL<...>
 * so the expected text can be matched to its end. Single-source tests cover refused file names,
 * handle reference counting, and sources whose length is unknown or overstated.
 */
#include "Wexel/platform/InputStream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "TempTree.h"
#include "Wexel/Base.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i holds i truncated to 8 bits, so for n above 256 the values wrap: Iota(300) has 43 at
// index 299.
Bytes Iota(int n) {
  Bytes bytes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  return bytes;
}

// Appends exactly sizeof(T) bytes with no padding or prefix: a double adds 8, an int16_t adds 2, a
// char adds 1.
template <typename T>
void Append(Bytes* bytes, T value) {
  unsigned char raw[sizeof(T)];
  memcpy(raw, &value, sizeof raw);  // the test machine is little-endian, as the format
  bytes->insert(bytes->end(), raw, raw + sizeof raw);
}

// Writes the 2-byte length prefix and then the text as given; length need not match text.size(),
// which lets tests build negative or overlong headers, and embedded zero bytes are copied too.
void AppendString(Bytes* bytes, int16_t length, const std::string& text) {
  Append(bytes, length);
  bytes->insert(bytes->end(), text.begin(), text.end());
}

// A memory block copied into malloc'd storage, so the stream owns it.
InputStreamController* NewMemorySource(const Bytes& bytes) {
  // malloc(0) may return null, so an empty image still gets a one-byte block while the length
  // handed on stays 0.
  void* block = malloc(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
  return new MemoryInputStreamController(block, static_cast<int>(bytes.size()), true);
}

// A source that cannot tell its length, like a pipe.
class UnknownLengthSource : public MemoryInputStreamController {
 public:
  using MemoryInputStreamController::MemoryInputStreamController;
  // A length of -1 makes ReadWholeStream read without knowing the size up front.
  int GetLength() override { return -1; }
};

// Reports its own destruction so tests can see when the last handle let go.
class WatchedSource : public MemoryInputStreamController {
 public:
  // Passes false so the controller does not take ownership of the caller's bytes; the flag pointed
  // to by deleted must outlive this source.
  WatchedSource(const void* data, int length, bool* deleted)
      : MemoryInputStreamController(data, length, false), deleted_(deleted) {}
  ~WatchedSource() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// ---- Both sources through one table ----

enum class Source { kMemory, kFile };

// Names the two instantiations Memory and File in test names instead of by index.
std::string SourceName(const testing::TestParamInfo<Source>& info) {
  return info.param == Source::kMemory ? "Memory" : "File";
}

// Each Make call creates an independent stream; for files the path is numbered by how many files
// the test already made, so two streams in one test never share a file.
class StreamTest : public testing::TestWithParam<Source> {
 protected:
  // The test body, and so every stream in it, has ended before this runs, so files are unlinked
  // after the streams over them are gone.
  void TearDown() override {
    for (const std::string& path : files_) unlink(path.c_str());
  }

  bool IsFile() const { return GetParam() == Source::kFile; }

  // Memory: bytes copied into an owned block. File: bytes written under gtest's temp folder with
  // the process id in the name, so concurrent runs of the binary don't collide, then opened by
  // path.
  InputStream Make(const Bytes& bytes) {
    if (!IsFile()) return InputStream(NewMemorySource(bytes));
    std::string path = testing::TempDir() + "stream_" + std::to_string(getpid()) + "_" +
                       std::to_string(files_.size()) + ".bin";
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, file);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    files_.push_back(path);
    return InputStream(path);
  }

 private:
  std::vector<std::string> files_;
};

TEST_P(StreamTest, ReadsWholeItemsOnly) {
  InputStream stream = Make(Iota(10));
  ASSERT_TRUE(stream->IsValid());
  EXPECT_EQ(10, stream->GetLength());

  unsigned char buffer[12] = {};
  // Three 4-byte items are asked for but only 10 bytes exist: two whole items (8 bytes) are read,
  // the partial third is not, and the position stops at 8.
  EXPECT_EQ(2, stream->Read(4, 3, buffer));
  EXPECT_EQ(8, stream->GetPosition());
  EXPECT_EQ(7, buffer[7]);
  // Two bytes remain, less than one 4-byte item, so nothing is read.
  EXPECT_EQ(0, stream->Read(4, 1, buffer));

  // Sizes and counts below one read nothing (a zero size used to divide by zero).
  InputStream other = Make(Iota(10));
  EXPECT_EQ(0, other->Read(0, 3, buffer));
  EXPECT_EQ(0, other->Read(1, 0, buffer));
  EXPECT_EQ(0, other->Read(1, -2, buffer));
  // None of the refused reads moved the position.
  EXPECT_EQ(0, other->GetPosition());
}

TEST_P(StreamTest, SkipForwardBackwardAndPastEitherEnd) {
  InputStream stream = Make(Iota(10));
  ASSERT_TRUE(stream->Skip(8));

  // Past the end: memory stops at the end and says so; a file may seek there.
  EXPECT_EQ(IsFile(), stream->Skip(5));
  // A file seeks to 8+5 = 13; memory stops at its length 10.
  int at_end = IsFile() ? 13 : 10;
  EXPECT_EQ(at_end, stream->GetPosition());

  EXPECT_TRUE(stream->Skip(-4));
  EXPECT_EQ(at_end - 4, stream->GetPosition());

  // Before the start is refused and the position stays.
  EXPECT_FALSE(stream->Skip(-(at_end - 4) - 1));
  EXPECT_EQ(at_end - 4, stream->GetPosition());
  EXPECT_TRUE(stream->Skip(-(at_end - 4)));
  EXPECT_EQ(0, stream->GetPosition());
}

TEST_P(StreamTest, ReadAtLeavesThePosition) {
  InputStream stream = Make(Iota(10));
  ASSERT_TRUE(stream->Skip(4));

  unsigned char two[2] = {};
  // The offset is relative to the current position 4, so two 1-byte items come from bytes 4 and 5.
  EXPECT_EQ(2, stream->ReadAt(0, 1, 2, two));
  EXPECT_EQ(4, two[0]);
  EXPECT_EQ(5, two[1]);
  EXPECT_EQ(4, stream->GetPosition());

  // Offset -2 from position 4 reads one 2-byte item from bytes 2 and 3; the count is in items, not
  // bytes.
  EXPECT_EQ(1, stream->ReadAt(-2, 2, 1, two));
  EXPECT_EQ(2, two[0]);
  EXPECT_EQ(3, two[1]);
  EXPECT_EQ(4, stream->GetPosition());

  // Before the start, or past the end: nothing is read, nothing moves.
  unsigned char untouched[2] = {0xEE, 0xEE};
  // 4-5 = -1 lies before the start and 4+20 = 24 past the 10-byte end.
  EXPECT_EQ(0, stream->ReadAt(-5, 1, 2, untouched));
  EXPECT_EQ(0, stream->ReadAt(20, 1, 2, untouched));
  EXPECT_EQ(0xEE, untouched[0]);
  EXPECT_EQ(4, stream->GetPosition());

  // The sequential read that follows still starts where it was.
  EXPECT_EQ(4, stream.ReadChar());
}

TEST_P(StreamTest, TypedValuesSequentialAndAtOffset) {
  // Layout: double at 0, float at 8, int64 at 12, int32 at 20, int16 at 24, char at 26, the byte 7
  // at 27, string header at 28 and its text at 30, 35 bytes in all.
  Bytes bytes;
  Append(&bytes, 2.5);
  Append(&bytes, -1.25f);
  Append(&bytes, static_cast<int64_t>(-1234567890123LL));
  Append(&bytes, static_cast<int32_t>(-70000));
  Append(&bytes, static_cast<int16_t>(-2));
  Append(&bytes, static_cast<char>('q'));
  Append(&bytes, static_cast<unsigned char>(7));
  AppendString(&bytes, 5, "hello");
  InputStream stream = Make(bytes);

  // At offsets first: none of them moves the position.
  EXPECT_EQ(-70000, stream.ReadInt(20));
  EXPECT_EQ(-2, stream.ReadShort(24));
  EXPECT_EQ("hello", stream.ReadString(28));
  EXPECT_EQ(2.5, stream.ReadDouble(0));
  EXPECT_EQ(0, stream->GetPosition());

  EXPECT_EQ(2.5, stream.ReadDouble());
  EXPECT_EQ(-1.25f, stream.ReadFloat());
  EXPECT_EQ(-1234567890123LL, stream.ReadInt64());
  EXPECT_EQ(-70000, stream.ReadInt());
  EXPECT_EQ(-2, stream.ReadShort());
  EXPECT_EQ('q', stream.ReadChar());
  // The stored byte 7 reads as true.
  EXPECT_TRUE(stream.ReadBool());
  EXPECT_EQ("hello", stream.ReadString());
  EXPECT_EQ(static_cast<int>(bytes.size()), stream->GetPosition());

  // Offsets are relative to the current position.
  EXPECT_EQ(-1.25f, stream.ReadFloat(8 - static_cast<int>(bytes.size())));
}

TEST_P(StreamTest, StringsStopAtZeroAndRefuseBadLengths) {
  Bytes bytes;
  // The header promises 4 bytes; the string ends at the embedded zero, yet all 4 are consumed,
  // leaving the position at 2+4 = 6.
  AppendString(&bytes, 4, std::string("ab\0c", 4));
  AppendString(&bytes, -1, "");
  AppendString(&bytes, 9, "short");
  InputStream stream = Make(bytes);

  std::string out = "unchanged";
  EXPECT_TRUE(stream.TryReadString(&out));
  EXPECT_EQ("ab", out);
  EXPECT_EQ(6, stream->GetPosition());

  out = "unchanged";
  // Header -1: a negative length is refused and out keeps its value.
  EXPECT_FALSE(stream.TryReadString(&out));
  EXPECT_EQ("unchanged", out);
  EXPECT_FALSE(stream.TryReadString(&out));  // 9 promised, 5 there
  EXPECT_EQ("unchanged", out);

  // An offset of minus the current position points at byte 0, whatever the failed reads left the
  // position at, and re-reads the first string.
  EXPECT_TRUE(stream.TryReadString(-stream->GetPosition(), &out));
  EXPECT_EQ("ab", out);
}

TEST_P(StreamTest, ReadWholeStreamFromThePosition) {
  InputStream stream = Make(Iota(300));
  ASSERT_TRUE(stream->Skip(100));
  unsigned char* data = nullptr;
  // 100 of 300 bytes are skipped, so 200 come back starting from byte 100.
  ASSERT_EQ(200, ReadWholeStream(stream, &data));
  EXPECT_EQ(100, data[0]);
  EXPECT_EQ(43, data[199]);  // 299 mod 256
  free(data);

  // At the end: no bytes, but a real block.
  ASSERT_EQ(0, ReadWholeStream(stream, &data));
  EXPECT_NE(nullptr, data);
  free(data);
}

TEST_P(StreamTest, CopiesShareOnePosition) {
  InputStream first = Make(Iota(10));
  // A copy is another handle on the same source, not a new stream: reads through either advance
  // one shared position.
  InputStream second = first;
  EXPECT_EQ(0, first.ReadChar());
  EXPECT_EQ(1, second.ReadChar());
  EXPECT_EQ(2, first->GetPosition());

  InputStream third = Make(Iota(3));
  // Assignment lets go of third's 3-byte stream and joins first's, which stands at 2.
  third = first;
  EXPECT_EQ(2, third.ReadChar());
  // third's read moved the position that second sees to 3.
  EXPECT_EQ(3, second->GetPosition());
}

// Each TEST_P runs twice, once named Memory and once File.
INSTANTIATE_TEST_SUITE_P(BothSources, StreamTest,
                         testing::Values(Source::kMemory, Source::kFile), SourceName);

// ---- Fatal messages of the typed readers ----

using StreamDeathTest = StreamTest;

// The closing > lets each death-test pattern end with \\.> and so match the message up to its
// final full stop.
void MessageToStderr(const std::string& message) {
  fprintf(stderr, "FATAL<%s>", message.c_str());
}

TEST_P(StreamDeathTest, ShortReadsEndTheProcessWithThePosition) {
  // From position 1 only 2 bytes remain, so every 4- and 8-byte read fails there; the offset cases
  // report the absolute place of the failed read, e.g. ReadInt(1) gives 2 and ReadBool(2) gives 3.
  struct Case {
    const char* name;
    std::function<void(const InputStream&)> read;
    std::string message;
  };
  // Each case runs on a 3-byte stream standing at position 1 (a string
  // header there promises 300 bytes). A partial item is not consumed.
  const Case cases[] = {
      {"double", [](const InputStream& s) { s.ReadDouble(); }, "double value .* position 1"},
      {"float", [](const InputStream& s) { s.ReadFloat(); }, "float value .* position 1"},
      {"int64", [](const InputStream& s) { s.ReadInt64(); }, "int64 value .* position 1"},
      {"int", [](const InputStream& s) { s.ReadInt(); }, "int value .* position 1"},
      {"short at end",
       [](const InputStream& s) {
         // Skipping from 1 to 3 leaves no byte at all, so even a short or a char fails and the
         // message reports 3.
         s->Skip(2);
         s.ReadShort();
       },
       "short value .* position 3"},
      {"char at end",
       [](const InputStream& s) {
         s->Skip(2);
         s.ReadChar();
       },
       "char value .* position 3"},
      {"bool past end", [](const InputStream& s) { s.ReadBool(2); }, "bool value .* position 3"},
      {"int at offset", [](const InputStream& s) { s.ReadInt(1); }, "int value .* position 2"},
      {"string", [](const InputStream& s) { s.ReadString(); }, "string value .* position 3"},
      {"string at offset", [](const InputStream& s) { s.ReadString(-1); },
       "string value .* position 0"},
  };
  // Each case builds its own stream before EXPECT_EXIT, so the Skip(1) made in one child never
  // shows in the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputStream stream = Make({0x00, 0x2C, 0x01});
    // The handler is installed inside the child only, leaving the parent's fatal handling
    // unchanged.
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(MessageToStderr, false);
          stream->Skip(1);
          c.read(stream);
        },
        testing::ExitedWithCode(255), c.message + "\\.>");
  }

  // An empty image has no byte at all, so the int read fails at position 0.
  InputStream empty = Make({});
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(MessageToStderr, false);
        empty.ReadInt();
      },
      testing::ExitedWithCode(255),
      "FATAL<Error reading int value from input stream at position 0\\.>");
}

INSTANTIATE_TEST_SUITE_P(BothSources, StreamDeathTest,
                         testing::Values(Source::kMemory, Source::kFile), SourceName);

// ---- Single-source behaviour ----

TEST(FileStream, MissingFilesAndFoldersAreInvalidAndHarmless) {
  // One path whose folder does not exist and one that names a folder; both must give an invalid
  // stream.
  for (const std::string& name : {std::string("/nonexistent/none.bin"), testing::TempDir()}) {
    SCOPED_TRACE(name);
    // Every operation on the invalid stream returns its failure value and the length is negative.
    InputStream stream(name);
    EXPECT_FALSE(stream->IsValid());
    unsigned char byte = 0;
    EXPECT_EQ(0, stream->Read(1, 1, &byte));
    EXPECT_EQ(0, stream->ReadAt(0, 1, 1, &byte));
    EXPECT_FALSE(stream->Skip(1));
    EXPECT_LT(stream->GetLength(), 0);
  }
}

// Loaders open what scripts name: only a regular file under exactly that
// name, never a device, a FIFO (which would block) or the file named by the
// text before a 0 byte.
TEST(FileStream, OnlyRegularFilesUnderTheWholeNameAreOpened) {
  TempTree tree;
  tree.File("real.bin", "abc");
  FifoGuard fifo(tree.Path("pipe.bin"));
  ASSERT_TRUE(fifo.made());
  EXPECT_TRUE(InputStream(tree.Path("real.bin"))->IsValid());
  // Both the std::string and the const char* constructors accept the path.
  EXPECT_TRUE(InputStream(tree.Path("real.bin").c_str())->IsValid());
  // std::string keeps the embedded zero, so the whole name reaches InputStream, not only the part
  // before the zero.
  for (const std::string& name : {std::string("/dev/zero"), tree.Path("real.bin") + '\0' + "x"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(InputStream(name)->IsValid());
  }
  // valid starts true so the test cannot pass unless the lambda ran and stored false.
  bool valid = true;
  EXPECT_TRUE(fifo.ReturnsAlone(FifoGuard::kReads,
                                [&] { valid = InputStream(tree.Path("pipe.bin"))->IsValid(); }));
  EXPECT_FALSE(valid);
}

TEST(MemoryStream, HandlesCountReferencesAcrossCopyAndAssignment) {
  static const unsigned char kBytes[] = {1, 2, 3};
  bool a_deleted = false;
  bool b_deleted = false;
  {
    // kBytes is static and WatchedSource passes ownership false, so deleting a source frees none
    // of these bytes.
    InputStream a(new WatchedSource(kBytes, 3, &a_deleted));
    {
      InputStream copy(a);
      InputStream b(new WatchedSource(kBytes, 3, &b_deleted));
      b = b;  // self-assignment keeps the source
      EXPECT_EQ(1, b.ReadChar());
      b = a;  // b's old source had no other holder
      EXPECT_TRUE(b_deleted);
      EXPECT_FALSE(a_deleted);
    }
    // copy has gone out of scope but a still holds the source.
    EXPECT_FALSE(a_deleted);
  }
  // a was the last handle, so the source is deleted here.
  EXPECT_TRUE(a_deleted);
}

TEST(MemoryStream, UnknownLengthIsReadThroughGrowingBlocks) {
  // Sizes 0, exactly 256 and 600, each read through the -1 length path, must come back complete
  // and byte for byte.
  for (int size : {0, 256, 600}) {
    SCOPED_TRACE(size);
    Bytes bytes = Iota(size);
    InputStream stream(new UnknownLengthSource(bytes.data(), size, false));
    unsigned char* data = nullptr;
    ASSERT_EQ(size, ReadWholeStream(stream, &data));
    // Even an empty read hands back a block for the caller to free.
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(bytes, Bytes(data, data + size));
    free(data);
  }
}

TEST(MemoryStream, ShortReadGivesOnlyTheBytesThatArrived) {
  // Claims 100 bytes but delivers 40: the caller must not get 60 unset ones.
  class Liar : public MemoryInputStreamController {
   public:
    using MemoryInputStreamController::MemoryInputStreamController;
    int GetLength() override { return 100; }
  };
  Bytes bytes = Iota(40);
  // The controller holds 40 bytes; only GetLength overstates them as 100.
  InputStream stream(new Liar(bytes.data(), 40, false));
  unsigned char* data = nullptr;
  EXPECT_EQ(40, ReadWholeStream(stream, &data));
  free(data);
}

}  // namespace
