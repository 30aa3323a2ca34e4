// Scripts drawing through gl into a real window, read back pixel by pixel,
// and what OpenGL holds after the wrappers handed it their values.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "Orvane/lgl/LglFixture.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

using GlDrawing = LglDrawingFixture;

// The quad spans 16 to 48 on both axes. So (32, 32) is its centre, (17, 47) sits one pixel inside
// its top-left corner, and (8, 32) lies left of it on the cleared black background.
TEST_F(GlDrawing, AnImmediateModeQuad) {
  // The tests treat an empty Message result as a chunk that ran without a script error, which is
  // why every passing case compares it with "".
  ASSERT_EQ(Message("gl.Color(1, 0, 0) quad(16, 16, 48, 48)"), "");
  EXPECT_EQ(Pixel(32, 32), kRed);
  EXPECT_EQ(Pixel(17, 47), kRed);
  EXPECT_EQ(Pixel(8, 32), kBlack);
  // GetError hands back OpenGL's error as its enum name, so a draw OpenGL took cleanly reads as
  // NO_ERROR.
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The table's first four bytes form texel (0, 0). Texture coordinate (0, 0) is given at the quad's
// bottom-left corner, so red lands there. NEAREST filtering keeps each quarter of the 64 x 64 quad
// one flat texel colour rather than a blend of neighbours.
TEST_F(GlDrawing, ATextureMadeWithGenTexturesAndTexImage2D) {
  // Two by two: red, green on the bottom row; blue, white on the top.
  ASSERT_EQ(Message("texture = gl.GenTextures(1)[1]\n"
                    "gl.BindTexture('TEXTURE_2D', texture)\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MAG_FILTER', 'NEAREST')\n"
                    "gl.TexImage2D('TEXTURE_2D', 0, 4, 2, 2, 0, 'RGBA', 'UNSIGNED_BYTE',\n"
                    "  {255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,  255, 255, 255, 255})\n"
                    "gl.Enable('TEXTURE_2D') quad(0, 0, 64, 64)"),
            "");
  // Each probed pixel sits inside a 32 x 32 quarter: (10, 10) bottom left reads red, (50, 10)
  // bottom right green, (10, 50) top left blue and (50, 50) top right white.
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(50, 10), kGreen);
  EXPECT_EQ(Pixel(10, 50), kBlue);
  EXPECT_EQ(Pixel(50, 50), "255,255,255");
  // IsTexture answers with a Lua boolean, which Eval shows as the text "true".
  EXPECT_EQ(Eval("gl.IsTexture(texture)"), "true");
  // The level-0 width read back is the 2 passed to TexImage2D.
  EXPECT_EQ(Eval("gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')"), "2");
}

// The chunks below change the UNPACK_ settings step by step and leave them set. Each expected
// minimum therefore depends on what earlier chunks in this test left behind, not only on the
// chunk's own call.
TEST_F(GlDrawing, PixelTablesShorterThanOpenGLReadsAreRefused) {
  // rgb builds a table of n entries of 200 and hands it to TexImage2D as a w x h RGB byte image;
  // the table is the ninth argument, which the messages call param9.
  Run("gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])\n"
      "function rgb(w, h, n) local t = {} for i = 1, n do t[i] = 200 end\n"
      "  gl.TexImage2D('TEXTURE_2D', 0, 'RGB8', w, h, 0, 'RGB', 'UNSIGNED_BYTE', t) end");
  // Every refusal starts with this text, then gives the minimum the current settings need and the
  // table's length.
  const std::string too_short = "(gotta write help)Table too short in gl.TexImage2D for ";
  // Rows of three RGB bytes are padded to four under the default alignment.
  EXPECT_EQ(Message("rgb(3, 2, 20)"),
            too_short + "parameter param9 - Expected at least 21, got 20");
  // Under the default alignment of 4, a 3-pixel RGB row takes 9 bytes padded to 12. The last row
  // needs no padding, so 2 rows need 12 + 9 = 21 entries: 21 passes where 20 did not.
  EXPECT_EQ(Message("rgb(3, 2, 21)"), "");
  // With alignment 1 rows are not padded, so 3 x 2 pixels of 3 bytes need just 18; the alignment
  // stays 1 for every chunk below.
  EXPECT_EQ(Message("gl.PixelStore('UNPACK_ALIGNMENT', 1) rgb(3, 2, 18)"), "");
  // A row length of 4 pixels makes the row stride 4 x 3 = 12 bytes even at alignment 1, so the
  // minimum is 12 + 9 = 21 again.
  EXPECT_EQ(Message("gl.PixelStore('UNPACK_ROW_LENGTH', 4) rgb(3, 2, 20)"),
            too_short + "parameter param9 - Expected at least 21, got 20");
  // Row length 0 makes rows as wide as the image. With alignment still 1, a 1-pixel row is 3
  // bytes, so skipping one row adds 3 and the pixel itself needs 3 more: 6 in all.
  EXPECT_EQ(Message("gl.PixelStore('UNPACK_ROW_LENGTH', 0) gl.PixelStore('UNPACK_SKIP_ROWS', 1)\n"
                    "rgb(1, 1, 5)"),
            too_short + "parameter param9 - Expected at least 6, got 5");
  // Skip rows goes back to 0 so it does not raise the minimums of the calls below.
  Run("gl.PixelStore('UNPACK_SKIP_ROWS', 0)");
  // For a FLOAT image each table entry is one component, not one byte: 2 x 2 RGBA pixels need 16
  // entries, and three are given.
  EXPECT_EQ(Message("gl.DrawPixels(2, 2, 'RGBA', 'FLOAT', {1, 1, 1})"),
            "(gotta write help)Table too short in gl.DrawPixels for parameter param5 - "
            "Expected at least 16, got 3");
  // A packed type such as UNSIGNED_INT_8_8_8_8 takes one integer per pixel, so four pixels need
  // four entries.
  EXPECT_EQ(Message("gl.TexImage1D('TEXTURE_1D', 0, 'RGBA8', 4, 0, 'RGBA', "
                    "'UNSIGNED_INT_8_8_8_8', {1, 2, 3})"),
            "(gotta write help)Table too short in gl.TexImage1D for parameter param8 - "
            "Expected at least 4, got 3");
  // Depth counts like the other dimensions: a 1 x 1 x 2 RGBA byte image needs 2 x 4 = 8 entries.
  EXPECT_EQ(Message("gl.TexImage3D('TEXTURE_3D', 0, 'RGBA8', 1, 1, 2, 0, 'RGBA', 'UNSIGNED_BYTE', "
                    "{1, 2, 3, 4, 5, 6, 7})"),
            "(gotta write help)Table too short in gl.TexImage3D for parameter param10 - "
            "Expected at least 8, got 7");
  // A bound unpack buffer would be read in place of the table.
  EXPECT_THAT(Message("buffer = gl.GenBuffers(1)[1] gl.BindBuffer('PIXEL_UNPACK_BUFFER', buffer)\n"
                      "rgb(1, 1, 3)"),
              HasSubstr("Buffer bound in gl.TexImage2D for parameter param9 - "
                        "PIXEL_UNPACK_BUFFER is bound"));
  // Unbinding the unpack buffer lets later TexImage calls read tables again.
  Run("gl.BindBuffer('PIXEL_UNPACK_BUFFER', 0)");
  // The refused calls never reached OpenGL, so they leave no error recorded.
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Both arrays are tables handed over through gl: four corners of the 16..48 square, each with an
// opaque blue byte colour.
TEST_F(GlDrawing, ClientArraysWithDrawArraysAndDrawElements) {
  ASSERT_EQ(Message("gl.VertexPointer(2, 'FLOAT', {16, 16,  48, 16,  48, 48,  16, 48})\n"
                    "gl.ColorPointer(4, 'UNSIGNED_BYTE', {0, 0, 255, 255,  0, 0, 255, 255,\n"
                    "  0, 0, 255, 255,  0, 0, 255, 255})\n"
                    "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
                    "gl.DrawArrays('QUADS', 0, 4)"),
            "");
  // The whole square takes the array's blue, while (8, 8), outside it, stays black.
  EXPECT_EQ(Pixel(32, 32), kBlue);
  EXPECT_EQ(Pixel(8, 8), kBlack);

  // DrawElements takes its count from the index table. Indices 0, 1, 2 and 0, 2, 3 split the
  // square into two triangles along its diagonal, which together cover (32, 32). The float colour
  // array replaces the byte one, so the square turns green.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.ColorPointer(3, 'FLOAT', {0, 1, 0,  0, 1, 0,  0, 1, 0,  0, 1, 0})\n"
                    "gl.DrawElements('TRIANGLES', 'UNSIGNED_SHORT', {0, 1, 2,  0, 2, 3})"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  // DrawRangeElements promises indices 0 to 3 and draws 4 byte indices, the same square again,
  // coloured from the current green array.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT') gl.DrawRangeElements('QUADS', 0, 3, 4, "
                    "'UNSIGNED_BYTE', {0, 1, 2, 3})"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);

  // A refused array leaves OpenGL drawing from the one it had.
  ASSERT_THAT(Message("gl.VertexPointer(2, 'BITMAP', {0, 0, 1, 1})"), HasSubstr("GL_BITMAP"));
  // gl passes size 5 on to OpenGL, which records INVALID_VALUE and keeps its vertex pointer at the
  // square's array. The green square drawn below shows that the five-entry table took no part in
  // the draw.
  ASSERT_EQ(Message("gl.VertexPointer(5, 'FLOAT', {0, 0, 0, 0, 0})"), "");  // OpenGL refuses 5
  EXPECT_EQ(Eval("gl.GetError()"), "INVALID_VALUE");
  // Garbage collection runs before the draw. The array OpenGL still points at has to survive it
  // for the square to come out green again.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT') collectgarbage() gl.DrawArrays('QUADS', 0, 4)"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
}

