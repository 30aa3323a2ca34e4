// An over-read of ours made while a gl call runs whose call into Mesa is
// suppressed, but outside that one call, must be reported by
// AddressSanitizer. Planted in the OpenGL query that gl's list bookkeeping
// makes around gl.CallList. Only the sanitizer build has a report to look for.
#ifdef __SANITIZE_ADDRESS__

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Orvane/lgl/LglFixture.h"

namespace {

bool gPlanted = false;
volatile size_t gCopied = 8;

// Copies eight bytes out of a block of four, through memcpy's interceptor.
void ReadPastABlock() {
  static char copy[8];
  const std::vector<char> block(4, 'x');
  std::memcpy(copy, block.data(), gCopied);
}

}  // namespace

// Every glGetString of this program passes here; only a planted call reads
// past a block before OpenGL answers.
extern "C" const GLubyte* glGetString(GLenum name) {
  using Entry = const GLubyte* (*)(GLenum);
  static const Entry real = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glGetString"));
  if (gPlanted) {
    gPlanted = false;
    ReadPastABlock();
  }
  return real(name);
}

namespace {

using OverReadBesideMesaDeathTest = LglWindowFixture;

TEST_F(OverReadBesideMesaDeathTest, AnOverReadOfOursUnderASuppressedCallIsReported) {
  ASSERT_EQ(Message("gl.CallList(1)"), "");  // the road, unplanted, is clean
  EXPECT_DEATH(
      {
        gPlanted = true;
        Message("gl.CallList(1)");
      },
      "ERROR: AddressSanitizer: heap-buffer-overflow.*"
      "READ of size 8.*0 bytes to the right of 4-byte region");
}

}  // namespace

#endif  // __SANITIZE_ADDRESS__
