// For tests that draw into a real window and read the pixels back.
#pragma once

#include <GL/gl.h>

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
