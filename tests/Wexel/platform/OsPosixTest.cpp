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
  // Each millisecond reading between two microsecond ones: the thread may
  // be held up anywhere, and the bracket still holds the reading.
  struct Reading {
    int64_t us_before;
    int ms;
    int64_t us_after;
  };
  auto read = [] {
    Reading r;
    r.us_before = Os::GetTimeMicro();
    r.ms = Os::GetTime();
    r.us_after = Os::GetTimeMicro();
    return r;
  };
  const Reading start = read();
  Os::Sleep(3);
  const Reading end = read();
  const int ms = end.ms - start.ms;
  EXPECT_GE(ms, 3);
  EXPECT_GE(end.us_before - start.us_after, 3000);
  // The two clocks read the same counter: the milliseconds that passed lie
  // within the microseconds that passed around them, give or take a
  // millisecond's rounding at each end.
  EXPECT_GE(ms, int((end.us_before - start.us_after) / 1000) - 1);
  EXPECT_LE(ms, int((end.us_after - start.us_before) / 1000) + 1);
  Os::Sleep(0);  // a yield, never a wait
}

}  // namespace