// The vertex array holds 4 vertices and the colour array 5. Every limit below is therefore the 4
// of VERTEX_ARRAY, the shorter of the two enabled arrays.
TEST_F(GlDrawing, DrawsReachingPastTheArraysAreRefused) {
  Run("gl.VertexPointer(2, 'FLOAT', {16, 16,  48, 16,  48, 48,  16, 48})\n"
      "gl.ColorPointer(3, 'FLOAT', {1, 0, 0,  1, 0, 0,  1, 0, 0,  1, 0, 0,  1, 0, 0})\n"
      "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')");
  // Each expected message below follows this prefix.
  const std::string help = "(gotta write help)";
  // A draw reads vertices up to first + count, or up to its largest index plus one. DrawArrays
  // from 2 with count 4 reads 6; index 4 reads 5; and 65535, the largest UNSIGNED_SHORT, reads
  // 65536. DrawRangeElements is limited by its declared end, so end 7 reads 8. Positions in an
  // index table count from 1, so in {2, 3, 1} the stray 1 is at position 3. ArrayElement(4)
  // addresses vertex 5 and so reads 6.
  const std::pair<const char*, std::string> cases[] = {
      {"gl.DrawArrays('QUADS', 0, 8)",
       "Array too short in gl.DrawArrays for parameter param3 - VERTEX_ARRAY holds 4 vertices, "
       "the call reads 8"},
      {"gl.DrawArrays('QUADS', 2, 4)",
       "Array too short in gl.DrawArrays for parameter param3 - VERTEX_ARRAY holds 4 vertices, "
       "the call reads 6"},
      {"gl.DrawArrays('POINTS', -1, 2)",
       "Vertex out of range in gl.DrawArrays for parameter "
       "param2: -1"},
      {"gl.DrawElements('POINTS', 'UNSIGNED_INT', {0, 4})",
       "Array too short in gl.DrawElements for parameter param3 - VERTEX_ARRAY holds 4 vertices, "
       "the call reads 5"},
      {"gl.DrawElements('POINTS', 'UNSIGNED_SHORT', {65535})",
       "Array too short in gl.DrawElements for parameter param3 - VERTEX_ARRAY holds 4 vertices, "
       "the call reads 65536"},
      {"gl.DrawRangeElements('POINTS', 0, 3, 10, 'UNSIGNED_BYTE', {0, 1, 2})",
       "Count out of range in gl.DrawRangeElements for parameter param4 - Expected at most 3, "
       "got 10"},
      {"gl.DrawRangeElements('POINTS', 0, 7, 2, 'UNSIGNED_BYTE', {0, 1})",
       "Array too short in gl.DrawRangeElements for parameter param6 - VERTEX_ARRAY holds 4 "
       "vertices, the call reads 8"},
      // Mesa takes start..end from the arrays and reads any other index past them.
      {"gl.DrawRangeElements('POINTS', 2, 3, 3, 'UNSIGNED_SHORT', {2, 3, 1})",
       "Index out of range in gl.DrawRangeElements for parameter param6 - Expected 2 to 3, got 1 "
       "at position 3"},
      {"gl.DrawRangeElements('POINTS', 0, 1, 2, 'UNSIGNED_INT', {0, 3, 0})",
       "Index out of range in gl.DrawRangeElements for parameter param6 - Expected 0 to 1, got 3 "
       "at position 2"},
      {"gl.EnableClientState('NORMAL_ARRAY') gl.DrawArrays('POINTS', 0, 1)",
       "No array in gl.DrawArrays for parameter param3 - NORMAL_ARRAY is enabled without a table "
       "given through gl"},
      {"gl.DisableClientState('NORMAL_ARRAY')\n"
       "gl.ClientActiveTexture(2) gl.TexCoordPointer(2, 'FLOAT', {0, 0})\n"
       "gl.EnableClientState('TEXTURE_COORD_ARRAY') gl.ClientActiveTexture(1)\n"
       "gl.DrawElements('POINTS', 'UNSIGNED_BYTE', {1})",
       "Array too short in gl.DrawElements for parameter param3 - TEXTURE_COORD_ARRAY of unit 2 "
       "holds 1 vertices, the call reads 2"},
      {"local b = gl.GenBuffers(1)[1] gl.BindBuffer('ELEMENT_ARRAY_BUFFER', b)\n"
       "gl.DrawElements('POINTS', 'UNSIGNED_BYTE', {0})",
       "Buffer bound in gl.DrawElements for parameter param3 - ELEMENT_ARRAY_BUFFER is bound, so "
       "OpenGL would not read the table"},
      {"local b = gl.GenBuffers(1)[1] gl.BindBuffer('ARRAY_BUFFER', b)\n"
       "gl.VertexPointer(2, 'FLOAT', {0, 0})",
       "Buffer bound in gl.VertexPointer for parameter param3 - ARRAY_BUFFER is bound, so "
       "OpenGL would not read the table"},
      // Last: it leaves OpenGL inside Begin.
      {"gl.Begin('POINTS') gl.ArrayElement(4)",
       "Array too short in gl.ArrayElement for parameter param1 - VERTEX_ARRAY holds 4 vertices, "
       "the call reads 6"},
  };
  // The chunk is added to the failure output so a mismatch names its case. The cases run in order,
  // and the last leaves OpenGL inside a Begin that the chunk after the loop ends.
  for (const auto& [chunk, message] : cases) {
    EXPECT_EQ(Message(chunk), help + message) << chunk;
  }
  // Within the arrays every draw passes; ArrayElement adds one to its index.
  EXPECT_EQ(Message("gl.End()\n"
                    "gl.BindBuffer('ARRAY_BUFFER', 0) gl.BindBuffer('ELEMENT_ARRAY_BUFFER', 0)\n"
                    "gl.ClientActiveTexture(2) gl.DisableClientState('TEXTURE_COORD_ARRAY')\n"
                    "gl.ClientActiveTexture(1)\n"
                    "gl.DrawArrays('QUADS', 0, 4) gl.DrawElements('POINTS', 'UNSIGNED_INT', {3})\n"
                    "gl.Begin('QUADS') for i = -1, 2 do gl.ArrayElement(i) end gl.End()"),
            "");
  // Every vertex takes red from the five-entry colour array. ArrayElement from -1 to 2 reaches
  // vertices 0 to 3, the whole square.
  EXPECT_EQ(Pixel(32, 32), kRed);
}

// Each chunk builds on the state the one before it left.
TEST_F(GlDrawing, ArraysTheScriptNeverGaveAreNotDrawnFrom) {
  // The window enables VERTEX_ARRAY at start, with no array behind it.
  EXPECT_EQ(Message("gl.DrawArrays('POINTS', 0, 1)"),
            "(gotta write help)No array in gl.DrawArrays for parameter param3 - "
            "VERTEX_ARRAY is enabled without a table given through gl");
  // The refusal here comes from ArrayElement itself, and the Begin stays open for the next chunk
  // to end.
  EXPECT_EQ(Message("gl.Begin('POINTS') gl.ArrayElement(0)"),
            "(gotta write help)No array in gl.ArrayElement for parameter param1 - no table "
            "was given through gl before gl.Begin");
  // gl.End closes that Begin. With VERTEX_ARRAY disabled, the enabled attribute array 3, which no
  // table fills, is the one the refusal names.
  EXPECT_EQ(Message("gl.End() gl.EnableVertexAttribArray(3) gl.DisableClientState('VERTEX_ARRAY')\n"
                    "gl.DrawArrays('POINTS', 0, 1)"),
            "(gotta write help)No array in gl.DrawArrays for parameter param3 - vertex "
            "attribute array 3 is enabled without a table given through gl");
  // With both disabled no array is enabled, so the draw has nothing to check and passes.
  EXPECT_EQ(Message("gl.DisableVertexAttribArray(3) gl.DrawArrays('POINTS', 0, 1)"), "");
}

