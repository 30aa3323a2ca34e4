/*
 * Reads binary data from a file or a memory block through one controller contract. Read returns
 * the number of whole items copied and leaves the position after the last one, ReadAt reads at an
 * offset from the current position and then restores it, and Skip and GetLength report failure
 * rather than dying. InputStream is a reference-counted handle over a controller; its typed reads
 * decode little-endian values and end the program with a fatal error on a short read, while
 * TryReadString reports failure instead. ReadWholeStream copies the rest of a stream into a
 * malloc'd buffer that the caller frees.
 */
#include "Wexel/platform/InputStream.h"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"

namespace {

const char kUnit[] = "Wexel/InputStream";

// ---- File source helpers ----

// Positions beyond what an int can carry are reported as unknown.
int ToIntOffset(off_t offset) {
  // ftello's −1 failure falls into the negative case, so both unknown positions and positions
  // above INT_MAX become −1.
  return (offset < 0 || offset > INT_MAX) ? -1 : static_cast<int>(offset);
}

// ---- Typed reads ----

[[noreturn]] void FailRead(const char* type_name, long long position) {
  FatalErrorF("Error reading %s value from input stream at position %d.", type_name,
              static_cast<int>(position));
}

// Reads n little-endian bytes into an unsigned value, or dies with the
// reader's message. at_offset selects the form that leaves the position.
template <int N>
uint64_t ReadRaw(InputStreamController* source, const char* type_name, bool at_offset,
                 int offset) {
  unsigned char bytes[N];
  // A read counts only if the whole value arrived as one item.
  int items = at_offset ? source->ReadAt(offset, N, 1, bytes) : source->Read(N, 1, bytes);
  if (items != 1) {
    // In the offset form, the reported place is the offset added to the current position, since
    // ReadAt measures from there.
    FailRead(type_name, (at_offset ? static_cast<long long>(offset) : 0LL) + source->GetPosition());
  }
  uint64_t value = 0;
  // bytes[0] is least significant: bytes 01 02 read as 0x0201 = 513.
  for (int i = N - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

template <typename T>
T BitsAs(uint64_t bits) {
  static_assert(sizeof(T) <= sizeof(bits), "value wider than its bits");
  if constexpr (sizeof(T) == 4) {
    // Narrowing first takes the low 32 bits by value, so a float decodes the same whatever the
    // host's byte order.
    uint32_t narrow = static_cast<uint32_t>(bits);
    T value;
    memcpy(&value, &narrow, sizeof value);
    return value;
  } else {
    T value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }
}

bool TryReadStringAt(InputStreamController* source, bool at_offset, int offset,
                     std::string* out) {
  unsigned char header[2];
  int items = at_offset ? source->ReadAt(offset, 2, 1, header) : source->Read(2, 1, header);
  if (items != 1) return false;
  // The length is a signed 16-bit little-endian prefix: header 05 00 means 5 bytes follow, and a
  // second byte of 0x80 or more gives a negative length, which fails.
  int n = static_cast<int16_t>(header[0] | (header[1] << 8));
  if (n < 0) return false;

  std::string text(static_cast<size_t>(n), '\0');
  int got;
  if (at_offset) {
    if (static_cast<long long>(offset) + 2 > INT_MAX) return false;
    // ReadAt offsets are relative to the current position, so the text starts two bytes past the
    // header's offset.
    got = source->ReadAt(offset + 2, 1, n, &text[0]);
  } else {
    got = source->Read(1, n, &text[0]);
  }
  if (got < n) return false;
  // The text ends at its first NUL byte, so a padded field reads as its text alone.
  text.resize(strlen(text.c_str()));
  *out = text;
  return true;
}

std::string ReadStringOrDie(InputStreamController* source, bool at_offset, int offset) {
  std::string result;
  if (!TryReadStringAt(source, at_offset, offset, &result)) {
    FailRead("string", (at_offset ? static_cast<long long>(offset) : 0LL) + source->GetPosition());
  }
  return result;
}

}  // namespace

// ---- FileInputStreamController ----

FileInputStreamController::FileInputStreamController(const char* file_name)
    : FileInputStreamController(std::string(file_name)) {}

// Folders, FIFOs and devices are refused: they would block or never read.
FileInputStreamController::FileInputStreamController(const std::string& file_name)
    : file_(Os::OpenRegularFile(file_name, false)) {}

FileInputStreamController::~FileInputStreamController() {
  if (file_) fclose(file_);
}

bool FileInputStreamController::IsValid() const { return file_ != nullptr; }

int FileInputStreamController::GetPosition() const {
  return file_ ? ToIntOffset(ftello(file_)) : -1;
}

int FileInputStreamController::GetLength() {
  if (!file_) return -1;
  // Seeks to the end and back, which is why this is not const; any failed seek or tell gives −1.
  off_t here = ftello(file_);
  if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(file_);
  if (fseeko(file_, here, SEEK_SET) != 0) return -1;
  return ToIntOffset(end);
}

bool FileInputStreamController::Skip(int n) {
  return file_ && fseeko(file_, n, SEEK_CUR) == 0;
}

int FileInputStreamController::Read(int size, int count, void* buffer) {
  if (!file_ || size <= 0 || count <= 0) return 0;
  off_t start = ftello(file_);
  size_t items = fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), file_);
  // fread consumes the bytes of a partial last item; give them back so the
  // position, like a memory source's, stays after the last whole item.
  if (items < static_cast<size_t>(count) && start >= 0) {
    fseeko(file_, start + static_cast<off_t>(items) * size, SEEK_SET);
  }
  return static_cast<int>(items);
}

