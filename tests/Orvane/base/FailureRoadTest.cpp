// The failure road of a whole process: a small program fails on request in a
// scratch working folder, and the test reads what it printed and left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit
  std::string output;  // standard output and error together
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The non-empty lines of a text (a log message that ends in its own newline
// is followed by a blank line on standard error).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class FailureRoad : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/failure_roadXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    // A blank in the temporary folder: the dump path must stay one parameter.
    tmp_ = work_ / "tmp dir";
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(work_); }

  // A stand-in reporter that writes its parameters to "reporter_args", one
  // per line.
  void InstallReporter() {
    fs::create_directories(work_ / "data");
    fs::path reporter = work_ / "data" / "reporter";
    std::ofstream(reporter) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > reporter_args\n";
    fs::permissions(reporter, fs::perms::owner_all);
  }

  // Runs the probe in the scratch folder with TMPDIR inside it. Its standard
  // input is a pipe that stays open: a child that reads it would hang, and
  // the test runner's timeout turns that into a failure. Output is read
  // until every holder of the pipe (the reporter too) has closed it.
  Outcome Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {FAILURE_PROBE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (chdir(work_.c_str()) != 0) _exit(120);
      setenv("TMPDIR", tmp_.c_str(), 1);
      execv(argv[0], argv.data());
      _exit(121);
    }
    close(in[0]);
    close(out[1]);
    Outcome outcome;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
  }

  std::vector<fs::path> TempFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(tmp_)) files.push_back(entry.path());
    return files;
  }

  fs::path work_;
  fs::path tmp_;
};

// Index of the first line that contains text, or -1.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return -1;
}

