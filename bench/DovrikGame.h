// A game folder for the dovrik executable, and one run of dovrik in it, for
// the benchmarks that time the executable itself. DOVRIK_PATH names it; the
// variable DOVRIK, when set, names another build of it to compare with.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TempTree.h"

// Lua source of rss(): the game's resident set in MiB.
#define LUA_RSS_FUNCTION                                           \
  "local function rss()\n"                                         \
  "  local f = io.open('/proc/self/statm')\n"                      \
  "  local pages = tonumber(f:read('*l'):match('^%d+ (%d+)'))\n"   \
  "  f:close()\n"                                                  \
  "  return pages * 4096 / 1048576\n"                              \
  "end\n"

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A game folder holding data/wrap.lua with that script and the GUI font.
inline void MakeGame(TempTree& game, const std::string& script) {
  game.Dir("data");
  game.File("data/wrap.lua", script);
  game.File("data/Zuror.ttf", ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

// Runs dovrik --noreport in the game's folder with these variables set and
// its output in log.txt there; true when it exited with status 0. usage, when
// given, receives that run's own resource use (peak resident set, CPU).
inline bool RunDovrik(const TempTree& game,
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      rusage* usage = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.path().c_str()) != 0) _exit(120);
    int log = open(game.Path("log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    const char* dovrik = getenv("DOVRIK") && *getenv("DOVRIK") ? getenv("DOVRIK") : DOVRIK_PATH;
    execl(dovrik, dovrik, "--noreport", static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  rusage own{};
  if (pid < 0 || wait4(pid, &status, 0, &own) != pid) return false;
  if (usage) *usage = own;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// User and system CPU seconds of a run.
inline double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the game wrote to its log as "name value" lines, among dovrik's own:
// the lines whose name starts with one of the prefixes.
inline std::vector<std::pair<std::string, double>> GameFigures(
    const TempTree& game, const std::vector<std::string>& prefixes) {
  std::vector<std::pair<std::string, double>> figures;
  std::istringstream log(ReadFile(game.Path("log.txt")));
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    std::string name;
    double value = 0;
    bool ours = false;
    for (const std::string& prefix : prefixes) ours = ours || line.rfind(prefix, 0) == 0;
    if (ours && fields >> name >> value) figures.emplace_back(name, value);
  }
  return figures;
}