int FileInputStreamController::ReadAt(int offset, int size, int count, void* buffer) {
  if (!file_) return 0;
  off_t here = ftello(file_);
  if (here < 0) return 0;
  // A refused seek must not turn into a read from the current place.
  int items = 0;
  // offset is relative to the current position, and the old position comes back whether or not the
  // read worked.
  if (fseeko(file_, offset, SEEK_CUR) == 0) items = Read(size, count, buffer);
  fseeko(file_, here, SEEK_SET);
  return items;
}

// ---- MemoryInputStreamController ----

MemoryInputStreamController::MemoryInputStreamController(const void* data, int length,
                                                         bool owns_data)
    : data_(static_cast<const unsigned char*>(data)),
      position_(0),
      length_(length),
      owns_data_(owns_data) {
  WX_ASSERT(kUnit, length >= 0);
}

MemoryInputStreamController::~MemoryInputStreamController() {
  // Owned data is released with free, so it must have come from malloc, calloc or realloc.
  if (owns_data_ && data_) free(const_cast<unsigned char*>(data_));
}

bool MemoryInputStreamController::IsValid() const { return data_ != nullptr; }

int MemoryInputStreamController::GetPosition() const { return position_; }

int MemoryInputStreamController::GetLength() { return length_; }

bool MemoryInputStreamController::Skip(int n) {
  long long target = static_cast<long long>(position_) + n;
  // A negative target fails and keeps the position; a target past the end moves to the end and
  // still returns false.
  if (target < 0) return false;
  if (target > length_) {
    position_ = length_;
    return false;
  }
  position_ = static_cast<int>(target);
  return true;
}

int MemoryInputStreamController::Read(int size, int count, void* buffer) {
  if (!data_ || size <= 0 || count <= 0) return 0;
  // Only whole items are copied: at length 10, position 4, size 4 and count 3, min(3, 6 / 4) = 1
  // item of 4 bytes moves the position to 8.
  int items = std::min(count, (length_ - position_) / size);
  size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
  if (bytes > 0) memcpy(buffer, data_ + position_, bytes);
  position_ += static_cast<int>(bytes);
  return items;
}

int MemoryInputStreamController::ReadAt(int offset, int size, int count, void* buffer) {
  int here = position_;
  // A failed Skip reads nothing, and either way the position returns to where it was.
  int items = Skip(offset) ? Read(size, count, buffer) : 0;
  position_ = here;
  return items;
}

// ---- InputStream ----

InputStream::InputStream(const char* file_name)
    : InputStream(new FileInputStreamController(file_name)) {}

InputStream::InputStream(const std::string& file_name)
    : InputStream(new FileInputStreamController(file_name)) {}

InputStream::InputStream(InputStreamController* controller) : controller_(controller) {
  WX_ASSERT(kUnit, controller != nullptr);
  // Each handle holds one count on the controller; the last Release deletes it.
  ++controller_->ref_count_;
}

InputStream::InputStream(const InputStream& other) : controller_(other.controller_) {
  ++controller_->ref_count_;
}

InputStream& InputStream::operator=(const InputStream& other) {
  // Count the new reference first so that self-assignment keeps the source.
  ++other.controller_->ref_count_;
  Release();
  controller_ = other.controller_;
  return *this;
}

InputStream::~InputStream() { Release(); }