// The square's array is pushed, replaced by a 0..1 array, then restored by the pop. After garbage
// collection the draw may read only the first array.
TEST_F(GlDrawing, AKeptArrayLivesWhileOpenGLMayStillReadItThenGoesWithTheState) {
  // The client attribute stack keeps the first array: a pop brings it back.
  ASSERT_EQ(Message("gl.VertexPointer(2, 'FLOAT', {16, 16,  48, 16,  48, 48,  16, 48})\n"
                    "gl.EnableClientState('VERTEX_ARRAY') gl.Color(0, 0, 1)\n"
                    "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')\n"
                    "gl.VertexPointer(2, 'FLOAT', {0, 0,  1, 0,  1, 1,  0, 1})\n"
                    "gl.PopClientAttrib()\n"
                    "collectgarbage() gl.DrawArrays('QUADS', 0, 4)"),
            "");
  // Blue at the centre and black at (60, 60) show the square was drawn from the first array; the
  // 0..1 array would cover only the bottom-left pixel.
  EXPECT_EQ(Pixel(32, 32), kBlue);
  EXPECT_EQ(Pixel(60, 60), kBlack);

  // glGetPointerv asks OpenGL directly, past gl, where the vertex array pointer stands.
  void* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_NE(pointer, nullptr);
  CloseLua();  // OpenGL lets go of the state's arrays before they are freed
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  // A null pointer shows that closing the state reset OpenGL's vertex array pointer, leaving
  // nothing pointing into memory that state owned.
  EXPECT_EQ(pointer, nullptr);

  // After Start the new script has given no table, so a draw from the vertex array is refused as
  // having none.
  Start();
  EXPECT_THAT(Message("gl.DrawArrays('QUADS', 0, 4)"), HasSubstr("No array in gl.DrawArrays"));
}

