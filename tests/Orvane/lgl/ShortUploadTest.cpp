// A picture shorter than its size says, handed to OpenGL as gl hands it
// (below gl's own length check), must be reported by AddressSanitizer: the
// sanitizer build's suppressions for Mesa's own faults must not hide ours.
// Only the sanitizer build has a report to look for.
#ifdef __SANITIZE_ADDRESS__

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Orvane/lgl/lgl_tables.h"
#include "Orvane/lgl/LglFixture.h"

namespace {

using ShortUploadDeathTest = LglWindowFixture;

// gl.TexImage2D's road for a 4 x 4 RGBA picture whose table holds one pixel.
void UploadOnePixelAsSixteen() {
  const int top = lua_gettop(L);
  lua_pushstring(L, "UNSIGNED_BYTE");
  lua_createtable(L, 4, 0);
  for (int i = 1; i <= 4; ++i) {
    lua_pushinteger(L, 200);
    lua_rawseti(L, -2, i);
  }
  const lgl::TypedData pixels =
      lgl::ToTypedData(L, top + 1, "type", top + 2, "param9", "gl.TexImage2D");
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, pixels.type, pixels.data());
  glFinish();
  lua_settop(L, top);
}

TEST_F(ShortUploadDeathTest, MesaReadingPastAPictureOfOursIsReported) {
  const char* const drivers[] = {"llvmpipe", "softpipe"};
  const char* const was = getenv("GALLIUM_DRIVER");
  const std::string before = was ? was : "";
  for (const char* driver : drivers) {
    SCOPED_TRACE(driver);
    // The child that runs the upload makes its own window, on this driver.
    setenv("GALLIUM_DRIVER", driver, 1);
    EXPECT_DEATH(UploadOnePixelAsSixteen(),
                 "ERROR: AddressSanitizer: heap-buffer-overflow.*"
                 "READ of size.*0 bytes to the right of 4-byte region");
  }
  if (was) {
    setenv("GALLIUM_DRIVER", before.c_str(), 1);
  } else {
    unsetenv("GALLIUM_DRIVER");
  }
}

}  // namespace

#endif  // __SANITIZE_ADDRESS__
