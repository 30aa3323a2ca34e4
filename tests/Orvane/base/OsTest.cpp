#include "Orvane/base/os.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "TempTree.h"

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const std::string& name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Set(name, value ? value->c_str() : nullptr);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class OsFolders : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/os_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  ScopedEnv env_;
};

TEST_F(OsFolders, ConfigAndDesktopFolders) {
  std::string home = (root_ / "home").string();
  struct Case {
    std::string home;
    const char* xdg_config;  // null: unset
    std::string config;
    std::string desktop;
  };
  const std::vector<Case> cases = {
      {home, nullptr, home + "/.config/Dovrik/", home + "/Desktop"},
      {home + "/", nullptr, home + "/.config/Dovrik/", home + "/Desktop"},
      {home, "/elsewhere/cfg", "/elsewhere/cfg/Dovrik/", home + "/Desktop"},
      // A relative XDG_CONFIG_HOME is not valid and is ignored.
      {home, "relative", home + "/.config/Dovrik/", home + "/Desktop"},
  };
  for (const Case& c : cases) {
    env_.Set("HOME", c.home.c_str());
    env_.Set("XDG_CONFIG_HOME", c.xdg_config);
    EXPECT_EQ(GetConfigDirectory(), c.config) << c.home << " " << (c.xdg_config ? c.xdg_config : "-");
    EXPECT_EQ(GetDesktopDirectory(), c.desktop);
  }
}

TEST_F(OsFolders, DesktopFromUserDirs) {
  std::string home = (root_ / "home").string();
  env_.Set("HOME", home.c_str());
  env_.Set("XDG_CONFIG_HOME", nullptr);
  fs::create_directories(root_ / "home" / ".config");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "/Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home},
      {"XDG_DESKTOP_DIR=\"desk\"\n", home + "/Desktop"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", home + "/Desktop"},
  };
  for (const auto& [content, desktop] : cases) {
    std::ofstream(root_ / "home" / ".config" / "user-dirs.dirs") << content;
    EXPECT_EQ(GetDesktopDirectory(), desktop) << content;
  }
}

TEST_F(OsFolders, DesktopFromUserDirsTakesARegularFileOfShortLinesOnly) {
  std::string home = (root_ / "home").string();
  env_.Set("HOME", home.c_str());
  env_.Set("XDG_CONFIG_HOME", nullptr);
  fs::create_directories(root_ / "home" / ".config");
  const fs::path user_dirs = root_ / "home" / ".config" / "user-dirs.dirs";

  // A line too long to be one of the file's is passed over, not kept.
  std::ofstream(root_ / "real") << std::string(100000, 'x') << "\nXDG_DESKTOP_DIR=\"$HOME/Far\"\n";
  fs::create_symlink(root_ / "real", user_dirs);
  EXPECT_EQ(GetDesktopDirectory(), home + "/Far");

  fs::remove(user_dirs);
  FifoGuard fifo(user_dirs.string());
  ASSERT_TRUE(fifo.made());
  std::string desktop;
  EXPECT_TRUE(fifo.ReturnsAlone(FifoGuard::kReads, [&] { desktop = GetDesktopDirectory(); }));
  EXPECT_EQ(desktop, home + "/Desktop");
}

TEST_F(OsFolders, NoHomeNeverMeansTheRootFolder) {
  env_.Set("XDG_CONFIG_HOME", nullptr);
  env_.Set("HOME", "");
  // The password database may still know a home; whatever comes back must not
  // be the root folder itself.
  std::string config = GetConfigDirectory();
  EXPECT_NE(config.rfind("/Dovrik/", 0), 0u);
  EXPECT_NE(GetDesktopDirectory().rfind("/Desktop", 0), 0u);
}

TEST_F(OsFolders, MakeConfigDirectoryCreatesEveryLevelOnce) {
  env_.Set("XDG_CONFIG_HOME", (root_ / "a" / "b").c_str());
  MakeConfigDirectory();
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "Dovrik"));
  std::ofstream(root_ / "a" / "b" / "Dovrik" / "keep") << "x";
  MakeConfigDirectory();  // everything exists: nothing changes
  EXPECT_TRUE(fs::exists(root_ / "a" / "b" / "Dovrik" / "keep"));
  EXPECT_EQ(MakeDirectory((root_ / "a").string()), -1);
}

TEST_F(OsFolders, TempFilesAreNewEmptyAndPrefixed) {
  env_.Set("TMPDIR", root_.c_str());
  std::string first = GetTempFilename();
  std::string second = GetTempFilename();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(fs::path(name).parent_path(), root_);
    EXPECT_EQ(fs::path(name).filename().string().rfind("zeq", 0), 0u) << name;
    EXPECT_EQ(fs::file_size(name), 0u);
  }
  env_.Set("TMPDIR", "");
  std::string fallback = GetTempFilename();
  EXPECT_EQ(fallback.rfind("/tmp/zeq", 0), 0u) << fallback;
  fs::remove(fallback);
  env_.Set("TMPDIR", (root_ / "missing").c_str());
  EXPECT_EQ(GetTempFilename(), "");
}

TEST(OsProcess, ExecutableIsTheResolvedPath) {
  char arg0[] = "not-a-file";
  char* args[] = {arg0, nullptr};
  int argc = 1;
  char** argv = args;
  SetExeName(&argc, &argv);
  EXPECT_EQ(GetExeName(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(GetExeSize(), static_cast<int32_t>(fs::file_size("/proc/self/exe")));
}

TEST(OsProcess, WorkingSetAndStack) {
  EXPECT_GT(GetWorkingSetSize(), 0);
  std::vector<uintptr_t> stack = CaptureStack();
  EXPECT_GE(stack.size(), 3u);
  EXPECT_TRUE(PlatformPredicate());
  EXPECT_FALSE(InversePlatformPredicate());
}

// The FIFO a signal handler writes to, once the signal was taken.
int gTakenFd = -1;

void NoteTaken(int) {
  const char line[] = "taken\n";
  if (write(gTakenFd, line, sizeof line - 1) < 0) return;
}

// A handler without SA_RESTART, as a library may install one, interrupts
// the wait for the shell: the command's status must still come back.
TEST(OsProcess, ShellCommandStatusOutlivesAnInterruptedWait) {
  TempTree dir;
  const std::string taken = dir.Path("taken");
  ASSERT_EQ(mkfifo(taken.c_str(), 0600), 0);
  // Open both ways: the shell's open never waits, and the line stays.
  gTakenFd = open(taken.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(gTakenFd, 0);
  struct sigaction action = {}, before = {};
  action.sa_handler = NoteTaken;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  // The shell signals this thread once it sleeps in the wait, and exits
  // only after the handler ran: the wait was interrupted, whatever the
  // machine's load. The process's signal goes to its main thread, which
  // runs the tests and takes it while it waits.
  const std::string command =
      "until read -r stat < /proc/$PPID/task/$PPID/stat && "
      "case \"${stat##*) }\" in S*) true ;; *) false ;; esac; do :; done; "
      "kill -USR1 $PPID && read -r line < '" + taken + "' && exit 7";
  const int status = RunShellCommand(command.c_str());
  sigaction(SIGUSR1, &before, nullptr);
  close(gTakenFd);
  ASSERT_NE(status, -1) << "the interrupted wait lost the command's status";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "wait status " << status;
}

}  // namespace
