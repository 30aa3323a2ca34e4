#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempTree.h"
#include "Wexel/platform/Os.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(OsListing, FilesSkipDirectoriesAndHiddenEntries) {
  TempTree tree;
  tree.File("a.png");
  tree.File("b.jpg");
  tree.File(".hidden");
  tree.Dir("sub");
  tree.Dir(".git");
  tree.Link("link-to-sub", "sub");
  tree.Link("dangling", "nowhere");
  EXPECT_EQ(Sorted(Os::ListFiles(tree.path())),
            (std::vector<std::string>{"a.png", "b.jpg", "dangling"}));
  // A trailing slash names the same folder.
  EXPECT_EQ(Sorted(Os::ListFiles(tree.path() + "/")), Sorted(Os::ListFiles(tree.path())));
}

TEST(OsListing, SubdirectoriesKeepDotDotButNotDotOrHidden) {
  TempTree tree;
  tree.File("a.png");
  tree.Dir("sub");
  tree.Dir(".git");
  tree.Link("link-to-sub", "sub");
  EXPECT_EQ(Sorted(Os::ListSubdirectories(tree.path())),
            (std::vector<std::string>{"..", "link-to-sub", "sub"}));
}

TEST(OsListing, MissingFolderGivesEmptyLists) {
  EXPECT_TRUE(Os::ListFiles("/no/such/folder/here").empty());
  EXPECT_TRUE(Os::ListSubdirectories("/no/such/folder/here").empty());
}

TEST(OsListing, EmptyNameListsTheWorkingFolder) {
  TempTree tree;
  tree.File("here.txt");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(tree.path().c_str()), 0);
  std::vector<std::string> files = Os::ListFiles("");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(files, std::vector<std::string>{"here.txt"});
}

TEST(OsClock, MillisecondsAndMicrosecondsAdvanceTogether) {
  int ms0 = Os::GetTime();
  int64_t us0 = Os::GetTimeMicro();
  Os::Sleep(3);
  int ms = Os::GetTime() - ms0;
  int64_t us = Os::GetTimeMicro() - us0;
  EXPECT_GE(ms, 3);
  EXPECT_GE(us, 3000);
  // The two clocks read the same counter.
  EXPECT_LE(std::abs(ms - int(us / 1000)), 2);
  Os::Sleep(0);  // a yield, never a wait
}

}  // namespace
