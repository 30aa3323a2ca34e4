/*
 * Tests the command-line and settings-file parser, which fills linked variables from arguments of
 * the form "--name=value". The fixture saves the global flag map and post-parse callback list,
 * empties them, registers six links, and puts the originals back in TearDown. Parse builds an argv
 * over its own strings and passes it to ParseArgs with a settings file path unique to each
 * process. Each test then checks what the parser set: the linked values, the found counters, what
 * argv is left with, and which inputs end the process with code 1.
 */
#include "Orvane/base/args.h"

#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "FifoGuard.h"

namespace {

using Strings = std::vector<std::string>;

// Every parse failure checked below ends the process with exit code 1.
testing::ExitedWithCode Failed() { return testing::ExitedWithCode(1); }

// The engine's three flags plus one of each other type, registered into an
// emptied registry that is put back afterwards.
class ArgsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before clearing, so links registered elsewhere in the binary come back in TearDown.
    saved_flags_ = GetArgMap();
    saved_callbacks_ = GetPostParseCallbacks();
    GetArgMap().clear();
    GetPostParseCallbacks().clear();
    // Each link takes a target, a found counter, a default and a help text. The counters read 0
    // after a parse that did not set the flag, 1 when the settings file set it and 2 when the
    // command line did.
    ArgLink("help", &help_, &help_found_, false, "Get help");
    ArgLink("report", &report_, &report_found_, true, "Attempt to report errors");
    ArgLink("addr2line", &addr2line_, &addr2line_found_, false, "Call addr2line for stack traces");
    ArgLink("name", &name_, &name_found_, std::string("anon"), "A name");
    ArgLink("count", &count_, &count_found_, 7, "A count");
    ArgLink("scale", &scale_, &scale_found_, 1.5f, "A scale");
    // ctest runs each case in its own process, in parallel: one file per process.
    settings_path_ = testing::TempDir() + "orvane_args_settings." + std::to_string(getpid());
    // Clears any file left by an earlier process that had the same pid.
    std::remove(settings_path_.c_str());
  }
  void TearDown() override {
    GetArgMap() = saved_flags_;
    GetPostParseCallbacks() = saved_callbacks_;
    std::remove(settings_path_.c_str());
  }

  void WriteSettings(const std::string& text) { std::ofstream(settings_path_) << text; }

  // Parses the given arguments after the program name; returns what is left.
  Strings Parse(std::initializer_list<const char*> arguments) {
    // All strings go into storage_ before any pointer into them is taken, so later inserts cannot
    // move the characters the pointers refer to.
    storage_.assign(1, "dovrik");
    storage_.insert(storage_.end(), arguments.begin(), arguments.end());
    pointers_.clear();
    for (std::string& s : storage_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
    int argc = static_cast<int>(storage_.size());
    char** argv = pointers_.data();
    ParseArgs(&argc, &argv, 0, settings_path_);
    EXPECT_EQ(nullptr, argv[argc]);
    // What is left includes the program name at index 0.
    return Strings(argv, argv + argc);
  }

  bool help_ = false, report_ = false, addr2line_ = false;
  std::string name_;
  int count_ = 0;
  float scale_ = 0;
  // Starting at -1 shows whether a parse wrote the counter at all.
  int help_found_ = -1, report_found_ = -1, addr2line_found_ = -1, name_found_ = -1,
      count_found_ = -1, scale_found_ = -1;
  std::string settings_path_;

 private:
  std::map<std::string, LinkData> saved_flags_;
  std::vector<boost::function<void()>> saved_callbacks_;
  Strings storage_;
  std::vector<char*> pointers_;
};

// Only ASCII letters survive, lower-cased: digits, dashes, underscores, dots, spaces and the two
// bytes of a non-ASCII letter are all dropped, so "--42" becomes an empty name.
TEST(NormalizeArgName, KeepsAsciiLettersLowerCased) {
  EXPECT_EQ("addrline", NormalizeArgName("addr2line"));
  EXPECT_EQ("addrline", NormalizeArgName("Addr-2-Line"));
  EXPECT_EQ("help", NormalizeArgName(" h_e.L\xc3\xa9p "));
  EXPECT_EQ("", NormalizeArgName("--42"));
}

TEST_F(ArgsTest, DefaultsWhenNothingIsGiven) {
  // With nothing given, each target takes its default, so report is true.
  EXPECT_EQ((Strings{"dovrik", "game.lua"}), Parse({"game.lua"}));
  EXPECT_TRUE(report_);
  EXPECT_FALSE(help_);
  EXPECT_EQ("anon", name_);
  EXPECT_EQ(7, count_);
  EXPECT_EQ(1.5f, scale_);
  EXPECT_EQ(0, report_found_);
  EXPECT_EQ(0, name_found_);
}