// A level of the client attribute stack outlives the Lua state that pushed
// it: the next state's pop points OpenGL at the array that level holds.
TEST_F(GlDrawing, AnArrayPushedOnTheClientStackOutlivesTheStateThatPushedIt) {
  // The pushed level holds the four-vertex square array. The five-vertex 0..1 array set after it
  // belongs to the state that is closed next.
  ASSERT_EQ(Message("gl.VertexPointer(2, 'FLOAT', {16, 16,  48, 16,  48, 48,  16, 48})\n"
                    "gl.EnableClientState('VERTEX_ARRAY')\n"
                    "gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')\n"
                    "gl.VertexPointer(2, 'FLOAT', {0, 0,  1, 0,  1, 1,  0, 1,  0, 0})"),
            "");
  // Closing and restarting the state leaves OpenGL's client attribute stack with its one pushed
  // level.
  CloseLua();
  Start();
  // The new state's pop restores the square array, and collectgarbage runs before the draw. The
  // eight-vertex colour array is set but not enabled, so the square takes the current colour,
  // blue.
  ASSERT_EQ(Message("gl.PopClientAttrib() gl.Color(0, 0, 1) collectgarbage()\n"
                    "gl.ColorPointer(3, 'FLOAT', {0, 1, 0,  0, 1, 0,  0, 1, 0,  0, 1, 0,  0, 1, 0,"
                    "  0, 1, 0,  0, 1, 0,  0, 1, 0})\n"
                    "gl.DrawArrays('QUADS', 0, 4)"),
            "");
  EXPECT_EQ(Pixel(32, 32), kBlue);
  // With COLOR_ARRAY enabled, the limit is the restored vertex array's 4 vertices. It is not the 5
  // of the array the closed state set last, nor the 8 colours.
  EXPECT_EQ(Message("gl.EnableClientState('COLOR_ARRAY') gl.DrawArrays('QUADS', 0, 8)"),
            "(gotta write help)Array too short in gl.DrawArrays for parameter param3 - "
            "VERTEX_ARRAY holds 4 vertices, the call reads 8");
  // A draw within the 4 vertices passes and takes green from the colour array.
  EXPECT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT') gl.DrawArrays('QUADS', 0, 4)"), "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The polygon stipple is 128 bytes whatever the pixel-store settings say:
// settings under which OpenGL would read or write past them are refused,
// named with the call that sets each back (a larger table is no way out).
TEST_F(GlDrawing, ThePolygonStippleStaysWithinItsTableUnderThePixelStoreSettings) {
  // stripes repeats 255, 255, 0, 0. In the 32 x 32 stipple, with 4 bytes a row, that turns pixels
  // 0 to 15 of each row on and 16 to 31 off.
  Run("stripes = {} for i = 1, 128 do stripes[i] = (i - 1) % 4 < 2 and 255 or 0 end");
  const std::string help = "(gotta write help)";
  // The counts follow from 32 rows of 32 one-bit pixels, 4 bytes a row. Skipping 4 rows adds 16
  // bytes, giving 144. One skipped pixel spills the last row into a 129th byte. Rows of 33 pixels
  // take 5 bytes padded to 8, so 31 x 8 + 4 = 252. Rows of 24 pixels at alignment 1 take 3 bytes,
  // and 20 skipped rows give 60 + 31 x 3 + 4 = 157.
  const std::pair<const char*, std::string> refused[] = {
      {"gl.PixelStore('UNPACK_SKIP_ROWS', 4) gl.PolygonStipple(stripes)",
       "UNPACK_ settings refused in gl.PolygonStipple for parameter param1 - under "
       "UNPACK_SKIP_ROWS 4 OpenGL would read 144 bytes, and the table has 128: set it back with "
       "gl.PixelStore('UNPACK_SKIP_ROWS', 0)"},
      {"gl.PixelStore('UNPACK_SKIP_PIXELS', 1) gl.PolygonStipple(stripes)",
       "UNPACK_ settings refused in gl.PolygonStipple for parameter param1 - under "
       "UNPACK_SKIP_PIXELS 1 OpenGL would read 129 bytes, and the table has 128: set it back with "
       "gl.PixelStore('UNPACK_SKIP_PIXELS', 0)"},
      // Setting either back alone leaves rows of 8 bytes.
      {"gl.PixelStore('UNPACK_ALIGNMENT', 8) gl.PixelStore('UNPACK_ROW_LENGTH', 33)\n"
       "gl.PolygonStipple(stripes)",
       "UNPACK_ settings refused in gl.PolygonStipple for parameter param1 - under "
       "UNPACK_ROW_LENGTH 33 and UNPACK_ALIGNMENT 8 OpenGL would read 252 bytes, and the table "
       "has 128: set them back with gl.PixelStore('UNPACK_ROW_LENGTH', 0) and "
       "gl.PixelStore('UNPACK_ALIGNMENT', 4)"},
      // Rows of 3 bytes need no setting back: the rows skipped do.
      {"gl.PixelStore('UNPACK_ROW_LENGTH', 24) gl.PixelStore('UNPACK_ALIGNMENT', 1)\n"
       "gl.PixelStore('UNPACK_SKIP_ROWS', 20) gl.PolygonStipple(stripes)",
       "UNPACK_ settings refused in gl.PolygonStipple for parameter param1 - under "
       "UNPACK_SKIP_ROWS 20 OpenGL would read 157 bytes, and the table has 128: set it back with "
       "gl.PixelStore('UNPACK_SKIP_ROWS', 0)"},
      {"gl.PixelStore('PACK_ROW_LENGTH', 40) gl.GetPolygonStipple()",
       "PACK_ settings refused in gl.GetPolygonStipple for its result - under PACK_ROW_LENGTH 40 "
       "OpenGL would write 252 bytes, and the result has 128: set it back with "
       "gl.PixelStore('PACK_ROW_LENGTH', 0)"},
  };
  // kPlain puts every setting the cases touch back to its default.
  const char* const kPlain =
      "for _, name in ipairs({'UNPACK_SKIP_ROWS', 'UNPACK_SKIP_PIXELS', 'UNPACK_ROW_LENGTH',\n"
      "  'PACK_ROW_LENGTH', 'PACK_SKIP_ROWS'}) do gl.PixelStore(name, 0) end\n"
      "gl.PixelStore('UNPACK_ALIGNMENT', 4)";
  // kPlain runs after each refusal, so each case starts from default settings rather than from the
  // last case's.
  for (const auto& [chunk, message] : refused) {
    EXPECT_EQ(Message(chunk), help + message) << chunk;
    Run(kPlain);
  }
  // While an unpack buffer is bound OpenGL would read the pattern from it, so gl refuses the table
  // it was given.
  EXPECT_THAT(Message("gl.BindBuffer('PIXEL_UNPACK_BUFFER', gl.GenBuffers(1)[1])\n"
                      "gl.PolygonStipple(stripes)"),
              HasSubstr("Buffer bound in gl.PolygonStipple for parameter param1 - "
                        "PIXEL_UNPACK_BUFFER is bound"));
  // Unbinding lets the stipple read tables again.
  Run("gl.BindBuffer('PIXEL_UNPACK_BUFFER', 0)");
  // Rows of 24 pixels read less than the table holds; packed rows of one
  // byte write less. The pattern comes back as given, and draws.
  EXPECT_EQ(Message("gl.PixelStore('UNPACK_ROW_LENGTH', 24) gl.PolygonStipple(stripes)\n"
                    "gl.PixelStore('UNPACK_ROW_LENGTH', 0) gl.PolygonStipple(stripes)\n"
                    "gl.PixelStore('PACK_ALIGNMENT', 1) gl.PixelStore('PACK_ROW_LENGTH', 8)\n"
                    "assert(#gl.GetPolygonStipple() == 128)\n"
                    "gl.PixelStore('PACK_ALIGNMENT', 4) gl.PixelStore('PACK_ROW_LENGTH', 0)\n"
                    "local back = gl.GetPolygonStipple()\n"
                    "for i = 1, 128 do assert(back[i] == stripes[i], i) end\n"
                    "gl.Enable('POLYGON_STIPPLE') gl.Color(1, 0, 0) quad(0, 0, 64, 64)\n"
                    "gl.Disable('POLYGON_STIPPLE')"),
            "");
  // The pattern repeats across the window in 32-pixel steps. On row 10, x = 4 falls in a 255 byte
  // and draws red, while x = 20 falls in a 0 byte and stays black.
  EXPECT_EQ(Pixel(4, 10), kRed);
  EXPECT_EQ(Pixel(20, 10), kBlack);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Mesa reads rows before its own image when it copies from the window
// through pixel transfer (only the sanitizer build sees it): such copies run
// without it, in a list too, and the script's transfer is back after them.
TEST_F(GlDrawing, CopiesFromTheWindowUnderPixelTransferStayWithinMesasImage) {
  // The copies run under RED_SCALE 2 and GREEN_BIAS 1, then a compiled list copies under an added
  // BLUE_SCALE 2. The test needs them to finish and the script's transfer to read back unchanged
  // afterwards.
  ASSERT_EQ(Message("gl.ClearColor(0.25, 0.5, 0.5, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                    "copied = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', copied)\n"
                    "gl.PixelTransfer('RED_SCALE', 2) gl.PixelTransfer('GREEN_BIAS', 1)\n"
                    "gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 64, 64, 0)\n"
                    "gl.CopyTexSubImage2D('TEXTURE_2D', 0, 3, 5, 7, 9, 13, 11)\n"
                    "copying = gl.GenLists(1) gl.NewList(copying, 'COMPILE')\n"
                    "gl.CopyTexSubImage2D('TEXTURE_2D', 0, 0, 0, 0, 0, 64, 64) gl.EndList()\n"
                    "gl.PixelTransfer('BLUE_SCALE', 2) gl.CallList(copying)\n"
                    "gl.ClearColor(0, 0, 0, 1)"),
            "");
  // gl.Get returns a table; the first entry of each shows all three transfer values back in place
  // after the copies.
  EXPECT_EQ(Eval("gl.Get('RED_SCALE')[1] .. ' ' .. gl.Get('GREEN_BIAS')[1] .. ' ' .. "
                 "gl.Get('BLUE_SCALE')[1]"),
            "2 1 2");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  // The transfer goes back to identity so nothing after this chunk reads through it.
  Run("gl.PixelTransfer('RED_SCALE', 1) gl.PixelTransfer('GREEN_BIAS', 0) "
      "gl.PixelTransfer('BLUE_SCALE', 1)");
}

// Mesa 22 keeps its colour map for good when a copy under MAP_COLOR reads
// from wholly outside the read buffer (the sanitizer build sees the leak as
// the program ends): such a copy, which copies nothing, is made as one of
// no pixels. Copies that read some pixels copy them, through the map, and a
// copy OpenGL refuses is refused as before.
TEST_F(GlDrawing, CopiesUnderTheColourMapFromOutsideTheReadBufferCopyNothing) {
  // textured reads the black 8 x 8 texture small, and stored reads an 8 x 8 renderbuffer. copy
  // binds one of them, or the window for nil, as the read framebuffer, then copies a 12 x 14 block
  // from (x, y) to raster position (40, 40) with the red map on.
  ASSERT_EQ(Message("local black = {} for i = 1, 8 * 8 * 4 do black[i] = 0 end\n"
                    "small = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', small)\n"
                    "gl.TexImage2D('TEXTURE_2D', 0, 'RGBA8', 8, 8, 0, 'RGBA', 'UNSIGNED_BYTE', black)\n"
                    "textured, stored, store = GlFramebuffer(), GlFramebuffer(), GlRenderbuffer()\n"
                    "function attach(texture)\n"
                    "  gl.BindFramebuffer('READ_FRAMEBUFFER', textured:get())\n"
                    "  gl.FramebufferTexture2D('READ_FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', "
                    "texture, 0)\n"
                    "  gl.ReadBuffer('COLOR_ATTACHMENT0')\n"
                    "  gl.BindFramebuffer('READ_FRAMEBUFFER', 0)\n"
                    "end\n"
                    "attach(small)\n"
                    "gl.BindRenderbuffer('RENDERBUFFER', store:get())\n"
                    "gl.RenderbufferStorage('RENDERBUFFER', 'RGBA8', 8, 8)\n"
                    "gl.BindFramebuffer('READ_FRAMEBUFFER', stored:get())\n"
                    "gl.FramebufferRenderbuffer('READ_FRAMEBUFFER', 'COLOR_ATTACHMENT0', "
                    "'RENDERBUFFER', store:get())\n"
                    "gl.ReadBuffer('COLOR_ATTACHMENT0') gl.BindFramebuffer('READ_FRAMEBUFFER', 0)\n"
                    // Every red read as full red (the drivers differ on the
                    // other maps).
                    "gl.PixelMap('PIXEL_MAP_R_TO_R', {1, 1})\n"
                    // Reading the window back maps too: the map is on for the copy only.
                    "function copy(from, x, y)\n"
                    "  gl.BindFramebuffer('READ_FRAMEBUFFER', from and from:get() or 0)\n"
                    "  gl.PixelTransfer('MAP_COLOR', 2)\n"
                    "  gl.RasterPos2(40, 40) gl.CopyPixels(x, y, 12, 14, 'COLOR')\n"
                    "  gl.PixelTransfer('MAP_COLOR', 0)\n"
                    "  gl.BindFramebuffer('READ_FRAMEBUFFER', 0)\n"
                    "end"),
            "");
  // (45, 45) is 5 pixels into each copy. Copies from (167, 166) or (-12, 3) in the texture, from
  // (3, 8) in the 8-row renderbuffer, and from (3, -14) in the window read wholly outside their
  // source, so nothing changes. From (-4, -4), pixel (45, 45) reads source (1, 1), inside the
  // renderbuffer, and turns red.
  const struct {
    const char* chunk;
    bool copied;  // red at (45, 45), from (5, 5) of the source
    // OpenGL's error after the chunk; only the case with the incomplete framebuffer expects one.
    const char* error;
  } cases[] = {
      {"copy(textured, 167, 166)", false, "NO_ERROR"},
      {"copy(textured, -12, 3)", false, "NO_ERROR"},
      {"copy(textured, 0, 0)", true, "NO_ERROR"},
      {"copy(stored, 3, 8)", false, "NO_ERROR"},
      {"copy(stored, -4, -4)", true, "NO_ERROR"},
      {"copy(nil, 3, -14)", false, "NO_ERROR"},
      {"copy(nil, 0, 0)", true, "NO_ERROR"},
      {"gl.BindFramebuffer('READ_FRAMEBUFFER', textured:get())\n"
       "local l = gl.GenLists(1) gl.NewList(l, 'COMPILE')\n"
       "gl.RasterPos2(40, 40) gl.CopyPixels(8, 0, 12, 14, 'COLOR') gl.EndList()\n"
       "gl.PixelTransfer('MAP_COLOR', 2) gl.CallList(l) gl.PixelTransfer('MAP_COLOR', 0)\n"
       "gl.BindFramebuffer('READ_FRAMEBUFFER', 0)",
       false, "NO_ERROR"},
      // A texture without an image: the framebuffer is incomplete.
      {"local empty = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', empty)\n"
       "attach(empty) copy(textured, 167, 166) attach(small)",
       false, "LGL_ENUM_ERROR_1286"},  // INVALID_FRAMEBUFFER_OPERATION, a name gl lacks
  };
  // Each case starts from a black window, so only a copy made through the red map turns (45, 45)
  // to full red.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    Run("gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')");
    EXPECT_EQ(Message(c.chunk), "");
    // rfind from position 0 finds only a prefix: "255," for a copied pixel, "0," for one left
    // black.
    EXPECT_EQ(Pixel(45, 45).rfind(c.copied ? "255," : "0,", 0), 0u) << Pixel(45, 45);
    EXPECT_EQ(Eval("gl.GetError()"), c.error);
  }
}

// Uses OpenGL takes that gl once refused: a packed array holds a vertex in
// one integer, CLIENT_ALL_ATTRIB_BITS is a name like any other, and a
// client-state call refused inside Begin changes nothing gl reads.
TEST_F(GlDrawing, LegalArrayUsesDrawRight) {
  // Red at full intensity in the low ten bits; five vertices from five integers.
  ASSERT_EQ(Message("gl.VertexPointer(2, 'FLOAT', {16, 16,  48, 16,  48, 48,  32, 56,  16, 48})\n"
                    "gl.ColorPointer(4, 'UNSIGNED_INT_2_10_10_10_REV', {1023, 1023, 1023, 1023, "
                    "1023})\n"
                    "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
                    "gl.DrawArrays('POLYGON', 0, 5)"),
            "");
  // 1023 fills the low ten bits, the red field of UNSIGNED_INT_2_10_10_10_REV, so each vertex is
  // full red with no green or blue. (32, 52) lies in the peak the fifth vertex, (32, 56), adds
  // above the square.
  EXPECT_EQ(Pixel(32, 32), kRed);
  EXPECT_EQ(Pixel(32, 52), kRed);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");

  // Pushing CLIENT_ALL_ATTRIB_BITS saves the square vertex array and the enabled blue colour
  // array. The pop restores both, so neither the 0..1 array nor the disabling remains when the
  // draw runs after garbage collection.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.ColorPointer(3, 'FLOAT', {0, 0, 1,  0, 0, 1,  0, 0, 1,  0, 0, 1,  0, 0, 1})\n"
                    "gl.PushClientAttrib('CLIENT_ALL_ATTRIB_BITS')\n"
                    "gl.VertexPointer(2, 'FLOAT', {0, 0,  1, 0,  1, 1,  0, 1,  0, 0})\n"
                    "gl.DisableClientState('COLOR_ARRAY')\n"
                    "gl.PopClientAttrib()\n"
                    "collectgarbage() gl.DrawArrays('QUADS', 0, 4)"),
            "");
  EXPECT_EQ(Pixel(32, 32), kBlue);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");

  // The Disable is refused inside Begin: the colours still come from the array.
  ASSERT_EQ(Message("gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.Begin('QUADS') gl.ArrayElement(-1)\n"
                    "refused = select(2, pcall(gl.DisableClientState, 'COLOR_ARRAY'))\n"
                    "for i = 0, 2 do gl.ArrayElement(i) end gl.End()"),
            "");
  // pcall catches the refusal so the chunk goes on, and select(2, ...) keeps its error message for
  // this check.
  EXPECT_THAT(Eval("refused"), HasSubstr("Inside Begin in gl.DisableClientState"));
  // Blue at the centre shows the colour array stayed enabled: the four ArrayElement calls drew
  // their vertices in the array's blue.
  EXPECT_EQ(Pixel(32, 32), kBlue);
  // The chunk leaves INVALID_OPERATION recorded in OpenGL.
  EXPECT_EQ(Eval("gl.GetError()"), "INVALID_OPERATION");
}

