#include <gtest/gtest.h>
#include <malloc.h>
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

// A picture a game drops goes back to the system at once; the few MiB the
// rasteriser takes and frees every frame stay in the heap for the next.
TEST(OsAllocator, LargeBlocksAreMappedAndReturnedSmallOnesStayInTheHeap) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' allocator keeps its own policy";
#endif
  Os::Init();
  const struct mallinfo2 before = mallinfo2();
  void* picture = malloc(16 << 20);  // a 2000x2000 picture's pixels
  ASSERT_NE(picture, nullptr);
  EXPECT_GE(mallinfo2().hblkhd, before.hblkhd + (16 << 20));
  free(picture);
  EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd);

  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(malloc(1 << 20));
  const struct mallinfo2 held = mallinfo2();
  EXPECT_EQ(held.hblkhd, before.hblkhd);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) free(*it);
  EXPECT_GE(mallinfo2().arena, held.arena);
}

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
