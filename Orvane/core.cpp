#include "Orvane/core.h"

#include <cstdio>
#include <map>

#include "Orvane/args.h"
#include "Orvane/debug.h"
#include "Orvane/os.h"
#include "Orvane/startup_hooks.h"
#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/WexelWindow.h"

#define ORVANE_UNIT "Orvane/core"

int gScreenWidth = 0;
int gScreenHeight = 0;
bool gExitRequested = false;
TableauFrame* gRootTableau = nullptr;

namespace {

bool help = false;
int help_found = 0;
const ArgLink gHelpFlag("help", &help, &help_found, false, "Get help");

void PrintHelp() {
  puts(
      "note: CLI help does not really exist in any meaningful enduser fashion, sorry, but "
      "that's OK 'cause there aren't really any usable enduser parameters");
  for (const auto& entry : GetArgDescriptions()) {
    WX_LOG(ORVANE_UNIT, "%s: %s\n", entry.first.c_str(), entry.second.c_str());
    printf("%s: %s\n", entry.first.c_str(), entry.second.c_str());
  }
}

}  // namespace

void RecordLogLine(const std::string& line) {
  WriteDebuggerOutput(line);
  AddLogHistoryLine(line);
}

void OnFatalError(const std::string& message) {
  WX_LOG(ORVANE_UNIT, "FATAL EXPLOSION OF FAILURE: %s", message.c_str());
  fflush(stdout);
  CHECK(0);
  HardExit();  // CHECK(0) does not come back
}

void EngineMain(const std::string& title, const std::string& font_file, int width, int height,
                int argc, char** argv) {
  (void)font_file;
  gScreenWidth = width;
  gScreenHeight = height;
  LogToCallback(RecordLogLine, false);
  SetFatalErrorHandler(OnFatalError, false);
  InitSystem();
  SetArgSettingsFile("Orvane/settings");
  RunInitHooks(&argc, &argv);
  if (help) {
    PrintHelp();
    return;
  }
  (void)title;
}
