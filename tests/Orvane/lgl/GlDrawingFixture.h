// A 64 x 64 window gl draws into, plainly set up, with x and y from 0 to 64
// upwards, read back pixel by pixel.
#pragma once

#include <string>

#include "Orvane/WindowPixel.h"
#include "Orvane/lgl/LglFixture.h"

// Each test unit's own: the names meet Wexel's colours of the same names.
namespace {

constexpr char kRed[] = "255,0,0";
constexpr char kGreen[] = "0,255,0";
constexpr char kBlue[] = "0,0,255";
constexpr char kBlack[] = "0,0,0";

class GlDrawing : public LglWindowFixture {
 protected:
  void SetUp() override {
    LglWindowFixture::SetUp();
    if (IsSkipped()) return;
    // The window's own state culls clockwise faces and blends: start plain,
    // with x and y from 0 to 64 upwards.
    ASSERT_EQ(
        Message("gl.Disable('CULL_FACE') gl.Disable('BLEND') gl.Disable('TEXTURE_2D')\n"
                "gl.Viewport(0, 0, 64, 64) gl.DrawBuffer('BACK') gl.ReadBuffer('BACK')\n"
                "gl.MatrixMode('PROJECTION') gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1)\n"
                "gl.MatrixMode('MODELVIEW') gl.LoadIdentity()\n"
                "gl.ClearColor(0, 0, 0, 1) gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1)\n"
                "function quad(x0, y0, x1, y1)\n"
                "  gl.Begin('QUADS')\n"
                "  gl.TexCoord(0, 0) gl.Vertex(x0, y0) gl.TexCoord(1, 0) gl.Vertex(x1, y0)\n"
                "  gl.TexCoord(1, 1) gl.Vertex(x1, y1) gl.TexCoord(0, 1) gl.Vertex(x0, y1)\n"
                "  gl.End()\n"
                "end"),
        "");
  }

  // Pixel (x, y) counted from the bottom left, as the script draws.
  static std::string Pixel(int x, int y) { return WindowPixel(x, 63 - y, 64); }
};

}  // namespace
