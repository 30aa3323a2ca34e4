// Display lists as gl keeps them: what a list draws, reads and leaves is
// what its calls draw, read and leave made directly; its errors, names and
// nesting are OpenGL's.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Orvane/lgl/LglFixture.h"
#include "Orvane/lgl/lgl_lists.h"

namespace {

using GlLists = LglDrawingFixture;

// The whole 64 x 64 window, row by row.
std::vector<unsigned char> Picture() {
  std::vector<unsigned char> pixels(64 * 64 * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Each scene drawn directly, then by a list compiled, and by one compiled
// and run at once, on a cleared window with white and texture coordinates
// (0, 0) current; then a point in the current colour, which the list
// leaves as its calls do. The pictures must agree to the pixel.
TEST_F(GlLists, ListsDrawWhatTheirCallsDraw) {
  ASSERT_EQ(Message("inner = gl.GenLists(1)\n"
                    "gl.NewList(inner, 'COMPILE') gl.Color(0, 0, 1) gl.Rect(40, 4, 60, 12) gl.EndList()\n"
                    "corners = gl.GenLists(1)\n"
                    "gl.NewList(corners, 'COMPILE')\n"
                    "gl.Vertex(8, 8) gl.Vertex(24, 8) gl.Color(1, 0, 0) gl.Vertex(24, 24) gl.Vertex(8, 24)\n"
                    "gl.EndList()\n"
                    "chequer = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', chequer)\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', 'NEAREST')\n"
                    "gl.TexImage2D('TEXTURE_2D', 0, 4, 2, 2, 0, 'RGBA', 'UNSIGNED_BYTE',\n"
                    "  {255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,  255, 255, 255, 255})\n"
                    "function tri(x, y) gl.Vertex(x, y) gl.Vertex(x + 6, y) gl.Vertex(x, y + 6) end"),
            "");
  const char* const kScenes[] = {
      // Begins of one triangle each, coloured between them.
      "for i = 0, 63 do\n"
      "  gl.Color(i % 2, i % 3 / 2, 1)\n"
      "  gl.Begin('TRIANGLES') tri(i % 8 * 8, math.floor(i / 8) * 8) gl.End()\n"
      "end",
      // Every mode, and primitives short of vertices or with some left over.
      "gl.Begin('POINTS') gl.Vertex(2.5, 2.5) gl.Vertex(5.5, 2.5) gl.End()\n"
      "gl.Begin('LINES') gl.Vertex(8, 2.5) gl.Vertex(16, 2.5) gl.Vertex(18, 2.5) gl.End()\n"
      "gl.Begin('LINE_STRIP') gl.Vertex(20, 2.5) gl.Vertex(26, 6.5) gl.Vertex(30, 2.5) gl.End()\n"
      "gl.Begin('LINE_LOOP') gl.Vertex(34, 2.5) gl.Vertex(40, 2.5) gl.Vertex(40, 8.5) gl.End()\n"
      "gl.Begin('TRIANGLES') tri(44, 2) gl.Vertex(60, 60) gl.End()\n"
      "gl.Begin('TRIANGLE_STRIP') gl.Vertex(2, 12) gl.Vertex(10, 12) gl.Vertex(2, 18)\n"
      "  gl.Vertex(10, 18) gl.Vertex(2, 24) gl.End()\n"
      "gl.Begin('TRIANGLE_FAN') gl.Vertex(20, 18) gl.Vertex(26, 12) gl.Vertex(28, 18)\n"
      "  gl.Vertex(26, 24) gl.End()\n"
      "gl.Begin('QUADS') gl.Vertex(34, 12) gl.Vertex(40, 12) gl.Vertex(40, 18) gl.Vertex(34, 18)\n"
      "  gl.Vertex(44, 12) gl.Vertex(50, 12) gl.Vertex(50, 18) gl.End()\n"
      "gl.Begin('QUAD_STRIP') gl.Vertex(2, 30) gl.Vertex(2, 36) gl.Vertex(8, 30)\n"
      "  gl.Vertex(8, 36) gl.Vertex(14, 30) gl.End()\n"
      "gl.Begin('POLYGON') gl.Vertex(20, 30) gl.Vertex(28, 30) gl.Vertex(30, 36) gl.Vertex(24, 40)\n"
      "  gl.Vertex(18, 36) gl.End()\n"
      "gl.Begin('QUADS') gl.Vertex(34, 30) gl.Vertex(44, 30) gl.Vertex(44, 40) gl.End()\n"
      "gl.Begin('QUAD_STRIP') gl.Vertex(48, 30) gl.Vertex(48, 40) gl.Vertex(58, 30) gl.End()\n"
      "gl.Begin('POLYGON') gl.Vertex(2, 50) gl.Vertex(12, 50) gl.End()\n"
      "gl.Begin('TRIANGLE_STRIP') gl.Vertex(20, 50) gl.Vertex(30, 50) gl.End()\n"
      "gl.Begin('POINTS') gl.End()",
      // Vertices of two, three and four coordinates.
      "gl.Color(0, 1, 0)\n"
      "gl.Begin('QUADS') gl.Vertex(4, 4) gl.Vertex(20, 4, 0) gl.Vertex(10, 10, 0, 0.5)\n"
      "  gl.Vertex(4, 20) gl.End()",
      // Attributes first given between primitives, and inside one after its
      // first vertex.
      "gl.Enable('TEXTURE_2D') quad(2, 2, 30, 30)\n"
      "gl.Color(1, 1, 0) gl.Begin('QUADS') gl.Vertex(34, 2) gl.Vertex(62, 2)\n"
      "  gl.TexCoord(1, 1) gl.Vertex(62, 30) gl.Vertex(34, 30) gl.End()\n"
      "gl.Disable('TEXTURE_2D')\n"
      "gl.Begin('TRIANGLES') tri(2, 40) gl.Color(0, 1, 1) tri(12, 40) gl.End()",
      // Draws from arrays, and their elements inside a Begin, with colours as
      // bytes, in BGRA order and packed ten bits to a channel (after which
      // the current colour is OpenGL's to choose: it is set again).
      "gl.VertexPointer(2, 'FLOAT', {2, 2, 30, 2, 30, 30, 2, 30, 34, 2, 62, 2, 62, 30})\n"
      "gl.ColorPointer(4, 'UNSIGNED_BYTE', {255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,\n"
      "  255, 255, 0, 255,  255, 0, 255, 255,  0, 255, 255, 255,  128, 128, 128, 255})\n"
      "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
      "gl.DrawArrays('QUADS', 0, 4)\n"
      "gl.DrawElements('TRIANGLES', 'UNSIGNED_SHORT', {4, 5, 6})\n"
      "gl.Translate(0, 32, 0)\n"
      "gl.Begin('QUADS') for i = -1, 2 do gl.ArrayElement(i) end gl.End()\n"
      "gl.ColorPointer(32993, 'UNSIGNED_BYTE', {255, 0, 0, 255,  0, 0, 255, 255,\n"
      "  0, 255, 0, 255,  0, 0, 0, 255,  255, 255, 255, 255,  0, 0, 0, 255,  0, 0, 0, 255})\n"
      "gl.DrawRangeElements('TRIANGLES', 0, 2, 3, 'UNSIGNED_BYTE', {0, 1, 2})\n"
      "gl.ColorPointer(4, 'UNSIGNED_INT_2_10_10_10_REV', {1023, 1047552, 1072693248,\n"
      "  3221226495, 1023, 1023, 1023})\n"
      "gl.DrawElements('TRIANGLES', 'UNSIGNED_SHORT', {4, 5, 6})\n"
      "gl.Translate(0, -32, 0) gl.Color(1, 1, 1)\n"
      "gl.DisableClientState('VERTEX_ARRAY') gl.DisableClientState('COLOR_ARRAY')",
      // Short draws from arrays after whole primitives.
      "gl.VertexPointer(3, 'FLOAT', {0, 4, 0, 64, 4, 0, 60, 0, 0, 60, 64, 0})\n"
      "gl.EnableClientState('VERTEX_ARRAY')\n"
      "gl.Begin('LINES') gl.Vertex(0, 8) gl.Vertex(64, 8) gl.End()\n"
      "gl.DrawArrays('LINES', 2, 1) gl.DrawElements('POINTS', 'UNSIGNED_SHORT', {3})\n"
      "gl.Begin('QUADS') gl.Vertex(1, 48) gl.End() gl.DrawArrays('TRIANGLE_STRIP', 0, 2)\n"
      "gl.DrawElements('QUADS', 'UNSIGNED_BYTE', {2}) gl.DrawArrays('LINES', 0, 2)\n"
      "gl.DisableClientState('VERTEX_ARRAY')",
      // Rect, a list it calls, and a list of vertices alone called inside a
      // Begin.
      "gl.Rect(2, 30, 20, 40) gl.CallList(inner)\n"
      "gl.Color(0, 1, 0) gl.Begin('QUADS') gl.CallList(corners) gl.End()",
  };
  const std::string kStart =
      "gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1, 1) gl.TexCoord(0, 0)\n";
  const std::string kPoint = "\ngl.Begin('POINTS') gl.Vertex(62.5, 62.5) gl.End()";
  for (const char* scene : kScenes) {
    SCOPED_TRACE(scene);
    ASSERT_EQ(Message(kStart + scene + kPoint), "");
    const std::vector<unsigned char> direct = Picture();
    for (const char* mode : {"COMPILE", "COMPILE_AND_EXECUTE"}) {
      SCOPED_TRACE(mode);
      ASSERT_EQ(Message(kStart + "local list = gl.GenLists(1) gl.NewList(list, '" + mode + "')\n" +
                        scene + "\ngl.EndList()\n" + kStart + "gl.CallList(list)" + kPoint +
                        "\ngl.DeleteLists(list, 1)"),
                "");
      EXPECT_TRUE(Picture() == direct);
      EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
    }
  }
}

// A list takes the arrays, the pixels and the stipple as its calls read
// them when it is compiled, whatever comes after.
TEST_F(GlLists, ListsKeepWhatTheirCallsReadWhenCompiled) {
  ASSERT_EQ(Message("gl.VertexPointer(2, 'FLOAT', {2, 2, 30, 2, 30, 30, 2, 30})\n"
                    "gl.EnableClientState('VERTEX_ARRAY')\n"
                    "arrays = gl.GenLists(1)\n"
                    "gl.NewList(arrays, 'COMPILE') gl.DrawArrays('QUADS', 0, 4) gl.EndList()\n"
                    "gl.VertexPointer(2, 'FLOAT', {34, 34, 62, 34, 62, 62, 34, 62})\n"
                    "gl.Color(1, 0, 0) gl.CallList(arrays)\n"
                    "gl.DisableClientState('VERTEX_ARRAY')"),
            "");
  EXPECT_EQ(Pixel(16, 16), kRed);
  EXPECT_EQ(Pixel(48, 48), kBlack);

  // A texture image read with its first pixel skipped, and the stipple's
  // rows read from their last bit first.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', 'NEAREST')\n"
                    "gl.PixelStore('UNPACK_SKIP_PIXELS', 1)\n"
                    "local image = gl.GenLists(1) gl.NewList(image, 'COMPILE')\n"
                    "gl.TexImage2D('TEXTURE_2D', 0, 4, 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE',\n"
                    "  {255, 0, 0, 255,  0, 255, 0, 255})\n"
                    "gl.EndList() gl.PixelStore('UNPACK_SKIP_PIXELS', 0) gl.CallList(image)\n"
                    "gl.Color(1, 1, 1) gl.Enable('TEXTURE_2D') quad(0, 0, 32, 64)\n"
                    "gl.Disable('TEXTURE_2D')\n"
                    "local pattern = {} for i = 1, 128 do pattern[i] = 1 end\n"
                    "gl.PixelStore('UNPACK_LSB_FIRST', 1)\n"
                    "local stipple = gl.GenLists(1) gl.NewList(stipple, 'COMPILE')\n"
                    "gl.PolygonStipple(pattern) gl.EndList()\n"
                    "gl.PixelStore('UNPACK_LSB_FIRST', 0) gl.CallList(stipple)\n"
                    "local read = gl.GetPolygonStipple()\n"
                    "stippled = read[1] .. ' ' .. read[128]"),
            "");
  EXPECT_EQ(Pixel(16, 32), kGreen);
  EXPECT_EQ(Eval("stippled"), "128 128");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The errors OpenGL records for list calls, and for calls a list holds
// when it runs, not when it is compiled; a call OpenGL refuses inside the
// list's Begin is neither compiled nor run.
TEST_F(GlLists, ListsGiveOpenGLsErrors) {
  Run("function errors(compile, run)\n"
      "  while gl.GetError() ~= 'NO_ERROR' do end\n"
      "  l, other = gl.GenLists(1), gl.GenLists(1)\n"
      "  compile()\n"
      "  local compiled = gl.GetError()\n"
      "  pcall(gl.EndList) gl.GetError()\n"
      "  if run then run() end\n"
      "  local ran = gl.GetError()\n"
      "  pcall(gl.End) pcall(gl.EndList)\n"
      "  while gl.GetError() ~= 'NO_ERROR' do end\n"
      "  return compiled .. ' ' .. ran\n"
      "end\n"
      "function call() gl.CallList(l) end");
  const struct {
    const char* name;
    const char* compile;
    const char* run;
    const char* errors;  // after compiling, after running
  } cases[] = {
      {"NewList of 0", "gl.NewList(0, 'COMPILE')", "nil", "INVALID_VALUE NO_ERROR"},
      {"NewList of no mode", "gl.NewList(l, 'TEXTURE_2D')", "nil", "INVALID_ENUM NO_ERROR"},
      {"NewList while one is compiled",
       "gl.NewList(l, 'COMPILE') gl.NewList(other, 'COMPILE') gl.Color(0, 1, 0) gl.EndList()",
       "function() assert(gl.IsList(l)) end", "INVALID_OPERATION NO_ERROR"},
      {"EndList alone", "gl.EndList()", "nil", "INVALID_OPERATION NO_ERROR"},
      // OpenGL answers GetError only outside Begin.
      {"NewList inside a Begin",
       "gl.Begin('POINTS') gl.NewList(l, 'COMPILE') gl.Vertex(1, 1) gl.End()", "nil",
       "INVALID_OPERATION NO_ERROR"},
      {"CallList of 0", "", "function() gl.CallList(0) end", "NO_ERROR INVALID_VALUE"},
      {"a Begin of no primitive", "gl.NewList(l, 'COMPILE') gl.Begin('TEXTURE_2D') gl.EndList()",
       "call", "NO_ERROR INVALID_ENUM"},
      {"a draw of no primitive",
       "gl.DisableClientState('VERTEX_ARRAY')\n"
       "gl.NewList(l, 'COMPILE') gl.DrawArrays('TEXTURE_2D', 0, 1) gl.EndList()",
       "call", "NO_ERROR INVALID_ENUM"},
      {"Enable inside the list's Begin",
       "gl.NewList(l, 'COMPILE') gl.Begin('POINTS') gl.Enable('BLEND') gl.End() gl.EndList()",
       "function() call() assert(not gl.IsEnabled('BLEND')) end",
       "NO_ERROR INVALID_OPERATION"},
      {"Enable inside the list's Begin, run at once",
       "gl.NewList(l, 'COMPILE_AND_EXECUTE') gl.Begin('POINTS') gl.Enable('BLEND') gl.End()\n"
       "gl.EndList() assert(not gl.IsEnabled('BLEND'))",
       "call", "INVALID_OPERATION INVALID_OPERATION"},
      {"EndList inside the list's Begin, run at once",
       "gl.NewList(l, 'COMPILE_AND_EXECUTE') gl.Begin('POINTS') gl.EndList() gl.End()",
       "function() call() gl.End() end", "INVALID_OPERATION NO_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Eval(std::string("errors(function() ") + c.compile + " end, " + c.run + ")"),
              c.errors);
  }
}

// Names as OpenGL gives them: a list is one from GenLists, or once its
// compile ends; GenLists never gives a name a list is kept under; a list
// compiled again is the new one, also where another calls it.
TEST_F(GlLists, ListNamesAreOpenGLs) {
  ASSERT_EQ(Message("given = gl.GenLists(1)\n"
                    "unmade = given + 1\n"
                    "gl.NewList(unmade, 'COMPILE') gl.Color(1, 0, 0)\n"
                    "while_compiled = gl.IsList(unmade)\n"
                    "gl.Rect(0, 0, 64, 64) gl.EndList()\n"
                    "next_given = gl.GenLists(1)\n"
                    "caller = gl.GenLists(1)\n"
                    "gl.NewList(caller, 'COMPILE') gl.CallList(unmade) gl.EndList()\n"
                    "gl.NewList(unmade, 'COMPILE') gl.Color(0, 1, 0) gl.Rect(0, 0, 64, 64) "
                    "gl.EndList()\n"
                    "gl.CallList(caller)"),
            "");
  EXPECT_EQ(Eval("gl.IsList(given)"), "true");
  EXPECT_EQ(Eval("while_compiled"), "false");
  EXPECT_EQ(Eval("gl.IsList(unmade)"), "true");
  EXPECT_EQ(Eval("next_given ~= unmade"), "true");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  ASSERT_EQ(Message("gl.DeleteLists(unmade, 1) gl.Clear('COLOR_BUFFER_BIT') gl.CallList(caller)"),
            "");
  EXPECT_EQ(Eval("gl.IsList(unmade)"), "false");
  EXPECT_EQ(Pixel(32, 32), kBlack);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// CallList refuses a list that would give a vertex outside Begin as
// OpenGL stands when it is called: a framebuffer bound since the last Begin
// makes the list's own Begin refused, so its vertex would come outside.
TEST_F(GlLists, AListGivingAVertexAfterABeginOpenGLWouldRefuseIsRefused) {
  ASSERT_EQ(Message("drawn = gl.GenLists(1)\n"
                    "gl.NewList(drawn, 'COMPILE') gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()\n"
                    "gl.EndList()\n"
                    "quad(0, 0, 8, 8) empty = GlFramebuffer()\n"
                    "gl.BindFramebuffer('FRAMEBUFFER', empty:get())"),
            "");
  EXPECT_EQ(Eval("(select(2, pcall(gl.CallList, drawn)) or 'taken'):gsub('list ' .. drawn, 'list drawn')"),
            "(gotta write help)Outside Begin in gl.CallList for parameter param1 - list drawn gives "
            "a vertex outside Begin and End, which OpenGL leaves undefined");
  ASSERT_EQ(Message("gl.BindFramebuffer('FRAMEBUFFER', 0) gl.CallList(drawn)"), "");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// CallList's checks walk each list once, whatever reaches it how often,
// and again after a list changed: a list calling one of 100,000 empty
// Begins 32,767 times is checked in one walk of each, and once the list
// that one calls gives a vertex, it is refused.
TEST_F(GlLists, ChecksWalkEachListOnce) {
  ASSERT_EQ(Message("empty = gl.GenLists(3) holder, caller = empty + 1, empty + 2\n"
                    "gl.NewList(empty, 'COMPILE') gl.EndList()\n"
                    "gl.NewList(holder, 'COMPILE') gl.CallList(empty)\n"
                    "for i = 1, 100000 do gl.Begin('POINTS') gl.End() end\n"
                    "gl.EndList()\n"
                    "gl.NewList(caller, 'COMPILE')\n"
                    "for i = 1, 32767 do gl.CallList(holder) end\n"
                    "gl.EndList()"),
            "");
  // Their steps: each call of the caller's, the holder's call, Begins, Ends.
  constexpr uint64_t kSteps = 32767 + 1 + 200000;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const uint64_t walked = lgl::ListStepsWalked();
    ASSERT_EQ(Message("gl.CallList(caller)"), "");
    ASSERT_LE(lgl::ListStepsWalked() - walked, kSteps);
  }
  ASSERT_EQ(Message("gl.NewList(empty, 'COMPILE') gl.Vertex(1, 1) gl.EndList()"), "");
  const uint64_t walked = lgl::ListStepsWalked();
  EXPECT_THAT(Message("gl.CallList(caller)"),
              testing::StartsWith("(gotta write help)Outside Begin in gl.CallList"));
  EXPECT_LE(lgl::ListStepsWalked() - walked, kSteps + 1);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The checks follow lists as deep as lists run: a vertex past the 64th
// level is never given, and the same lists called nearer give it, in any
// order of calls.
TEST_F(GlLists, ChecksFollowListsAsDeepAsTheyRun) {
  Run("loose = gl.GenLists(1) gl.NewList(loose, 'COMPILE') gl.Vertex(1, 1) gl.EndList()\n"
      "first = gl.GenLists(64)\n"
      "for i = 0, 62 do\n"
      "  gl.NewList(first + i, 'COMPILE') gl.CallList(first + i + 1) gl.EndList()\n"
      "end\n"
      "gl.NewList(first + 63, 'COMPILE') gl.CallList(loose) gl.EndList()\n"
      "function called(level)\n"
      "  local ok, err = pcall(gl.CallList, first + level - 1)\n"
      "  return ok and 'ok' or err:match('Outside Begin in gl.CallList') or err\n"
      "end");
  const std::pair<int, const char*> calls[] = {
      {1, "ok"}, {64, "Outside Begin in gl.CallList"}, {1, "ok"},
      {2, "Outside Begin in gl.CallList"}, {1, "ok"}, {64, "Outside Begin in gl.CallList"},
  };
  for (const auto& [level, answer] : calls) {
    EXPECT_EQ(Eval("called(" + std::to_string(level) + ")"), answer) << "level " << level;
  }
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Lists run lists 64 deep, as OpenGL does: the list at the end of a chain of
// 64 draws, that of a chain of 65 does not.
TEST_F(GlLists, ListsRunListsSixtyFourDeep) {
  Run("function chain(length)\n"
      "  local first = gl.GenLists(length)\n"
      "  for i = 0, length - 2 do\n"
      "    gl.NewList(first + i, 'COMPILE') gl.CallList(first + i + 1) gl.EndList()\n"
      "  end\n"
      "  gl.NewList(first + length - 1, 'COMPILE') gl.Rect(0, 0, 64, 64) gl.EndList()\n"
      "  gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 0, 0) gl.CallList(first)\n"
      "end");
  ASSERT_EQ(Message("chain(64)"), "");
  EXPECT_EQ(Pixel(32, 32), kRed);
  ASSERT_EQ(Message("chain(65)"), "");
  EXPECT_EQ(Pixel(32, 32), kBlack);
}

}  // namespace