// Calls that Mesa takes and then faults on (at once, at the next use of
// the state they leave, or as the game ends) are refused, naming the call.
TEST_F(GlDrawing, CallsMesaWouldFaultOnAreRefused) {
  // Units count from 1 in gl, so the largest limit is the last unit accepted and one past it is
  // refused. With 16 image units and 8 coordinate sets, for example, ActiveTexture takes up to 16
  // and refuses 17, while ClientActiveTexture and MultiTexCoord take up to 8 and refuse 9.
  GLint fragment = 0, coords = 0, fixed = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &fragment);
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixed);
  const std::string images = std::to_string(std::max({fragment, coords, fixed}));
  const std::string sets = std::to_string(std::max(coords, fixed));
  const std::string beyond_images = std::to_string(std::max({fragment, coords, fixed}) + 1);
  const std::string beyond_sets = std::to_string(std::max(coords, fixed) + 1);
  const std::string help = "(gotta write help)";
  // FEEDBACK and SELECT are refused because gl gives OpenGL no buffer for either mode to fill.
  const std::pair<std::string, std::string> cases[] = {
      {"gl.ActiveTexture(" + beyond_images + ")",
       "ID out of bounds in gl.ActiveTexture for parameter param1"},
      {"gl.ClientActiveTexture(" + beyond_sets + ")",
       "ID out of bounds in gl.ClientActiveTexture for parameter param1"},
      {"gl.MultiTexCoord(" + beyond_sets + ", 0.5)",
       "ID out of bounds in gl.MultiTexCoord for parameter param1"},
      {"gl.MultiTexCoord4(" + beyond_sets + ", 0, 0, 0, 1)",
       "ID out of bounds in gl.MultiTexCoord4 for parameter param1"},
      {"gl.RenderMode('FEEDBACK')",
       "No buffer in gl.RenderMode for parameter param1 - gl gives OpenGL no feedback buffer"},
      {"gl.RenderMode('SELECT')",
       "No buffer in gl.RenderMode for parameter param1 - gl gives OpenGL no selection buffer"},
  };
  for (const auto& [chunk, message] : cases) {
    EXPECT_EQ(Message(chunk), help + message) << chunk;
  }
  // No case reached OpenGL, so no error is recorded.
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  // The last unit of each kind is OpenGL's, texture matrix and all.
  EXPECT_EQ(Message("gl.ActiveTexture(" + sets + ") gl.MatrixMode('TEXTURE') gl.LoadIdentity()\n"
                    "gl.ActiveTexture(" + images + ") gl.LoadIdentity() gl.PushMatrix()\n"
                    "gl.PopMatrix() gl.MatrixMode('MODELVIEW')\n"
                    "gl.ClientActiveTexture(" + sets + ") gl.MultiTexCoord(" + sets + ", 1)\n"
                    "gl.ActiveTexture(1) gl.ClientActiveTexture(1)"),
            "");
  // Switching to RENDER while already rendering reports 0 and records no error.
  EXPECT_EQ(Eval("gl.RenderMode('RENDER')"), "0");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Vertex calls that would run outside Begin are refused on every road gl
