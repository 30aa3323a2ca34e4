// How much of a pixel table OpenGL reads, so that a short table is refused
// before OpenGL reads past its end.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <lua.hpp>

#include "Orvane/lgl/lgl_tables.h"

namespace lgl {

// The UNPACK_ settings that decide where OpenGL reads pixels.
struct Unpack {
  GLint row_length = 0;
  GLint image_height = 0;
  GLint skip_pixels = 0;
  GLint skip_rows = 0;
  GLint skip_images = 0;
  GLint alignment = 4;
};

// Bytes from the start of the data to the end of the last pixel OpenGL
// reads for an image of that size (dimensions 1, 2 or 3); 0 when it reads
// none. Sizes too large for 64 bits give UINT64_MAX.
uint64_t UnpackedBytes(const Unpack& unpack, GLenum format, GLenum type, Element element,
                       GLint width, GLint height, GLint depth, int dimensions);

// Raises a Lua error naming fn and the data's label when the data is
// shorter than OpenGL would read under the current UNPACK_ settings, or
// when a pixel unpack buffer is bound (OpenGL would read that instead).
void CheckPixels(lua_State* L, const char* fn, const char* label, const TypedData& data,
                 GLenum format, GLint width, GLint height, GLint depth, int dimensions);

// Raises a Lua error when a buffer is bound where OpenGL would take the
// table's address as an offset into it.
void RefuseBoundBuffer(lua_State* L, const char* fn, const char* label, GLenum binding,
                       const char* target);

}  // namespace lgl