TEST_F(ArgsTest, ConsumesOnlyTheLeadingFlagArguments) {
  // Parsing stops at the first argument that is not a flag ("file", or the single-dash "-x"), and
  // everything from there on stays unparsed.
  EXPECT_EQ((Strings{"dovrik", "file", "--report"}), Parse({"--help", "file", "--report"}));
  EXPECT_TRUE(help_);
  EXPECT_EQ(0, report_found_);

  EXPECT_EQ((Strings{"dovrik", "-x", "--help"}), Parse({"-x", "--help"}));
  EXPECT_FALSE(help_);

  EXPECT_EQ((Strings{"dovrik"}), Parse({"--help", "--noreport"}));
  EXPECT_TRUE(help_);
  EXPECT_FALSE(report_);
}

TEST_F(ArgsTest, NamesMatchByTheirLettersInAnyCase) {
  // Names match whatever the case, but a bool value must be written exactly; "--report=False"
  // fails further down.
  for (const char* arg : {"--HELP", "--Help=true", "--he-lp", "--h_e_l_p"}) {
    Parse({arg});
    EXPECT_TRUE(help_) << arg;
  }
  for (const char* arg : {"--addr2line", "--addrline"}) {
    Parse({arg});
    EXPECT_TRUE(addr2line_) << arg;
  }
  // A "no" prefix clears a bool, and so does the value "false".
  for (const char* arg : {"--noreport", "--NoReport", "--no-report", "--report=false"}) {
    Parse({arg});
    EXPECT_FALSE(report_) << arg;
  }
}

TEST_F(ArgsTest, ValuesOfEachType) {
  // Only the leading digits of "12abc" count, and the value splits at the first "=", so "a=b" is
  // kept whole.
  Parse({"--count=12abc", "--scale=1e3", "--name=a=b"});
  EXPECT_EQ(12, count_);
  EXPECT_EQ(1000.0f, scale_);
  EXPECT_EQ("a=b", name_);
  EXPECT_EQ(2, count_found_);

  Parse({"--count=abc", "--name="});
  EXPECT_EQ(0, count_);
  EXPECT_EQ("", name_);

  Parse({"--count=99999999999", "--scale=-2.5"});
  // 99999999999 does not fit in an int and is clamped to 2147483647.
  EXPECT_EQ(2147483647, count_);
  EXPECT_EQ(-2.5f, scale_);
}

TEST_F(ArgsTest, SettingsFileFirstThenTheCommandLine) {
  // In the settings file, "#" starts a comment, blank lines are skipped and the last line for a
  // key wins. A leading "--" before a key with a value still finds "count".
  WriteSettings("# settings\nreport=false # quiet\n\n  name = x y \nname=late\n--count=3\n");
  Parse({});
  EXPECT_FALSE(report_);
  EXPECT_EQ(1, report_found_);
  EXPECT_EQ("late", name_);
  EXPECT_EQ(3, count_);

  Parse({"--report", "--name=cli"});
  EXPECT_TRUE(report_);
  EXPECT_EQ(2, report_found_);
  EXPECT_EQ("cli", name_);
  EXPECT_EQ(2, name_found_);
  // The settings file is read again on every Parse, so count stays at 3 with found 1, while the
  // command line overrides report and name.
  EXPECT_EQ(1, count_found_);
}

TEST_F(ArgsTest, AMissingSettingsFileGivesNothing) {
  Parse({});
  EXPECT_TRUE(report_);
  // A path that names a folder yields no entries, and argc stays untouched.
  SetArgSettingsFile(testing::TempDir());  // a folder, not a file
  int argc = 1;
  char program[] = "dovrik";
  char* vector[] = {program, nullptr};
  char** argv = vector;
  ParseArgsHook(&argc, &argv);
  SetArgSettingsFile("");
  EXPECT_EQ(1, argc);
  EXPECT_TRUE(report_);
}

TEST_F(ArgsTest, HelpListsKeysInOrder) {
  // Three links remain. Descriptions are keyed by the normalised name, so "addr2line" is listed as
  // "addrline", and std::map keeps the keys in sorted order.
  GetArgMap().erase("name");
  GetArgMap().erase("count");
  GetArgMap().erase("scale");
  const std::map<std::string, std::string> expected = {
      {"addrline", "Call addr2line for stack traces"},
      {"help", "Get help"},
      {"report", "Attempt to report errors"}};
  EXPECT_EQ(expected, GetArgDescriptions());
}

