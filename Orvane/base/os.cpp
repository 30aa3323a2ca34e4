#include "Orvane/base/os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <csetjmp>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>

#include "Orvane/base/args.h"
#include "Orvane/base/debug.h"
#include "Orvane/base/parse.h"
#include "Orvane/base/startup_hooks.h"
#include "Orvane/base/util.h"
#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"

extern char** environ;

#define ORVANE_UNIT "Orvane/os"

namespace {

std::string loc_exename;
const std::string directory_delimiter = "/";
const char kGameFolder[] = "Dovrik";

bool addr2line = false;
int addr2line_found = 0;
const ArgLink gAddr2lineFlag("addr2line", &addr2line, &addr2line_found, false,
                             "Call addr2line for stack traces");
// Before the flags: a failure while reading them needs the executable.
const InitHook gExeNameHook(SetExeName, -100);

// A deep recursion would otherwise hand the tools more arguments than exec
// takes.
constexpr size_t kMaxFrames = 1024;
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kAddressDigits = static_cast<int>(sizeof(uintptr_t) * 2);
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The instruction that raised the crash signal; 0 until one arrives.
std::atomic<uintptr_t> gFaultPc{0};

// A stack the unwinder cannot read (LuaJIT leaves one when it faults in its
// own unwinding) faults the walk too: the crash handler jumps back out of it,
// and the report goes on without the native frames.
sigjmp_buf gWalkEscape;
std::atomic<bool> gWalking{false};

// Where the executable's segments were loaded: addr2line wants addresses
// relative to that (the build is position independent).
struct ExeImage {
  uintptr_t bias = 0;
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;

  bool Contains(uintptr_t a) const {
    for (const auto& s : segments)
      if (a >= s.first && a < s.second) return true;
    return false;
  }
};
ExeImage gExeImage;

int RecordMainImage(struct dl_phdr_info* info, size_t, void*) {
  // The first object listed is the executable itself.
  gExeImage.bias = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    gExeImage.segments.emplace_back(start, start + ph.p_memsz);
  }
  return 1;
}

// Runs a tool with an argument array and collects its standard output. Its
// standard input is empty, so it can never sit waiting there. True when it
// ran and exited with status 0.
bool RunTool(const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input < 0 || dup2(null_input, STDIN_FILENO) < 0 || dup2(fds[1], STDOUT_FILENO) < 0)
      _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The address handed to addr2line. A return address may lie just past the
// end of its function (after a call that never returns), so look up the
// byte before it; the faulting instruction itself is exact.
uintptr_t LookupAddress(uintptr_t a) {
  if (a != gFaultPc.load() && a > 0) --a;
  return gExeImage.Contains(a) ? a - gExeImage.bias : a;
}

void LogSymbolizedTrace(const std::vector<uintptr_t>& addresses) {
  std::vector<std::string> args = {"addr2line", "-f", "-e", GetExeName()};
  for (uintptr_t a : addresses)
    args.push_back(StringPrintf("%0*" PRIxPTR, kAddressDigits, LookupAddress(a)));
  std::string output;
  if (!RunTool(args, &output)) {
    WX_LOG(ORVANE_UNIT, "Couldn't call addr2line\n");
    return;
  }

  // Two lines per address: the function name, then file:line.
  std::vector<std::string> lines = SplitLines(output);
  std::vector<std::string> names, locations;
  for (size_t i = 0; i < lines.size(); i += 2) {
    names.push_back(lines[i]);
    locations.push_back(i + 1 < lines.size() ? lines[i + 1] : std::string());
  }

  if (!names.empty()) {
    std::vector<std::string> filt = {"c++filt", "-n", "-s", "gnu-v3", "--"};
    filt.insert(filt.end(), names.begin(), names.end());
    std::string demangled;
    if (!RunTool(filt, &demangled)) {
      WX_LOG(ORVANE_UNIT, "Couldn't call c++filt\n");
      return;
    }
    std::vector<std::string> functions = SplitLines(demangled);
    for (size_t k = 0; k < functions.size() && k < locations.size(); ++k) {
      std::string& f = functions[k];
      if (!f.empty() && f[0] == '_') f.erase(0, 1);
      WX_LOG(ORVANE_UNIT, "  %s - %s", locations[k].c_str(), f.c_str());
    }
  }
  WX_LOG(ORVANE_UNIT, "\n");
}

