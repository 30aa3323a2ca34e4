// OpenGL's pixel transfer modes, for code that uploads or copies pixels as
// they are whatever an application left set: every mode of the pixel path,
// with the value that leaves pixels alone (the maps apply only with
// MAP_COLOR or MAP_STENCIL on). Mesa has no imaging subset, whose stages and
// scales would come on top.
#pragma once

#include <GL/glew.h>

struct PixelTransferMode {
  GLenum name;
  GLfloat identity;
};

inline constexpr PixelTransferMode kPixelTransferModes[] = {
    {GL_MAP_COLOR, 0},   {GL_MAP_STENCIL, 0}, {GL_INDEX_SHIFT, 0},  {GL_INDEX_OFFSET, 0},
    {GL_RED_SCALE, 1},   {GL_RED_BIAS, 0},    {GL_GREEN_SCALE, 1},  {GL_GREEN_BIAS, 0},
    {GL_BLUE_SCALE, 1},  {GL_BLUE_BIAS, 0},   {GL_ALPHA_SCALE, 1},  {GL_ALPHA_BIAS, 0},
    {GL_DEPTH_SCALE, 1}, {GL_DEPTH_BIAS, 0},
};