TEST_F(FailureRoad, FailedCheckPrintsStacksAndExitsWithOne) {
  Outcome o = Run({"--noreport", "check"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int error = Find(lines, "Error at Probe/failure_probe:");
  ASSERT_GE(error, 0) << o.output;
  EXPECT_NE(lines[error].find(" - depth < 0"), std::string::npos);
  // The innermost entry first, then the outer one, then the native trace.
  int inner = Find(lines, "Stack entry:", error);
  ASSERT_GT(inner, error);
  EXPECT_NE(lines[inner + 1].find("]   probe 3"), std::string::npos) << o.output;
  EXPECT_NE(lines[inner + 2].find("Stack entry:"), std::string::npos);
  EXPECT_NE(lines[inner + 3].find("]   outer"), std::string::npos);
  EXPECT_NE(lines[inner + 4].find("End of stack"), std::string::npos);
  int addresses = 0;
  std::regex address(R"(\]   [0-9a-f]{16}$)");
  for (size_t i = inner + 5; i < lines.size() && std::regex_search(lines[i], address); ++i) ++addresses;
  EXPECT_GE(addresses, 3) << o.output;
  EXPECT_TRUE(TempFiles().empty()) << "no dump without the report flag";
}

TEST_F(FailureRoad, CrashSignalTakesTheSameRoad) {
  Outcome o = Run({"--noreport", "segv"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int error = Find(lines, "Error at Orvane/os:");
  ASSERT_GE(error, 0) << o.output;
  EXPECT_NE(lines[error].find(" - 0"), std::string::npos);
  EXPECT_GT(Find(lines, "End of stack", error), error);
}

// A fault whose instruction lies in the OpenGL driver's code (here its GLX,
// asked about no display) is named as the driver's first, with the thread it
// came on; one in our code or in another library is not.
TEST_F(FailureRoad, FaultInTheOpenGlDriverIsNamedFirst) {
  const struct {
    const char* mode;
    const char* line;  // the one before the failed check; null: none names a driver
  } kCases[] = {
      {"segv", nullptr},
      {"segv-in-library", nullptr},
      {"segv-in-driver", "the OpenGL driver \\(libGLX\\.so\\.0\\) faulted outside the script's calls"},
      {"segv-in-driver-thread",
       "the OpenGL driver \\(libGLX\\.so\\.0\\) faulted in a thread of its own"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    Outcome o = Run({"--noreport", c.mode});
    EXPECT_EQ(o.status, 1) << o.output;
    std::vector<std::string> lines = Lines(o.output);
    int error = Find(lines, "Error at Orvane/os:");
    ASSERT_GE(error, 0) << o.output;
    EXPECT_GT(Find(lines, "End of stack", error), error) << o.output;
    if (!c.line) {
      EXPECT_EQ(o.output.find("OpenGL driver"), std::string::npos) << o.output;
      continue;
    }
    const std::string before = error > 0 ? lines[error - 1] : "";
    EXPECT_TRUE(std::regex_search(before, std::regex(std::string("\\] ") + c.line + "$"))) << o.output;
  }
}

// Once the display is gone, a fault may be the display's end or one of ours:
// the line says that it followed the loss, and where it was. Written with
// write(2) alone, it has no log prefix, and it gets out while another thread
// is in the middle of a line on standard error.
TEST_F(FailureRoad, CrashSignalAfterTheDisplayIsGoneSaysSoAndEndsWithThree) {
  for (const char* mode : {"segv-after-display-loss", "segv-after-display-loss-stderr-held"}) {
    SCOPED_TRACE(mode);
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "no Xvfb";
    Outcome o;
    {
      OnOwnDisplay display(server);
      o = Run({"--noreport", mode});
    }
    EXPECT_EQ(o.status, 3) << o.output;
    EXPECT_TRUE(std::regex_search(
        o.output, std::regex("(^|\n)Lost the connection to the display, then a fault: SIGSEGV at "
                             "address 0x0{16}, instruction 0x[0-9a-f]{16}\n")))
        << o.output;
    EXPECT_EQ(o.output.find("Error at"), std::string::npos) << o.output;
  }
}

TEST_F(FailureRoad, FailureInsideTheHandlerEndsAtOnce) {
  InstallReporter();
  Outcome o = Run({"fail-in-handler"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int first = Find(lines, "Error at Probe/failure_probe:");
  int second = Find(lines, "printing fails", first + 1);
  ASSERT_GT(first, -1) << o.output;
  ASSERT_GT(second, first) << o.output;
  EXPECT_NE(lines[second + 1].find("Error in crash handling somewhere, terminating extremely abruptly"),
            std::string::npos)
      << o.output;
  EXPECT_EQ(second + 2, static_cast<int>(lines.size())) << "nothing after the abrupt end";
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_FALSE(fs::exists(work_ / "reporter_args"));
}

TEST_F(FailureRoad, SecondThreadFailingDoesNotCutTheFirstShort) {
  InstallReporter();
  Outcome o = Run({"two-threads"});
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_NE(o.output.find("printer with a failing thread"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("other thread fails"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("Error in crash handling"), std::string::npos) << o.output;
  EXPECT_EQ(Lines(ReadFile(work_ / "reporter_args")).size(), 6u) << o.output;
}

TEST_F(FailureRoad, EntryDestroyedOutOfOrderIsNotAskedToPrint) {
  Outcome o = Run({"--noreport", "out-of-order"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int error = Find(lines, "Error at Orvane/debug:");
  ASSERT_GE(error, 0) << o.output;
  EXPECT_NE(lines[error].find(" - dbgstack.back() == this"), std::string::npos);
  EXPECT_NE(lines[error + 2].find("]   B"), std::string::npos) << o.output;
  EXPECT_NE(lines[error + 4].find("destroyed out of order"), std::string::npos) << o.output;
  EXPECT_NE(lines[error + 5].find("End of stack"), std::string::npos);
}

TEST_F(FailureRoad, DisabledNativeTraceEndsWithTheStack) {
  Outcome o = Run({"--noreport", "no-native-trace"});
  EXPECT_EQ(o.status, 1);
  std::vector<std::string> lines = Lines(o.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("End of stack"), std::string::npos) << o.output;
}

TEST_F(FailureRoad, ReportHandsTheDumpToTheReporter) {
  InstallReporter();
  Outcome o = Run({"lines", "3"});
  EXPECT_EQ(o.status, 1) << o.output;

  std::vector<std::string> args = Lines(ReadFile(work_ / "reporter_args"));
  ASSERT_EQ(args.size(), 6u) << o.output;
  EXPECT_EQ(args[0], "dovrik");
  EXPECT_EQ(fs::path(args[1]).parent_path(), tmp_);
  EXPECT_EQ(fs::path(args[1]).filename().string().substr(0, 3), "zeq");
  EXPECT_EQ(args[2], "dovrik-1.0-cygwin");
  EXPECT_EQ(args[3], "Probe/failure_probe");
  EXPECT_TRUE(std::regex_match(args[4], std::regex("[1-9][0-9]*")));
  EXPECT_EQ(args[5], std::to_string(fs::file_size(FAILURE_PROBE_PATH)));
  EXPECT_NE(o.output.find("Wrote debug dump to " + args[1]), std::string::npos);

  // The dump: the log up to the failure, one newline per line, ending with
  // the stack and the native trace, and none of the lines logged after it.
  std::string dump = ReadFile(args[1]);
  EXPECT_EQ(dump.find("\n\n"), std::string::npos) << dump;
  std::vector<std::string> lines = Lines(dump);
  int first = Find(lines, "line 1");
  int error = Find(lines, "Error at Probe/failure_probe:" + args[4] + " - argc < 0");
  EXPECT_GE(first, 0) << dump;
  EXPECT_GT(error, first) << dump;
  EXPECT_GT(Find(lines, "End of stack", error), error);
  EXPECT_EQ(Find(lines, "Wrote debug dump"), -1);
}

TEST_F(FailureRoad, DumpKeepsTheNewestTenThousandLines) {
  InstallReporter();
  Outcome o = Run({"lines", "10100"});
  EXPECT_EQ(o.status, 1);
  std::vector<std::string> args = Lines(ReadFile(work_ / "reporter_args"));
  ASSERT_EQ(args.size(), 6u) << o.output.substr(o.output.size() - 2000);
  std::vector<std::string> lines = Lines(ReadFile(args[1]));
  ASSERT_EQ(lines.size(), 10000u);
  // Everything after "line 10100" is the failure's own lines.
  int last = Find(lines, "] line 10100");
  ASSERT_GT(last, 0);
  int oldest = 10100 - last;
  EXPECT_NE(lines[0].find("] line " + std::to_string(oldest)), std::string::npos) << lines[0];
}

TEST_F(FailureRoad, NoReportFlagMeansNoFileAndNoReporter) {
  InstallReporter();
  Outcome o = Run({"--noreport", "lines", "2"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_FALSE(fs::exists(work_ / "reporter_args"));
  EXPECT_EQ(o.output.find("Wrote debug dump"), std::string::npos);
}

TEST_F(FailureRoad, MissingReporterIsASecondFailure) {
  Outcome o = Run({"lines", "1"});
  EXPECT_EQ(o.status, 1);
  std::vector<std::string> lines = Lines(o.output);
  int wrote = Find(lines, "Wrote debug dump to");
  ASSERT_GE(wrote, 0) << o.output;
  EXPECT_GT(Find(lines, "Error at Orvane/os:", wrote), wrote) << o.output;
  EXPECT_NE(lines.back().find("Error in crash handling somewhere"), std::string::npos);
  EXPECT_EQ(TempFiles().size(), 1u) << "the dump stays behind";
}

TEST_F(FailureRoad, QuotedParameterStartsNothing) {
  InstallReporter();
  Outcome o = Run({"--noreport", "spawn-quote"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("Error at Orvane/os:"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("spawned"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "reporter_args"));
}

TEST_F(FailureRoad, Addr2lineGivesLocationsAndFunctions) {
  // Names a shell would expand for an unquoted "??": they must change nothing.
  for (const char* name : {"Qz", "zQ", "Qz:0"}) std::ofstream(work_ / name) << "x";
  Outcome o = Run({"--noreport", "--addr2line", "check"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int end = Find(lines, "End of stack");
  ASSERT_GE(end, 0) << o.output;
  int probe = Find(lines, "failure_probe.cpp:", end);
  ASSERT_GT(probe, end) << o.output;
  EXPECT_TRUE(std::regex_search(lines[probe], std::regex(R"(\]   \S*failure_probe\.cpp:\d+.* - .*ProbeFailingFunction\(int\))")))
      << lines[probe];
  int main_line = Find(lines, " - main", probe + 1);
  EXPECT_GT(main_line, probe);
  for (int i = end + 1; i + 1 < static_cast<int>(lines.size()); ++i) {
    EXPECT_NE(lines[i].find(" - "), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find("Qz"), std::string::npos) << lines[i];
  }
  EXPECT_FALSE(fs::exists(work_ / "addr2linetmp.txt"));
  EXPECT_FALSE(fs::exists(work_ / "cppfilttmp.txt"));
}

TEST_F(FailureRoad, Addr2lineNamesTheFaultingFunction) {
  Outcome o = Run({"--noreport", "--addr2line", "segv"});
  EXPECT_EQ(o.status, 1) << o.output;
  std::vector<std::string> lines = Lines(o.output);
  int end = Find(lines, "End of stack");
  ASSERT_GE(end, 0) << o.output;
  // The walk starts at the faulting instruction.
  ASSERT_LT(end + 1, static_cast<int>(lines.size()));
  EXPECT_NE(lines[end + 1].find("ProbeFaultingFunction"), std::string::npos) << o.output;
}

TEST_F(FailureRoad, EmptyTraceNeverReadsStandardInput) {
  Outcome o = Run({"--addr2line", "empty-trace"});
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("trace done"), std::string::npos);
}

}  // namespace