// follows; a list only compiled may still hold them for a later Begin.
TEST_F(GlDrawing, VerticesOutsideBeginAreRefusedWhereTheyRun) {
  // A plain Vertex outside any Begin is refused before OpenGL sees it.
  EXPECT_EQ(Message("gl.Vertex(1, 1)"),
            "(gotta write help)Outside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin "
            "and End undefined");
  // Under COMPILE_AND_EXECUTE each call runs as it is recorded. The vertex inside Begin passes,
  // the one after End is refused, and the list stays open for the next chunk.
  EXPECT_EQ(Message("list = gl.GenLists(1) gl.NewList(list, 'COMPILE_AND_EXECUTE')\n"
                    "gl.Begin('POINTS') gl.Vertex(1, 1) gl.End() gl.Vertex(1, 1)"),
            "(gotta write help)Outside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin "
            "and End undefined");
  // EndList closes that list. A list only compiled runs nothing, so its bare Vertex calls are
  // kept, and CallList inside a Begin draws them as the green square.
  EXPECT_EQ(Message("gl.EndList() gl.NewList(list, 'COMPILE')\n"
                    "gl.Color(0, 1, 0) gl.Vertex(16, 16) gl.Vertex(48, 16) gl.Vertex(48, 48)\n"
                    "gl.Vertex(16, 48) gl.EndList()\n"
                    "gl.Begin('QUADS') gl.CallList(list) gl.End()"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
  // OpenGL refuses a Begin while the framebuffer drawn to is incomplete, and
  // stays outside: Mesa kept such vertices to draw and, flushing them, could
  // wait for ever.
  EXPECT_EQ(Message("empty = GlFramebuffer() gl.BindFramebuffer('FRAMEBUFFER', empty:get())\n"
                    "gl.Begin('POINTS') gl.Vertex(1, 1)"),
            "(gotta write help)Outside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin "
            "and End undefined");
  // pcall absorbs whatever End raises. The two GetError calls clear errors the refused Begin and
  // the End may have recorded.
  Run("pcall(gl.End) gl.BindFramebuffer('FRAMEBUFFER', 0) gl.GetError() gl.GetError()");
}

// A Begin OpenGL refuses, for whatever reason, leaves it outside: every
// road of a vertex refuses the vertex after it, and OpenGL's error is the
// Begin's. Once the reason goes, Begins enter and draw again.
TEST_F(GlDrawing, AVertexAfterABeginOpenGLRefusedIsRefusedWhateverTheReason) {
  // The fragment shader reads a 2D sampler and a cube sampler, both left on unit 0. The one-entry
  // VertexPointer gives ArrayElement(0) a table to read.
  ASSERT_EQ(Message("shared = gl.CreateProgram()\n"
                    "local fs = gl.CreateShader('FRAGMENT_SHADER')\n"
                    "gl.ShaderSource(fs, {'uniform sampler2D flat; uniform samplerCube cube;\\n',\n"
                    "  'void main() { gl_FragColor = texture2D(flat, vec2(0.5)) + '\n"
                    "  .. 'textureCube(cube, vec3(1.0)); }'})\n"
                    "gl.CompileShader(fs) gl.AttachShader(shared, fs) gl.LinkProgram(shared)\n"
                    "empty = GlFramebuffer()\n"
                    "gl.VertexPointer(2, 'FLOAT', {1, 1}) gl.EnableClientState('VERTEX_ARRAY')"),
            "");
  // Linking succeeds; the clash between the samplers shows only when a Begin validates the
  // program.
  ASSERT_EQ(Eval("gl.GetProgram(shared, 'LINK_STATUS')"), "1");
  const struct {
    const char* why;
    const char* set;
    const char* mode;
    const char* error;
  } reasons[] = {
      // Both samplers read unit 0: the program fails validation.
      {"samplers of two kinds on one unit", "gl.UseProgram(shared)", "POINTS",
       "INVALID_OPERATION"},
      // gl's names stop before INVALID_FRAMEBUFFER_OPERATION.
      {"an incomplete framebuffer", "gl.BindFramebuffer('FRAMEBUFFER', empty:get())", "QUADS",
       "LGL_ENUM_ERROR_1286"},
      {"no primitive", "", "TEXTURE_2D", "INVALID_ENUM"},
  };
  // Each road reaches a vertex differently: plain numbers, a four-value form, a string argument
  // taken through the wrapper, attribute 0, and an element of the vertex array.
  const std::pair<const char*, const char*> roads[] = {
      {"gl.Vertex(16, 16)", "Vertex"},  // the short road
      {"gl.Vertex4(16, 16, 0, 1)", "Vertex4"},
      {"gl.Vertex('16', 16)", "Vertex"},  // the wrapper's
      {"gl.VertexAttrib(0, 16, 16)", "VertexAttrib"},
      {"gl.ArrayElement(0)", "ArrayElement"},
  };
  // Every reason meets every road, 3 x 5 = 15 runs. Each starts with a drained error queue and
  // ends outside Begin with no program and the window's framebuffer bound.
  for (const auto& r : reasons) {
    for (const auto& [call, fn] : roads) {
      SCOPED_TRACE(std::string(r.why) + ": " + call);
      // The loop drains every recorded error, so the GetError after the Begin sees only what that
      // Begin left.
      Run(std::string("while gl.GetError() ~= 'NO_ERROR' do end ") + r.set);
      EXPECT_EQ(Message(std::string("gl.Begin('") + r.mode + "') " + call),
                std::string("(gotta write help)Outside Begin in gl.") + fn +
                    " - OpenGL leaves a vertex outside Begin and End undefined");
      // The refused vertex adds no error of its own; the one recorded is the Begin's.
      EXPECT_EQ(Eval("gl.GetError()"), r.error);
      Run("pcall(gl.End) gl.UseProgram(0) gl.BindFramebuffer('FRAMEBUFFER', 0)");
    }
  }
  // With the reasons gone, a Begin enters again and the quad draws green.
  ASSERT_EQ(Message("while gl.GetError() ~= 'NO_ERROR' do end\n"
                    "gl.DisableClientState('VERTEX_ARRAY') gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.Color(0, 1, 0) quad(8, 8, 56, 56)"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The vertex shader places each vertex from attribute 0, and the fragment shader paints the
// uniform colour, set here to green.
TEST_F(GlDrawing, AGlslProgramWithAUniform) {
  ASSERT_EQ(Message("vs = gl.CreateShader('VERTEX_SHADER')\n"
                    "gl.ShaderSource(vs, {'attribute vec2 corner;\\n',\n"
                    "  'void main() { gl_Position = gl_ModelViewProjectionMatrix * '\n"
                    "  .. 'vec4(corner, 0.0, 1.0); }'})\n"
                    "gl.CompileShader(vs)\n"
                    "fs = gl.CreateShader('FRAGMENT_SHADER')\n"
                    "gl.ShaderSource(fs, {'uniform vec4 colour; void main() { gl_FragColor = "
                    "colour; }'})\n"
                    "gl.CompileShader(fs)\n"
                    "program = gl.CreateProgram()\n"
                    "gl.AttachShader(program, vs) gl.AttachShader(program, fs)\n"
                    "gl.BindAttribLocation(program, -1, 'corner')\n"  // plus one: attribute 0
                    "gl.LinkProgram(program) gl.UseProgram(program)\n"
                    "gl.UniformF(gl.GetUniformLocation(program, 'colour'), 0, 1, 0, 1)\n"
                    "gl.Begin('QUADS')\n"
                    "for _, c in ipairs({{8, 8}, {56, 8}, {56, 56}, {8, 56}}) do\n"
                    "  gl.VertexAttrib(0, c[1], c[2])\n"  // attribute 0 makes the vertex
                    "end\n"
                    "gl.End() gl.UseProgram(0)"),
            "");
  EXPECT_EQ(Pixel(32, 32), kGreen);
  EXPECT_EQ(Pixel(4, 4), kBlack);

  // active_uniform walks the program's active uniforms by index and returns the size and type of
  // the one whose name matches.
  Run("function active_uniform(program, wanted)\n"
      "  for i = 0, gl.GetProgram(program, 'ACTIVE_UNIFORMS') - 1 do\n"
      "    local size, type, name = gl.GetActiveUniform(program, i)\n"
      "    if name == wanted then return size .. ' ' .. type end\n"
      "  end\n"
      "end");
  // The name 12345 gives empty answers: size 0 and type 0, shown as NO_ERROR since that enum's
  // value is 0, no attached shaders and empty logs. OpenGL records INVALID_VALUE, which the
  // GetError entry after them reads. An attribute name given as the number 7 matches nothing and
  // gives -1.
  const std::pair<const char*, const char*> queries[] = {
      {"gl.GetShader(vs, 'COMPILE_STATUS')", "TRUE"},
      {"gl.GetShader(fs, 'SHADER_TYPE')", "FRAGMENT_SHADER"},
      {"gl.GetProgram(program, 'LINK_STATUS')", "1"},
      {"gl.GetAttribLocation(program, 'corner')", "0"},
      {"gl.GetAttribLocation(program, 7)", "-1"},
      {"active_uniform(program, 'colour')", "1 FLOAT_VEC4"},
      {"table.concat({gl.GetActiveAttrib(program, 0)}, ' ')", "1 FLOAT_VEC2 corner"},
      {"table.concat({gl.GetActiveUniform(12345, 0)}, ' ')", "0 NO_ERROR "},
      {"#gl.GetAttachedShaders(program)", "2"},
      {"#gl.GetAttachedShaders(12345)", "0"},
      {"gl.GetShaderInfoLog(12345)", ""},
      {"gl.GetProgramInfoLog(12345)", ""},
      {"gl.GetError()", "INVALID_VALUE"},
      {"gl.GetShaderSource(fs)", "uniform vec4 colour; void main() { gl_FragColor = colour; }"},
      {"gl.IsShader(vs) and gl.IsProgram(program)", "true"},
  };
  // The expression is added to the failure output so a mismatch names it.
  for (const auto& [expression, value] : queries) EXPECT_EQ(Eval(expression), value) << expression;

  // A text may be a number; a broken shader says so.
  ASSERT_EQ(Message("bad = gl.CreateShader('FRAGMENT_SHADER') gl.ShaderSource(bad, {'a', 5})\n"
                    "gl.CompileShader(bad)"),
            "");
  // The pieces are joined in order, with the number 5 taken as its text.
  EXPECT_EQ(Eval("gl.GetShaderSource(bad)"), "a5");
  // A failed compile's status is 0, which gl shows through its enum names as NO_ERROR.
  EXPECT_EQ(Eval("gl.GetShader(bad, 'COMPILE_STATUS')"), "NO_ERROR");
  // A non-empty info log shows the compiler reported the failure.
  EXPECT_NE(Eval("#gl.GetShaderInfoLog(bad)"), "0");
}

// The 16 x 16 texture is cleared green inside the framebuffer. The projection still spans 0 to 64,
// so quad(0, 0, 32, 64) fills the texture's left 8 columns with red. Drawn over the window, the
// texture shows red at (16, 32) and green at (48, 32).
TEST_F(GlDrawing, AFramebufferObjectIsCompleteAndDrawnInto) {
  ASSERT_EQ(
      Message("target = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', target)\n"
              "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')\n"
              "local blank = {} for i = 1, 16 * 16 * 4 do blank[i] = 0 end\n"
              "gl.TexImage2D('TEXTURE_2D', 0, 'RGBA8', 16, 16, 0, 'RGBA', 'UNSIGNED_BYTE', "
              "blank)\n"
              "frame = GlFramebuffer()\n"
              "gl.BindFramebuffer('FRAMEBUFFER', frame:get())\n"
              "gl.FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', "
              "target, 0)\n"
              "status = gl.CheckFramebufferStatus('FRAMEBUFFER')\n"
              "gl.Viewport(0, 0, 16, 16) gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
              "gl.Color(1, 0, 0) quad(0, 0, 32, 64)\n"  // the left half of the texture
              "gl.BindFramebuffer('FRAMEBUFFER', 0) gl.Viewport(0, 0, 64, 64)\n"
              "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
              "gl.Color(1, 1, 1) gl.Enable('TEXTURE_2D') quad(0, 0, 64, 64)"),
      "");
  EXPECT_EQ(Eval("status"), "FRAMEBUFFER_COMPLETE");
  EXPECT_EQ(Pixel(16, 32), kRed);
  EXPECT_EQ(Pixel(48, 32), kGreen);
  // Run returns the chunk's returned value as text. A framebuffer with nothing attached reports a
  // missing attachment, and it is left bound.
  EXPECT_EQ(Run("empty = GlFramebuffer() gl.BindFramebuffer('FRAMEBUFFER', empty:get())\n"
                "return gl.CheckFramebufferStatus('FRAMEBUFFER')"),
            "FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT");
}

// Mesa 22 faults copying into a colour format while the read buffer is
// NONE (CopyTexImage1D and 2D only; the other copies record an error).
// Where the copy runs now gl refuses it, as OpenGL does; a list copies when
// it runs, and there OpenGL records the error without a fault. Depth copies
// read no colour buffer and are taken.
TEST_F(GlDrawing, ColourCopiesFromNoReadBufferAreRefusedWhereTheyRun) {
  // Each case starts with read buffer NONE and a fresh texture bound; the expected message is
  // built from these pieces.
  const std::string refused = "(gotta write help)No read buffer in gl.";
  const std::string none = " - the read buffer is NONE, and OpenGL refuses a copy from none";
  // A null error leaves the error after the chunk unchecked, as for the depth copy.
  const struct {
    const char* chunk;
    std::string message;
    const char* error;  // gl.GetError() after
  } cases[] = {
      {"gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 16, 16, 0)",
       refused + "CopyTexImage2D" + none, "NO_ERROR"},
      {"gl.CopyTexImage1D('TEXTURE_1D', 0, 'RGB', 0, 0, 16, 0)", refused + "CopyTexImage1D" + none,
       "NO_ERROR"},
      {"gl.CopyTexImage('TEXTURE_2D', 0, 'ALPHA', 0, 0, 8, 8, 0)", refused + "CopyTexImage" + none,
       "NO_ERROR"},
      {"frame, store = GlFramebuffer(), GlRenderbuffer()\n"
       "gl.BindRenderbuffer('RENDERBUFFER', store:get())\n"
       "gl.RenderbufferStorage('RENDERBUFFER', 'RGBA8', 16, 16)\n"
       "gl.BindFramebuffer('READ_FRAMEBUFFER', frame:get())\n"
       "gl.FramebufferRenderbuffer('READ_FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'RENDERBUFFER', "
       "store:get()) gl.ReadBuffer('NONE')\n"
       "gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 16, 16, 0)",
       refused + "CopyTexImage2D" + none, "NO_ERROR"},
      {"gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')\n"
       "gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 16, 16, 0)",
       refused + "CopyTexImage2D" + none, "NO_ERROR"},
      {"gl.CopyTexImage2D('TEXTURE_2D', 0, 'DEPTH_COMPONENT', 0, 0, 16, 16, 0)", "", nullptr},
      {"local l = gl.GenLists(1) gl.NewList(l, 'COMPILE')\n"
       "gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 16, 16, 0) gl.EndList() gl.CallList(l)",
       "", "INVALID_OPERATION"},
      {"gl.ReadBuffer('BACK') local l = gl.GenLists(1) gl.NewList(l, 'COMPILE')\n"
       "gl.ReadBuffer('NONE') gl.CopyTexImage1D('TEXTURE_1D', 0, 'RGBA8', 0, 0, 16, 0)\n"
       "gl.EndList() gl.CallList(l)",
       "", "INVALID_OPERATION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    // Read buffer NONE is set before every chunk, since the cleanup after each one puts BACK back.
    Run("gl.ReadBuffer('NONE') gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])");
    EXPECT_EQ(Message(c.chunk), c.message);
    // error keeps OpenGL's error before the cleanup. pcall ends any list a case left open, and the
    // window's back buffer becomes the read buffer again.
    Run("error = gl.GetError() pcall(gl.EndList) gl.GetError()\n"
        "gl.BindFramebuffer('FRAMEBUFFER', 0) gl.ReadBuffer('BACK')");
    // Only cases that name an error check it.
    if (c.error) {
      EXPECT_EQ(Eval("error"), c.error);
    }
  }
  // With a buffer to read, a copy a list holds copies the window.
  ASSERT_EQ(Message("gl.ClearColor(0, 1, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                    "copied = gl.GenTextures(1)[1] gl.BindTexture('TEXTURE_2D', copied)\n"
                    "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')\n"
                    "local l = gl.GenLists(1) gl.NewList(l, 'COMPILE')\n"
                    "gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 64, 64, 0)\n"
                    "gl.EndList() gl.CallList(l)\n"
                    "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT')\n"
                    "gl.Enable('TEXTURE_2D') quad(0, 0, 32, 64) gl.Disable('TEXTURE_2D')"),
            "");
  // CopyTexImage2D ran when the list was called, not when it was compiled, and gave the texture
  // the window's width of 64.
  EXPECT_EQ(Eval("gl.GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')"), "64");
  // The texture holds the green window. Drawn over the left half, it shows green at (16, 32),
  // while the right half stays black.
  EXPECT_EQ(Pixel(16, 32), kGreen);
  EXPECT_EQ(Pixel(48, 32), kBlack);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Mesa 22 tests a framebuffer bound for reading alone again at every draw
// while it is incomplete, and the test flushes the vertices it draws: a
// vertex that grows inside a Begin then waits for ever while the window's
// front buffer is drawn to. Inside each Begin that runs gl reads from the
// draw framebuffer, and gives the script's back after.
TEST_F(GlDrawing, VerticesGrowingWhileAnIncompleteFramebufferIsReadDrawAndReturn) {
  // Each case draws points whose vertices gain components inside a Begin, some after a Rect or a
  // list left inside its Begin. Throughout, an incomplete framebuffer is bound for reading and the
  // front buffer is drawn to.
  const struct {
    const char* chunk;
    const char* error;  // gl.GetError() after
  } cases[] = {
      {"gl.Begin('POINTS') gl.Vertex(4, 4) gl.Vertex(48, 17, 46, 63) gl.End()", "NO_ERROR"},
      {"gl.Rect(0, 0, 7, 9) gl.Begin('POINTS') gl.Vertex(48, 17, 46, 63) gl.End()", "NO_ERROR"},
      {"gl.Rect(0, 0, 7, 9) gl.Begin('POINTS') gl.Color(1, 0, 0, 1) gl.Vertex(48, 17) gl.End()",
       "NO_ERROR"},
      // A list ended inside its Begin leaves OpenGL inside when it runs.
      {"local l = gl.GenLists(1) gl.NewList(l, 'COMPILE') gl.Begin('POINTS') gl.Vertex(4, 4)\n"
       "gl.EndList() gl.CallList(l) gl.TexCoord(1, 1) gl.Vertex(8, 8, 0, 1) gl.End()",
       "NO_ERROR"},
  };
  // GlFramebuffer makes a framebuffer with nothing attached, and get returns its name.
  ASSERT_EQ(Message("empty = GlFramebuffer()"), "");
  // The name comes back as text and is compared below with OpenGL's own binding query.
  const GLint empty = std::stoi(Eval("empty:get()"));
  for (const auto& [chunk, error] : cases) {
    SCOPED_TRACE(chunk);
    // Each case starts with the front buffer drawn to and the empty framebuffer bound for reading
    // only.
    ASSERT_EQ(Message("gl.DrawBuffer('FRONT') gl.BindFramebuffer('READ_FRAMEBUFFER', empty:get())"),
              "");
    EXPECT_EQ(Message(chunk), "");
    // Flush has to return for the case to go on.
    EXPECT_EQ(Message("gl.Flush()"), "");
    EXPECT_EQ(Eval("gl.GetError()"), error);
    // draw starts at -1 so a query that wrote nothing cannot pass as binding 0.
    GLint read = 0, draw = -1;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    // The script's read binding is back after the Begin, and the draw framebuffer stays the
    // window's, 0.
    EXPECT_EQ(read, empty);
    EXPECT_EQ(draw, 0);
    Run("gl.BindFramebuffer('FRAMEBUFFER', 0) gl.DrawBuffer('BACK') gl.Color(1, 1, 1, 1)");
  }
}

// What OpenGL holds after a wrapper handed it the script's values.
TEST_F(GlDrawing, OpenGLGetsTheConvertedValues) {
  // Each case runs a chunk, then queries OpenGL directly for the value the wrapper handed over.
  struct Case {
    const char* chunk;
    std::function<void()> check;
  };
  // integer reads one value of a state through glGetIntegerv.
  auto integer = [](GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  };
  // floats reads four values and formats each with to_string's six decimals, so 0.5 shows as
  // 0.500000.
  auto floats = [](GLenum name) {
    GLfloat values[4] = {};
    glGetFloatv(name, values);
    return std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
           std::to_string(values[2]) + " " + std::to_string(values[3]);
  };
  // ActiveTexture(1.9) lands on TEXTURE0: the number is cut to 1, and unit 1 is TEXTURE0, just as
  // 2 gives TEXTURE1. MultiTexCoord(2, 0.5) sets unit 2's s to 0.5, which the active unit's query
  // reads back with t and r at 0 and q at 1. LineStipple keeps the low 16 bits of 0x1ABCD, which
  // are 0xABCD.
  const Case cases[] = {
      {"gl.ClearDepth(0.1)",
       [] {
         GLdouble depth = 0;
         glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
         EXPECT_EQ(depth, static_cast<double>(0.1f));  // single precision, widened
       }},
      {"gl.BindTexture('TEXTURE_2D', gl.GenTextures(1)[1])\n"
       "gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'LINEAR')",
       [] {
         GLint filter = 0;
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
         EXPECT_EQ(filter, GL_LINEAR);
       }},
      {"gl.PixelStore('UNPACK_ALIGNMENT', 1)", [&] { EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1); }},
      {"gl.PixelTransfer('RED_SCALE', 2)",
       [&] { EXPECT_EQ(floats(GL_RED_SCALE).substr(0, 3), "2.0"); }},
      {"gl.ActiveTexture(1.9)", [&] { EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0); }},
      {"gl.ActiveTexture(2) gl.MultiTexCoord(2, 0.5)",
       [&] {
         EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
         EXPECT_EQ(floats(GL_CURRENT_TEXTURE_COORDS), "0.500000 0.000000 0.000000 1.000000");
         // Unit 0 is made active again so later cases start from it.
         glActiveTexture(GL_TEXTURE0);
       }},
      {"gl.StencilFunc('ALWAYS', 1, -1)",
       [&] {
         // The script's -1 must give the same mask as all 32 bits passed from here. 0x7FFF must
         // give a different one, which shows the query can tell masks apart.
         const GLint from_script = integer(GL_STENCIL_VALUE_MASK);
         glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFF);  // all 32 bits, however the query shows them
         EXPECT_EQ(from_script, integer(GL_STENCIL_VALUE_MASK));
         glStencilFunc(GL_ALWAYS, 1, 0x7FFF);
         EXPECT_NE(from_script, integer(GL_STENCIL_VALUE_MASK));
       }},
      {"gl.LineStipple(1, 0x1ABCD)", [&] { EXPECT_EQ(integer(GL_LINE_STIPPLE_PATTERN), 0xABCD); }},
      {"gl.ColorMask(true, false, true, false)",
       [] {
         GLboolean mask[4] = {};
         glGetBooleanv(GL_COLOR_WRITEMASK, mask);
         // Each boolean gets its own decimal digit, so red and blue true give 1010.
         EXPECT_EQ(mask[0] * 1000 + mask[1] * 100 + mask[2] * 10 + mask[3], 1010);
         glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
       }},
      {"gl.PushAttrib('ALL_ATTRIB_BITS')",
       [&] {
         // One level is pushed; the pop leaves the stack empty for later cases.
         EXPECT_EQ(integer(GL_ATTRIB_STACK_DEPTH), 1);
         glPopAttrib();
       }},
      {"gl.Clear('')", [&] { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }},
      {"buffer = gl.GenBuffers(1)[1] gl.BindBuffer('ARRAY_BUFFER', buffer)\n"
       "gl.BufferData('ARRAY_BUFFER', 'DOUBLE', {1, 2, 3}, 'STATIC_DRAW')",
       [&] {
         GLint size = 0;
         glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
         // Three doubles of 8 bytes each make 24 bytes.
         EXPECT_EQ(size, 24);
       }},
      {"gl.BufferData('ARRAY_BUFFER', 'FLOAT', {1, 2, 3}, 'STATIC_DRAW')\n"
       "gl.BufferSubData('ARRAY_BUFFER', 0, 'FLOAT', {9})",  // index + 1: the second element
       [] {
         GLfloat values[3] = {};
         glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof values, values);
         // Only the middle float changed, to 9, while 1 and 3 stayed.
         EXPECT_EQ(std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
                       std::to_string(values[2]),
                   "1.000000 9.000000 3.000000");
         // Unbinding leaves no array buffer bound for the size query among the results below.
         glBindBuffer(GL_ARRAY_BUFFER, 0);
       }},
  };
  // ASSERT stops at the first chunk that raises, so no check runs against state its chunk failed
  // to set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    ASSERT_EQ(Message(c.chunk), "");
    c.check();
  }

  // The results run in order, so each GetError entry reads what the entry before it left. GetQuery
  // with a bad target returns 0 and records INVALID_ENUM. LoadMatrix of 16 non-numbers loads
  // zeros. PACK_ALIGNMENT comes back in a 16-entry table with 4 first. p[i] = 2i - 1 gives 1 first
  // and 255 last.
  const std::pair<const char*, const char*> results[] = {
      {"gl.GetError()", "NO_ERROR"},
      {"gl.Enable('RGBA') return gl.GetError()", "INVALID_ENUM"},
      {"gl.GetBufferParameter('ARRAY_BUFFER', 'BUFFER_SIZE')", "0"},  // none bound
      {"gl.GetError()", "INVALID_OPERATION"},
      {"#gl.GenTextures(0)", "0"},
      {"local t = gl.GenTextures(3) return #t == 3 and t[1] ~= t[2] and t[3] > 0", "true"},
      {"local t = gl.GenTextures(1)[1] gl.DeleteTextures({t}) gl.DeleteTextures({})\n"
       "return gl.IsTexture(t)",
       "false"},
      {"gl.GetQuery('SAMPLES_PASSED', 'TEXTURE_2D')", "0"},
      {"gl.GetError()", "INVALID_ENUM"},
      {"type(gl.GetString('VENDOR'))", "string"},
      {"gl.GetString('TEXTURE_2D')", "nil"},
      {"gl.IsEnabled('BLEND')", "false"},
      {"gl.LoadIdentity() return table.concat(gl.Get('MODELVIEW_MATRIX'), ' ')",
       "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
      {"local t = {} for i = 1, 16 do t[i] = 'x' end gl.LoadMatrix(t)\n"
       "return table.concat(gl.Get('MODELVIEW_MATRIX'), ' ')",
       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"gl.LoadIdentity() return table.concat(gl.Get('PACK_ALIGNMENT'), ' ')",
       "4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"local p = {} for i = 1, 128 do p[i] = i * 2 - 1 end gl.PolygonStipple(p)\n"
       "local q = gl.GetPolygonStipple() return #q .. ' ' .. q[1] .. ' ' .. q[128]",
       "128 1 255"},
      {"gl.ClipPlane(1, {1, 2, 3, 4}) return table.concat(gl.GetClipPlane(1), ' ')", "1 2 3 4"},
      // OpenGL answers nothing between Begin and End: what comes back is zeros.
      {"gl.Begin('POINTS') local t = gl.GetClipPlane(1) gl.End()\n"
       "return table.concat(t, ' ')",
       "0 0 0 0"},
      {"gl.Begin('POINTS') local t = gl.GetPolygonStipple() gl.End()\n"
       "return #t .. ' ' .. t[1] .. ' ' .. t[128]",
       "128 0 0"},
      {"gl.GenLists(2) > 0", "true"},
      {"gl.GetShader(12345, 'COMPILE_STATUS')", "NO_ERROR"},
  };
  for (const auto& [chunk, value] : results) {
    const std::string text = chunk;
    // A chunk without return is turned into an expression by putting return before it.
    EXPECT_EQ(Run(text.find("return") == std::string::npos ? "return " + text : text), value)
        << chunk;
  }
}

// glBlendColor is a function pointer, so the test can save it, set it to null and put it back.
TEST_F(GlDrawing, AMissingEntryPointInALiveContextIsAnError) {
  auto blend_color = glBlendColor;
  glBlendColor = nullptr;
  // With the pointer null, the call is reported as unavailable on the driver instead of being
  // made.
  EXPECT_EQ(Message("gl.BlendColor(1, 1, 1, 1)"),
            "(gotta write help)gl.BlendColor is not available on this OpenGL driver");
  glBlendColor = blend_color;
  // Once the pointer is restored, the same call passes.
  EXPECT_EQ(Message("gl.BlendColor(1, 1, 1, 1)"), "");
}

}  // namespace
