// How much of a pixel table OpenGL reads, so that a short table is refused
// before OpenGL reads past its end.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <lua.hpp>

#include "Orvane/lgl/lgl_tables.h"
#include "Wexel/PixelTransfer.h"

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

// Bytes from the start of the data to the end of the last byte OpenGL
// reads or writes for a bitmap (one bit a pixel) of that size under these
// settings; 0 when none.
uint64_t BitmapBytes(const Unpack& store, GLint width, GLint height);

// Hands OpenGL the polygon stipple in table, read under the current
// UNPACK_ settings (into the list being recorded as OpenGL compiles it: the
// pattern as those settings read it now). Raises a Lua error naming fn and
// the table's label instead when OpenGL would read past its 128 bytes, or
// read a pixel unpack buffer.
void SetStipple(lua_State* L, const char* fn, const char* label, const GLubyte table[128]);

// Has OpenGL write the polygon stipple into pattern; raises a Lua error
// naming fn when the current PACK_ settings would take it past 128 bytes.
void ReadStipple(lua_State* L, const char* fn, GLubyte pattern[128]);

// Whether a list being recorded takes a texture image of this target:
// OpenGL makes an image of a proxy target at once.
bool ListTakesImage(GLenum target);

// Every UNPACK_ setting, as an upload a list makes later reads its pixels.
struct UnpackSettings {
  static constexpr size_t kCount = 8;
  GLint values[kCount];
};
UnpackSettings CurrentUnpack();
// Unpacks under these settings, from client memory, while it lives, and
// puts the script's settings and unpack buffer back after.
class UnpackAs {
 public:
  explicit UnpackAs(const UnpackSettings& settings);
  ~UnpackAs();
  UnpackAs(const UnpackAs&) = delete;
  UnpackAs& operator=(const UnpackAs&) = delete;

 private:
  UnpackSettings saved_;
  GLint buffer_ = 0;
};

// Sets the pixel transfer to its identity for a copy from the window
// (CopyTexImage and its kin) while it lives, and puts the script's back
// after: Mesa reads rows before its own image when it copies from the
// window through pixel transfer.
class UndoPixelTransfer {
 public:
  UndoPixelTransfer();
  ~UndoPixelTransfer();
  UndoPixelTransfer(const UndoPixelTransfer&) = delete;
  UndoPixelTransfer& operator=(const UndoPixelTransfer&) = delete;

 private:
  bool changed_ = false;
  GLfloat saved_[std::size(kPixelTransferModes)] = {};
};

// Mesa 22 looks for the read buffer of a copy into a colour format at the
// index NONE leaves it, one before the framebuffer's attachments, and
// faults on what it finds there (CopyTexImage1D and 2D; the other copies
// check first). Whether such a copy would read from the read buffer NONE
// now; asked only outside Begin.
bool CopiesFromNoReadBuffer(int dimensions, GLenum target, GLenum internal_format);
// Raises a Lua error naming fn where such a copy runs now: OpenGL refuses a
// copy from none.
void CheckReadBuffer(lua_State* L, const char* fn, int dimensions, GLenum target,
                     GLenum internal_format);

// CopyPixels. Mesa 22 keeps a reference to its colour map for good when a
// copy under MAP_COLOR reads from wholly outside the read buffer, and the
// map's texture is never freed: where gl can tell that a copy reads
// nothing, it is made as one of no pixels.
void CopyPixelsWithin(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);

// Raises a Lua error when a buffer is bound where OpenGL would take the
// table's address as an offset into it.
void RefuseBoundBuffer(lua_State* L, const char* fn, const char* label, GLenum binding,
                       const char* target);

}  // namespace lgl
