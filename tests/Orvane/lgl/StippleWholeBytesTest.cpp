// Mesa, copying a polygon stipple whose rows start inside a byte
// (UNPACK_SKIP_PIXELS not a multiple of 8), writes one byte past the end of
// its copy: a heap corruption the sanitizer build only sees later, if at
// all. gl hands such a stipple over as whole bytes, under the same pattern.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvane/lgl/LglFixture.h"

namespace {

// UNPACK_SKIP_PIXELS at each glPolygonStipple of this program.
std::vector<GLint> gSkipPixels;

} // namespace

extern "C" void glPolygonStipple(const GLubyte *mask) {
  using Entry = void (*)(const GLubyte *);
  static const Entry real =
      reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glPolygonStipple"));
  GLint skip = 0;
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip);
  gSkipPixels.push_back(skip);
  real(mask);
}

namespace {

using StippleWholeBytes = LglWindowFixture;

TEST_F(StippleWholeBytes,
       AStippleStartingInsideAByteReachesOpenGlAsWholeBytes) {
  struct Case {
    const char *settings; // PixelStore calls, before each of the two roads
    int byte;             // of every table element
    const char *row; // the four bytes every row of the pattern reads back as
  };
  // Rows of 24 or 16 pixels keep the reads within the 128 bytes.
  const Case cases[] = {
      {"gl.PixelStore('UNPACK_ROW_LENGTH', 24) "
       "gl.PixelStore('UNPACK_SKIP_PIXELS', 3)\n"
       "gl.PixelStore('UNPACK_ALIGNMENT', 1)",
       0xAA, "85 85 85 85"},
      {"gl.PixelStore('UNPACK_ROW_LENGTH', 24) "
       "gl.PixelStore('UNPACK_SKIP_PIXELS', 3)\n"
       "gl.PixelStore('UNPACK_ALIGNMENT', 1) gl.PixelStore('UNPACK_LSB_FIRST', "
       "1)",
       0xAA, "170 170 170 170"},
      {"gl.PixelStore('UNPACK_ROW_LENGTH', 16) "
       "gl.PixelStore('UNPACK_SKIP_PIXELS', 2)\n"
       "gl.PixelStore('UNPACK_SKIP_ROWS', 1) gl.PixelStore('UNPACK_ALIGNMENT', "
       "2)",
       0xF0, "195 195 195 195"},
  };
  const std::string kPlain =
      "for _, name in ipairs({'UNPACK_ROW_LENGTH', 'UNPACK_SKIP_PIXELS', "
      "'UNPACK_SKIP_ROWS',\n"
      "  'UNPACK_LSB_FIRST'}) do gl.PixelStore(name, 0) end\n"
      "gl.PixelStore('UNPACK_ALIGNMENT', 4) gl.PolygonStipple(zeros)\n";
  ASSERT_EQ(
      Message("zeros = {} for i = 1, 128 do zeros[i] = 0 end\n"
              "function rows() local back, seen = gl.GetPolygonStipple(), {}\n"
              "  for i = 1, 128, 4 do\n"
              "    local row = table.concat({back[i], back[i + 1], back[i + "
              "2], back[i + 3]}, ' ')\n"
              "    if not seen[row] then seen[row] = true seen[#seen + 1] = "
              "row end\n"
              "  end\n"
              "  return table.concat(seen, ' | ') end\n"
              "function settings() local t = {}\n"
              "  for _, name in ipairs({'UNPACK_ROW_LENGTH', "
              "'UNPACK_SKIP_PIXELS', 'UNPACK_SKIP_ROWS',\n"
              "    'UNPACK_ALIGNMENT', 'UNPACK_LSB_FIRST'}) do t[#t + 1] = "
              "gl.Get(name)[1] end\n"
              "  return table.concat(t, ' ') end\n"
              "list = gl.GenLists(1)"),
      "");
  const char *const roads[] = {
      "gl.PolygonStipple(given)",
      "gl.NewList(list, 'COMPILE') gl.PolygonStipple(given) gl.EndList()\n"
      "gl.PolygonStipple(zeros) gl.CallList(list)"};
  for (const Case &c : cases) {
    for (const char *road : roads) {
      SCOPED_TRACE(std::string(c.settings) + "\n" + road);
      ASSERT_EQ(Message(kPlain), "");
      ASSERT_EQ(Message("given = {} for i = 1, 128 do given[i] = " +
                        std::to_string(c.byte) + " end\n" + c.settings +
                        "\nbefore = settings()"),
                "");
      gSkipPixels.clear();
      EXPECT_EQ(Message(road), "");
      // OpenGL never copied a stipple from inside a byte.
      ASSERT_FALSE(gSkipPixels.empty());
      for (const GLint skip : gSkipPixels)
        EXPECT_EQ(skip % 8, 0);
      // The script's settings are as it left them, the pattern as they read it.
      EXPECT_EQ(Eval("settings() == before"), "true");
      EXPECT_EQ(Eval("rows()"), c.row);
    }
  }
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

} // namespace