void InputStream::Release() {
  if (--controller_->ref_count_ <= 0) delete controller_;
}

double InputStream::ReadDouble() const {
  return BitsAs<double>(ReadRaw<8>(controller_, "double", false, 0));
}
double InputStream::ReadDouble(int offset) const {
  return BitsAs<double>(ReadRaw<8>(controller_, "double", true, offset));
}
float InputStream::ReadFloat() const {
  return BitsAs<float>(ReadRaw<4>(controller_, "float", false, 0));
}
float InputStream::ReadFloat(int offset) const {
  return BitsAs<float>(ReadRaw<4>(controller_, "float", true, offset));
}
long long InputStream::ReadInt64() const {
  return static_cast<long long>(ReadRaw<8>(controller_, "int64", false, 0));
}
long long InputStream::ReadInt64(int offset) const {
  return static_cast<long long>(ReadRaw<8>(controller_, "int64", true, offset));
}
int InputStream::ReadInt() const {
  return static_cast<int32_t>(ReadRaw<4>(controller_, "int", false, 0));
}
int InputStream::ReadInt(int offset) const {
  return static_cast<int32_t>(ReadRaw<4>(controller_, "int", true, offset));
}
short InputStream::ReadShort() const {
  // The cast to int16_t supplies the sign: bytes FF FF read as −1.
  return static_cast<int16_t>(ReadRaw<2>(controller_, "short", false, 0));
}
short InputStream::ReadShort(int offset) const {
  return static_cast<int16_t>(ReadRaw<2>(controller_, "short", true, offset));
}
char InputStream::ReadChar() const {
  return static_cast<char>(ReadRaw<1>(controller_, "char", false, 0));
}
char InputStream::ReadChar(int offset) const {
  return static_cast<char>(ReadRaw<1>(controller_, "char", true, offset));
}
bool InputStream::ReadBool() const { return ReadRaw<1>(controller_, "bool", false, 0) != 0; }
bool InputStream::ReadBool(int offset) const {
  return ReadRaw<1>(controller_, "bool", true, offset) != 0;
}
std::string InputStream::ReadString() const { return ReadStringOrDie(controller_, false, 0); }
std::string InputStream::ReadString(int offset) const {
  return ReadStringOrDie(controller_, true, offset);
}

bool InputStream::TryReadString(std::string* out) const {
  return TryReadStringAt(controller_, false, 0, out);
}
bool InputStream::TryReadString(int offset, std::string* out) const {
  return TryReadStringAt(controller_, true, offset, out);
}

// ---- ReadWholeStream ----

int ReadWholeStream(const InputStream& stream, unsigned char** data) {
  InputStreamController* source = stream.controller();
  *data = nullptr;
  // The known-length path reads the rest in one call: length 100 at position 30 asks for 70 bytes.
  int length = source->GetLength();
  if (length >= 0) {
    // A position past the end (a file may seek there) leaves nothing to read.
    int remaining = std::max(0, length - std::max(0, source->GetPosition()));
    *data = static_cast<unsigned char*>(malloc(static_cast<size_t>(std::max(1, remaining))));
    // At least one byte is allocated, so an empty remainder still gets a non-null buffer; a failed
    // allocation returns 0 with *data null.
    if (!*data) return 0;
    // Only what really arrived counts: a short read must not hand out unset bytes.
    return source->Read(1, remaining, *data);
  }

  // Unknown length: grow by doubling until a read comes back short.
  int capacity = 256;
  int filled = 0;
  for (;;) {
    // Capacity runs 256, 512, 1024 and so on; realloc of the initial null *data acts as malloc.
    auto* grown = static_cast<unsigned char*>(realloc(*data, static_cast<size_t>(capacity)));
    if (!grown) {
      // On failure the old buffer is freed, and the caller gets 0 with *data null.
      free(*data);
      *data = nullptr;
      return 0;
    }
    *data = grown;
    // Each read asks only for the unfilled part, so filled stays the number of bytes that really
    // arrived.
    filled += source->Read(1, capacity - filled, *data + filled);
    // A buffer that comes back full may still have more behind it, so only a short read ends the
    // loop; a stream of exactly 256 bytes takes a second, empty read at capacity 512.
    if (filled < capacity) return filled;
    if (capacity > INT_MAX / 2) {
      // More than an int can count: give up rather than overflow.
      free(*data);
      *data = nullptr;
      return 0;
    }
    capacity *= 2;
  }
}
