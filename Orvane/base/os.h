// The engine's layer over the operating system: process end, executable
// path, folders, temporary files, native stack traces, starting programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ends the process with status 1 at once: no exit handlers, no flushing.
[[noreturn]] void HardExit();
// Ends the process with status once the C streams (the script's open files
// among them) are flushed: no exit handlers, no static destructors.
[[noreturn]] void ExitAtOnce(int status);

// SIGINT, SIGTERM and SIGHUP end the game, unless ignored when the process
// started. The first of them is kept (EndSignal) and on_first runs in its
// handler, on the main thread, so it may do only what a signal handler may.
// A second one writes a line to standard error and ends the process at once
// with 128 + its number; the same signal as the first within
// kSameEndSignalSeconds of it is that one delivered twice (timeout, and a
// signal to the process group, send it to dovrik twice) and does nothing.
void CatchEndSignals(void (*on_first)());
inline constexpr int kSameEndSignalSeconds = 1;
// The first of those signals; 0 while none has come.
int EndSignal();
// "SIGINT", "SIGSEGV", ... for the signals this unit handles, else "signal".
const char* SignalName(int sig);

// Resident bytes of this process (capped at INT32_MAX; 0 when unknown).
int32_t GetWorkingSetSize();
// How far the main thread's C stack may grow (ulimit -s); SIZE_MAX when
// without a limit.
size_t GetMainStackLimit();
// 0 on success.
int MakeDirectory(const std::string& path);
// The live view of the log (standard error).
void WriteDebuggerOutput(const std::string& text);
bool PlatformPredicate();
bool InversePlatformPredicate();

// The running executable; SetExeName runs as a start-up hook before the
// flags are read.
void SetExeName(int* argc, char*** argv);
std::string GetExeName();
int32_t GetExeSize();

// A new, empty file "zeq..." in $TMPDIR (else /tmp); empty when none could
// be made.
std::string GetTempFilename();

// What the script was calling when the OpenGL driver faulted, for the line
// that names the driver's fault: the function it was in and its script line.
struct ScriptCallAtFault {
  const char* function = nullptr;  // null when unknown; a name in gl when in_gl
  bool in_gl = false;
  char source[64] = {};  // "data/wrap.lua", as a traceback names it
  int line = 0;
};
// The Lua host's reader of the call under way; false when no script call is.
// It runs in the crash handler, on the main thread stopped in the driver:
// it may only read, and neither lock nor allocate.
void SetScriptCallAtFaultReader(bool (*read)(ScriptCallAtFault* call));

// Code addresses of the current thread, innermost first; while a crash
// signal is handled, the walk starts at the faulting instruction.
std::vector<uintptr_t> CaptureStack();
// Logs CaptureStack(), symbolised when the addr2line flag is on.
void PrintStackTrace();
// Logs the given addresses: raw, or through addr2line and c++filt.
void LogStackTrace(const std::vector<uintptr_t>& addresses, bool symbolize);

// C's system(command), but the end signals stay caught while the command
// runs: system ignores SIGINT meanwhile, and one sent to dovrik alone would
// be lost. The wait status, -1 when no process could be started; with no
// command, whether a shell is there (nonzero).
int RunShellCommand(const char* command);

// Starts program with these parameters and does not wait for it. A
// parameter holding a double quote is refused.
void SpawnProcess(const std::string& program, const std::vector<std::string>& parameters);

// Folders for the script. The configuration folder ends with "/"; the
// desktop folder does not. Either is empty when no home folder is known.
std::string GetDesktopDirectory();
std::string GetConfigDirectory();
// Creates the configuration folder and every missing folder above it.
void MakeConfigDirectory();