uintptr_t ProgramCounter(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Unbuffered, with write(2) alone: safe in a signal handler, and nothing is
// lost if the process ends a moment later.
void WriteToStandardError(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// One line of text made and written inside a signal handler: no allocation,
// no stdio, only write(2). Text past its room is dropped.
class RawLine {
 public:
  RawLine& Add(const char* text) {
    while (*text) Put(*text++);
    return *this;
  }
  RawLine& AddDecimal(unsigned long value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n > 0) Put(digits[--n]);
    return *this;
  }
  RawLine& AddHex(uintptr_t value) {
    Add("0x");
    for (int shift = kAddressDigits * 4 - 4; shift >= 0; shift -= 4)
      Put("0123456789abcdef"[(value >> shift) & 0xf]);
    return *this;
  }
  void Write() const { WriteToStandardError(text_, length_); }
  const char* Text() {
    text_[length_] = 0;
    return text_;
  }

 private:
  void Put(char c) {
    if (length_ < sizeof text_ - 1) text_[length_++] = c;
  }

  char text_[256];
  size_t length_ = 0;
};

// backtrace(), or -1 where a stack the unwinder cannot read faulted the
// walk. Not inlined: nothing of the walk may live in the caller's registers
// when the crash handler jumps back.
[[gnu::noinline]] int GuardedBacktrace(void** frames, int capacity) {
  if (sigsetjmp(gWalkEscape, 1) != 0) return -1;
  gWalking = true;
  const int n = backtrace(frames, capacity);
  gWalking = false;
  return n;
}

// ---- A fault in the OpenGL driver ----
// Its code faulting would read as ours ("Error at Orvane/os:NNN - 0"), so a
// line names the driver first. The driver is told by the shared object that
// holds the faulting instruction, from _dl_find_object, which glibc makes
// for signal handlers: no lock, where dladdr takes the loader's. Code that
// no object holds is what a JIT compiled: llvmpipe's shaders (LLVM registers
// their unwind tables) or LuaJIT's traces. It is the driver's when the first
// frame under it that an object holds is: the native stack is walked as the
// trace of the report walks it next (the unwinder takes its lock on
// registered tables there). A stack that cannot be walked past such code
// gets no line: the report is as before. The call and its script line are
// read from the script's stack at the fault (SetScriptCallAtFaultReader),
// so a gl call costs nothing for this.

// Mesa's libraries and glvnd's that dispatch to them: the DRI drivers, GL
// and GLX, gallium, and the LLVM that llvmpipe compiles with.
constexpr struct {
  const char* prefix;
  const char* suffix;
} kOpenGlDriverLibraries[] = {
    {"", "_dri.so"},        {"libGL.so", ""},     {"libGLX", ""},     {"libGLdispatch.so", ""},
    {"libOpenGL.so", ""},   {"libglapi.so", ""},  {"libgallium", ""}, {"libLLVM", ""},
};
// The handler's own frames, the compiled code's few, then the one that tells.
constexpr int kDriverFaultFrames = 64;

std::atomic<bool (*)(ScriptCallAtFault*)> gReadScriptCallAtFault{nullptr};

bool IsOpenGlDriverLibrary(const char* name) {
  const size_t length = strlen(name);
  for (const auto& library : kOpenGlDriverLibraries) {
    const size_t prefix = strlen(library.prefix), suffix = strlen(library.suffix);
    if (length >= prefix + suffix && strncmp(name, library.prefix, prefix) == 0 &&
        strcmp(name + length - suffix, library.suffix) == 0)
      return true;
  }
  return false;
}

// The file name, without its folder, of the object that holds address: ""
// for the executable, null for memory no object holds.
const char* ObjectAt(uintptr_t address) {
  dl_find_object found;
  if (_dl_find_object(reinterpret_cast<void*>(address), &found) != 0) return nullptr;
  const char* name = found.dlfo_link_map ? found.dlfo_link_map->l_name : "";
  for (const char* p = name; *p; ++p) {
    if (*p == '/') name = p + 1;
  }
  return name;
}

// The driver's library the faulting code belongs to; null when it is not
// the driver's, or cannot be told.
const char* OpenGlDriverAt(uintptr_t pc) {
  const char* object = ObjectAt(pc);
  if (!object) {
    void* frames[kDriverFaultFrames];
    const int n = GuardedBacktrace(frames, kDriverFaultFrames);
    int i = 0;
    while (i < n && reinterpret_cast<uintptr_t>(frames[i]) != pc) ++i;
    // A return address may lie just past its function: the byte before.
    for (++i; i < n && !object; ++i) object = ObjectAt(reinterpret_cast<uintptr_t>(frames[i]) - 1);
  }
  return object && IsOpenGlDriverLibrary(object) ? object : nullptr;
}

void LogOpenGlDriverFault(uintptr_t pc) {
  const char* driver = OpenGlDriverAt(pc);
  if (!driver) return;
  RawLine line;
  line.Add("the OpenGL driver (").Add(driver).Add(") faulted");
  ScriptCallAtFault call;
  bool (*const read)(ScriptCallAtFault*) = gReadScriptCallAtFault.load();
  if (gettid() != getpid()) {
    // Every gl call is the main thread's: another one is the driver's own.
    line.Add(" in a thread of its own");
  } else if (read && read(&call)) {
    if (call.function) {
      line.Add(" in ").Add(call.in_gl ? "gl." : "").Add(call.function).Add(" called at ");
    } else {
      line.Add(" in a call made at ");
    }
    line.Add(call.source).Add(":").AddDecimal(static_cast<unsigned long>(call.line));
  } else {
    line.Add(" outside the script's calls");
  }
  // Into the log, as the failed check after it: the crash dump keeps both.
  WX_LOG(ORVANE_UNIT, "%s", line.Text());
}

// Turns a processor fault into a failed check on the thread that faulted.
void CrashSignalHandler(int sig, siginfo_t* info, void* context) {
  if (gWalking.exchange(false)) siglongjmp(gWalkEscape, 1);
  // A library that talks to the X server past Xlib (GLX through xcb) may
  // fault on what a dead server no longer sends: the display's end. A fault
  // of ours may come then too: the line names it either way. Nothing here
  // may lock or buffer, as the log does.
  if (Os::IsDisplayGone()) {
    RawLine line;
    line.Add("Lost the connection to the display, then a fault: ").Add(SignalName(sig));
    line.Add(" at address ").AddHex(reinterpret_cast<uintptr_t>(info->si_addr));
    line.Add(", instruction ").AddHex(ProgramCounter(context)).Add("\n");
    line.Write();
    RaiseDisplayLostAfterFault();
  }
  uintptr_t none = 0;
  const uintptr_t pc = ProgramCounter(context);
  // The first fault only: one in the failure road after it is that road's.
  if (gFaultPc.compare_exchange_strong(none, pc)) LogOpenGlDriverFault(pc);
  CHECK(0);
}

std::atomic<int> gEndSignal{0};
std::atomic<void (*)()> gOnFirstEndSignal{nullptr};
// When the first came, on the monotonic clock; only the handler, on the
// main thread and never nested, reads or writes it.
int64_t gEndSignalNanoseconds = 0;

// clock_gettime is safe in a signal handler.
int64_t MonotonicNanoseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The first signal asks the game to end; a second one ends the process now.
void OnEndSignal(int sig) {
  const int saved_errno = errno;
  // The process's signal may come to any of its threads; the one that runs
  // the script is the main thread, whose thread id is the process id.
  if (gettid() != getpid()) {
    tgkill(getpid(), getpid(), sig);
    errno = saved_errno;
    return;
  }
  const int64_t now = MonotonicNanoseconds();
  int first = 0;
  if (gEndSignal.compare_exchange_strong(first, sig)) {
    gEndSignalNanoseconds = now;
    if (void (*on_first)() = gOnFirstEndSignal.load()) on_first();
    errno = saved_errno;
    return;
  }
  // Sent once, delivered twice: not a player's second request.
  if (sig == first && now - gEndSignalNanoseconds < int64_t(kSameEndSignalSeconds) * 1000000000) {
    errno = saved_errno;
    return;
  }
  RawLine line;
  line.Add(SignalName(sig)).Add(" after ").Add(SignalName(first));
  line.Add(": dovrik ends at once, with status ").AddDecimal(128 + static_cast<unsigned>(sig));
  line.Add(", saving nothing more\n");
  line.Write();
  _exit(128 + sig);
}

// A write past the file-size limit then fails with EFBIG, as a full disk
// would, and one to a pipe or socket whose reader is gone (the display's
// connection, when its server ends) with EPIPE, instead of ending the game.
// A handler rather than SIG_IGN: programs we start get the default back on
// exec.
void OnWriteRefused(int) {}

void InstallCrashHandlers() {
  // Room to run the failure road after a stack overflow; static, so it is
  // never reported as a leak.
  alignas(16) static char alt_stack[kAltStackSize];
  stack_t alt = {};
  alt.ss_sp = alt_stack;
  alt.ss_size = kAltStackSize;
  sigaltstack(&alt, nullptr);

  struct sigaction action = {};
  action.sa_sigaction = CrashSignalHandler;
  // A fault inside the handler must reach it again, to end abruptly.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &action, nullptr);
}

void CatchRefusedWrites() {
  struct sigaction action = {};
  action.sa_handler = OnWriteRefused;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGXFSZ, SIGPIPE}) sigaction(sig, &action, nullptr);
}

