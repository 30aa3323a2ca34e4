// For tests that draw into a real window and read the pixels back.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <ostream>

// The window's own pixel projection (as its Think sets it) over a black
// back buffer, which is also the buffer read back.
inline void BeginPixelDrawing(int width, int height) {
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslatef(-1, 1, -1);
  glScalef(2.0f / float(width), -2.0f / float(height), 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Channels of 8 bits may round either way.
inline bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// Pixel (x, y) of the back buffer, y down in a window of the given height.
inline Rgb ReadWindowPixel(int x, int y, int window_height) {
  unsigned char rgb[3];
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, window_height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}
