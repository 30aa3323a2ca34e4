// Clock, sleep, directory listing and opening files on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"

namespace {

timespec Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

enum class EntryKind { kFile, kDirectory };

// Keeps what the caller asked for; hidden entries (a leading '.') never pass,
// except ".." among directories.
std::vector<std::string> ListEntries(const std::string& directory, EntryKind wanted) {
  std::vector<std::string> names;
  std::string path = directory.empty() ? std::string(".") : directory;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  int fd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == ".") continue;
    if (name[0] == '.' && name != "..") continue;
    bool is_directory;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
      is_directory = entry->d_type == DT_DIR;
    } else {
      struct stat st;
      // A dangling link still shows up, as a file.
      if (fstatat(fd, entry->d_name, &st, 0) != 0 &&
          fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      is_directory = S_ISDIR(st.st_mode);
    }
    if (is_directory == (wanted == EntryKind::kDirectory)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace

namespace Os {

void Init() {
  // The process's allocator policy. Every frame the rasteriser takes and
  // frees the same few MiB (a 64 KiB block of its state for each draw that
  // changes texture); given back at the end of one frame, they were faulted
  // in again in the next, a tenth of a frame of large text. So freed heap
  // stays for reuse up to 64 MiB at its top. Blocks of 4 MiB and more
  // (pictures, their textures, atlas pages) get mappings of their own that
  // go back to the system when they are freed: from the heap, what a game
  // dropped stayed resident (ten 2000x2000 pictures, 500 MiB).
  struct Setting {
    int option;
    int value;
    const char* name;
  };
  static const Setting kSettings[] = {
      {M_TRIM_THRESHOLD, 64 << 20, "M_TRIM_THRESHOLD"},
      {M_MMAP_THRESHOLD, 4 << 20, "M_MMAP_THRESHOLD"},
  };
  for (const Setting& setting : kSettings) {
    // A replaced allocator (the sanitizers') may refuse: it keeps its own.
    if (mallopt(setting.option, setting.value) != 1) {
      WX_LOG("Wexel/OsWin32", "Allocator keeps its own %s\n", setting.name);
    }
  }
}

void ShutDown() {}

int GetTime() {
  timespec ts = Now();
  // Unsigned arithmetic so the value wraps cleanly instead of overflowing.
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return int(uint32_t(ms));
}

int64_t GetTimeMicro() {
  timespec ts = Now();
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Sleep(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec left{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::vector<std::string> ListFiles(const std::string& directory) {
  return ListEntries(directory, EntryKind::kFile);
}

std::vector<std::string> ListSubdirectories(const std::string& directory) {
  return ListEntries(directory, EntryKind::kDirectory);
}

FILE* OpenRegularFile(const std::string& path, bool for_writing) {
  if (path.find('\0') != std::string::npos) return nullptr;
  // Non-blocking, so that a FIFO cannot hold the open; emptied only once it
  // is known to be a regular file.
  const int access = for_writing ? O_WRONLY | O_CREAT : O_RDONLY;
  const int fd = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  const int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status == -1 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (for_writing && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, for_writing ? "wb" : "rb");
  if (!file) close(fd);
  return file;
}

}  // namespace Os