struct OsStatics {
  OsStatics() {
    dl_iterate_phdr(RecordMainImage, nullptr);
    // The first backtrace loads the unwinder; never let that happen inside
    // a crash handler.
    void* warm[4];
    backtrace(warm, 4);
    InstallCrashHandlers();
    CatchRefusedWrites();
  }
};
OsStatics gOsStatics;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Empty when no absolute home folder is known: nothing may land in "/".
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return WithoutTrailingSlashes(home);
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return WithoutTrailingSlashes(found->pw_dir);
  return std::string();
}

std::string ConfigHome() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return WithoutTrailingSlashes(xdg);
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/.config";
}

// user-dirs.dirs holds a handful of short lines: anything much longer is
// not one, and must not hold up the script or fill the memory.
constexpr size_t kMaxUserDirsLine = 4096;
constexpr size_t kMaxUserDirsBytes = 1 << 20;

// The lines of a regular file, up to max_bytes of it; a line longer than
// max_line is dropped. Nothing when path is anything but a regular file.
std::vector<std::string> ReadShortLines(const std::string& path, size_t max_line,
                                        size_t max_bytes) {
  std::vector<std::string> lines;
  std::unique_ptr<FILE, int (*)(FILE*)> file(Os::OpenRegularFile(path, false), fclose);
  if (!file) return lines;
  std::string line;
  bool is_too_long = false;
  int c;
  for (size_t read = 0; read < max_bytes && (c = getc(file.get())) != EOF; ++read) {
    if (c == '\n') {
      if (!is_too_long) lines.push_back(line);
      line.clear();
      is_too_long = false;
    } else if (line.size() < max_line) {
      line += static_cast<char>(c);
    } else {
      is_too_long = true;
    }
  }
  if (!is_too_long && !line.empty()) lines.push_back(line);
  return lines;
}

