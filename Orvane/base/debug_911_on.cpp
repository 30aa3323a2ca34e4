/*
 * Writes the log history to a new temporary file and starts the reporter program with that path,
 * the game and build ids, the failing unit and line, and the executable's size. ReportCrash writes
 * the dump first, and a dump that fails stops the report.
 */
#include "Orvane/base/debug_911_on.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "Orvane/base/args.h"
#include "Orvane/base/debug.h"
#include "Orvane/base/os.h"
#include "Orvane/base/util.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/debug_911_on"

namespace {

// False until the flags are read: a failure earlier in start-up sends no
// report.
bool report = false;
int report_found = 0;
const ArgLink gReportFlag("report", &report, &report_found, true, "Attempt to report errors");

const char kGameId[] = "dovrik";
const char kBuildId[] = "dovrik-1.0-cygwin";
const char kReporter[] = "data/reporter";

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

}  // namespace

std::string WriteDebugDump() {
  std::string path = GetTempFilename();
  if (path.empty()) return std::string();
  // The name was just made for us; never follow a link put in its place.
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::unique_ptr<FILE, FileCloser> file(fdopen(fd, "w"));
  if (!file) {
    // fdopen failed, so no FILE owns the descriptor yet and it must be closed here.
    close(fd);
    return std::string();
  }
  bool ok = true;
  for (const std::string& entry : GetLogHistory()) {
    // Trailing newlines are cut so each entry gets exactly one: "abc\n\n" gives end 2, length 3;
    // an entry of only newlines becomes an empty line.
    size_t end = entry.find_last_not_of('\n');
    size_t length = end == std::string::npos ? 0 : end + 1;
    ok = ok && fwrite(entry.data(), 1, length, file.get()) == length && fputc('\n', file.get()) != EOF;
  }
  ok = fflush(file.get()) == 0 && ok;
  // release() keeps the deleter from closing the file twice; a failed flush or close, such as on a
  // full disk, counts as an unwritten dump.
  ok = fclose(file.release()) == 0 && ok;
  return ok ? path : std::string();
}

void ReportCrash(const char* file, int line) {
  if (!report) return;
  std::string dump = WriteDebugDump();
  if (dump.empty()) {
    WX_LOG(ORVANE_UNIT, "Failed to write file, aborting with a vengeance\n");
    return;
  }
  WX_LOG(ORVANE_UNIT, "Wrote debug dump to %s\n", dump.c_str());
  std::vector<std::string> parameters = {kGameId, dump, kBuildId, file, StringPrintf("%d", line),
                                         StringPrintf("%d", GetExeSize())};
  SpawnProcess(kReporter, parameters);
}
