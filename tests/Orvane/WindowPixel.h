// Reading back what a test drew into its real window.
#pragma once

#include <GL/glew.h>

#include <string>

// Red, green and blue of a pixel of the back buffer as "r,g,b", y down in a
// window this high.
inline std::string WindowPixel(int x, int y, int window_height = 768) {
  unsigned char p[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}