// The desktop entry of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/..." or an
// absolute path.
std::string XdgDesktopFolder(const std::string& home) {
  std::string config = ConfigHome();
  if (config.empty()) return std::string();
  const std::string key = "XDG_DESKTOP_DIR=\"";
  std::string value;
  for (const std::string& line :
       ReadShortLines(config + "/user-dirs.dirs", kMaxUserDirsLine, kMaxUserDirsBytes)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    size_t open = start + key.size();
    size_t close = line.find('"', open);
    if (close != std::string::npos) value = line.substr(open, close - open);
  }
  if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
    return WithoutTrailingSlashes(home + value.substr(5));
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlashes(value);
  return std::string();
}

}  // namespace

void HardExit() { _exit(1); }

void CatchEndSignals(void (*on_first)()) {
  gOnFirstEndSignal = on_first;
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  // Blocking reads and writes go on: what the end saves is not cut short.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndSignals) {
    // One ignored when dovrik started stays so: whoever started it asked
    // for that (nohup for SIGHUP, a shell's background job for SIGINT).
    struct sigaction before;
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

int EndSignal() { return gEndSignal.load(); }

void SetScriptCallAtFaultReader(bool (*read)(ScriptCallAtFault* call)) {
  gReadScriptCallAtFault = read;
}

const char* SignalName(int sig) {
  static const struct {
    int sig;
    const char* name;
  } kNames[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"},
                {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& entry : kNames)
    if (entry.sig == sig) return entry.name;
  return "signal";
}

void ExitAtOnce(int status) {
  fflush(nullptr);
  _exit(status);
}

size_t GetMainStackLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
}

int32_t GetWorkingSetSize() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  if (!(statm >> pages >> resident) || resident < 0) return 0;
  long long bytes = resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
  return static_cast<int32_t>(std::min<long long>(bytes, INT32_MAX));
}

int MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777); }

void WriteDebuggerOutput(const std::string& text) {
  WriteToStandardError(text.data(), text.size());
}

bool PlatformPredicate() { return true; }
bool InversePlatformPredicate() { return !PlatformPredicate(); }