TEST_F(ArgsTest, ALaterRegistrationReplacesTheEarlierWhole) {
  bool other = true;
  int other_found = -1;
  // The new link has the same normalised key, so it takes over the old link's target, default and
  // description.
  ArgLink("addrline", &other, &other_found, true, "Replaced");
  Parse({});
  EXPECT_FALSE(addr2line_);
  EXPECT_TRUE(other);
  EXPECT_EQ("Replaced", GetArgDescriptions()["addrline"]);
}

TEST_F(ArgsTest, PostParseCallbacksRunInOrder) {
  std::string order;
  // Callbacks run after parsing, in the order they were added, and see the parsed values.
  AddPostParseCallback(&count_, [&order](int* v) { order += "count=" + std::to_string(*v) + ";"; });
  AddPostParseCallback(&help_, [&order](bool* v) { order += *v ? "help;" : "nohelp;"; });
  Parse({"--count=4", "--help"});
  EXPECT_EQ("count=4;help;", order);

  // Calling an empty boost::function throws, and the exception escapes Parse.
  AddPostParseCallback(&scale_, boost::function<void(float*)>());
  EXPECT_THROW(Parse({}), boost::bad_function_call);
}

TEST_F(ArgsTest, UnknownOrIllFormedEntriesEndTheProcess) {
  const struct {
    const char* argument;
    const char* message;
  } cases[] = {
      {"--bogus=1", "Invalid commandline argument bogus=1\n(.|\n)*Error at Orvane/args:[0-9]+ - 0"},
      {"--", "Invalid commandline argument \n"},
      {"--no", "Invalid commandline argument \n"},
      {"--notes=x", "Invalid commandline argument tes=x"},
      {"--report=False", "!eq \\|\\| string\\(eq\\) == \"true\" \\|\\| string\\(eq\\) == \"false\""},
      {"--report=1", "string\\(eq\\) == \"false\""},
      {"--report=", "string\\(eq\\) == \"false\""},
      {"--noreport=true", "!eq \\|\\| !isBoolNo"},
      {"--name", "!isBoolNo && eq"},
      {"--nocount=3", "!isBoolNo && eq"},
      {"--scale", "!isBoolNo && eq"},
  };
  // Each case runs in a child process. "--notes=x" loses its "no" prefix and then matches nothing.
  // A bool never takes "no" together with a value. Any other type needs "=" and cannot take "no".
  for (const auto& c : cases) EXPECT_EXIT(Parse({c.argument}), Failed(), c.message) << c.argument;

  WriteSettings("report = false\n");
  // A bool entry with spaces around its "=" fails here, while the same key written as
  // "report=false" was accepted.
  EXPECT_EXIT(Parse({}), Failed(), "string\\(eq\\) == \"true\"");
  WriteSettings("--noreport\n");
  EXPECT_EXIT(Parse({}), Failed(), "Invalid commandline argument --noreport");
  // The key looked up was "reportjunk": the message shows all of its text.
  WriteSettings(std::string("noreport\0junk\n", 14));
  EXPECT_EXIT(Parse({}), Failed(), "Invalid commandline argument report\\\\0junk\n");
}

TEST_F(ArgsTest, ASettingsFileThatIsNoRegularFileGivesNothingAndNeverWaits) {
  // The guard puts a FIFO at the settings path; a parse that waited on it for a writer would never
  // return.
  FifoGuard fifo(settings_path_);
  ASSERT_TRUE(fifo.made());
  EXPECT_TRUE(fifo.ReturnsAlone(FifoGuard::kReads, [this] { Parse({}); }));
  EXPECT_TRUE(report_);
  EXPECT_EQ(0, report_found_);
}

// A settings file is read whole: one beyond 1 MiB ends the start, naming the
// file and the bound, instead of being held.
TEST_F(ArgsTest, ASettingsFileBeyondOneMiBEndsTheStart) {
  const std::string line = "noreport # " + std::string(1000, 'x') + "\n";
  std::string text;
  while (text.size() + line.size() <= (1 << 20)) text += line;
  text += std::string((1 << 20) - text.size(), '\n');
  WriteSettings(text);
  Parse({});
  EXPECT_FALSE(report_);
  WriteSettings(text + "\n");
  EXPECT_EXIT(Parse({}), Failed(),
              "orvane_args_settings\\.[0-9]+ is larger than the 1 MiB a settings file may be\n"
              "(.|\n)*Error at Orvane/args:[0-9]+ - 0");
}

TEST_F(ArgsTest, AnUnknownTypeFails) {
  // The parser rejects a type code it does not handle with a failed check.
  GetArgMap()["count"].type = 9;
  EXPECT_EXIT(Parse({}), Failed(), "Error at Orvane/args:[0-9]+ - 0");
}

}  // namespace