void SetExeName(int* argc, char*** argv) {
  CHECK(*argc >= 1);
  // Children are handed the real path: "/proc/self/exe" would name them.
  char resolved[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
  struct stat st;
  if (n > 0) {
    resolved[n] = 0;
    loc_exename = resolved;
  }
  if (n <= 0 || stat(loc_exename.c_str(), &st) != 0) loc_exename = (*argv)[0] ? (*argv)[0] : "";
  GetExeSize();
}

std::string GetExeName() { return loc_exename; }

int32_t GetExeSize() {
  CHECK(loc_exename.size());
  struct stat st;
  if (stat(loc_exename.c_str(), &st) != 0) {
    WX_LOG(ORVANE_UNIT, "Couldn't stat file %s\n", loc_exename.c_str());
    CHECK(0);
  }
  return static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
}

std::string GetTempFilename() {
  const char* dir = getenv("TMPDIR");
  std::string pattern = dir && dir[0] ? dir : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "zeqXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  close(fd);
  return name.data();
}

std::vector<uintptr_t> CaptureStack() {
  std::vector<void*> frames(64);
  for (;;) {
    const int n = GuardedBacktrace(frames.data(), static_cast<int>(frames.size()));
    if (n < 0) {
      WX_LOG(ORVANE_UNIT, "The native stack cannot be read\n");
      frames.clear();
      break;
    }
    if (static_cast<size_t>(n) < frames.size() || frames.size() >= kMaxFrames) {
      frames.resize(static_cast<size_t>(n));
      break;
    }
    frames.resize(std::min(frames.size() * 2, kMaxFrames));
  }
  std::vector<uintptr_t> addresses;
  for (void* f : frames) addresses.push_back(reinterpret_cast<uintptr_t>(f));

  // In a crash handler, start the walk at the faulting instruction.
  uintptr_t fault = gFaultPc.load();
  if (fault != 0) {
    auto at = std::find(addresses.begin(), addresses.end(), fault);
    if (at != addresses.end()) {
      addresses.erase(addresses.begin(), at);
    } else {
      addresses.insert(addresses.begin(), fault);
    }
  }
  return addresses;
}

void PrintStackTrace() { LogStackTrace(CaptureStack(), addr2line); }

void LogStackTrace(const std::vector<uintptr_t>& addresses, bool symbolize) {
  if (!symbolize) {
    for (uintptr_t a : addresses) WX_LOG(ORVANE_UNIT, "  %0*" PRIxPTR, kAddressDigits, a);
    WX_LOG(ORVANE_UNIT, "\n");
    return;
  }
  // With no addresses the tools would read standard input instead.
  if (addresses.empty()) {
    WX_LOG(ORVANE_UNIT, "\n");
    return;
  }
  LogSymbolizedTrace(addresses);
}

int RunShellCommand(const char* command) {
  static const char kShell[] = "/bin/sh";
  if (!command) return access(kShell, X_OK) == 0;
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("--"),
                  const_cast<char*>(command), nullptr};
  pid_t pid;
  const int error = posix_spawn(&pid, kShell, nullptr, nullptr, argv, environ);
  // A shell that cannot be run reads as one that exited with 127.
  if (error == ENOENT || error == EACCES || error == ENOEXEC) return 127 << 8;
  if (error != 0) return -1;
  int status = 0;
  // Our own handlers restart the wait (SA_RESTART); one a library installs
  // may not, and its signal must not turn the command's status into -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void SpawnProcess(const std::string& program, const std::vector<std::string>& parameters) {
  WX_LOG(ORVANE_UNIT, "%s\n", program.c_str());
  for (const std::string& p : parameters) CHECK(std::count(p.begin(), p.end(), '"') == 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  CHECK(posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0);
}

std::string GetDesktopDirectory() {
  std::string home = HomeFolder();
  if (home.empty()) return home;
  std::string desktop = XdgDesktopFolder(home);
  return desktop.empty() ? home + "/Desktop" : desktop;
}

std::string GetConfigDirectory() {
  std::string config = ConfigHome();
  if (config.empty()) return config;
  return config + directory_delimiter + kGameFolder + directory_delimiter;
}

void MakeConfigDirectory() {
  CHECK(directory_delimiter.size() == 1);
  std::string config = GetConfigDirectory();
  std::string path;
  if (!config.empty() && config[0] == directory_delimiter[0]) path = directory_delimiter;
  for (const std::string& piece : Tokenize(config, directory_delimiter)) {
    if (!path.empty() && path != directory_delimiter) path += directory_delimiter;
    path += piece;
    MakeDirectory(path);
  }
}
