// Where gl meets what the driver has or lacks: its texture units, the
// render modes gl has buffers for, and the calls into Mesa that the
// sanitizer build's suppressions name.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <lua.hpp>

namespace lgl {

// The call into Mesa itself, made for IntoMesa alone.
template <auto Entry, class... Args>
[[gnu::noinline]] void MesaEntry(Args... args) {
  Entry(args...);
  asm volatile("");  // no tail call: the frame stays on the stack
}

// A call into Mesa whose body is that call alone. Mesa's list store is seen
// reading past its own blocks under a few calls; the suppressions name this
// function, so nothing of ours runs beneath a report they hide. A stack
// walked by frame pointers skips the frame that calls into code built
// without them (Mesa): MesaEntry is that frame, so this one is seen.
template <auto Entry, class... Args>
[[gnu::noinline]] void IntoMesa(Args... args) {
  MesaEntry<Entry>(args...);
  asm volatile("");
}

// Asks the current context how many texture units it has; without one the
// bounds stay as they were (at first OpenGL's own constants).
void NoteTextureUnits();
// The highest unit gl.ActiveTexture takes, counted from 1: the units a
// fragment shader or the fixed pipeline can use. Mesa takes units beyond,
// up to all shader stages' together, without an error, and faults at the
// next use of the texture matrix.
uint32_t TextureImageUnits();
// The highest unit of texture coordinates (ClientActiveTexture, MultiTexCoord).
uint32_t TextureCoordUnits();

// gl has no feedback or selection buffer, so FEEDBACK and SELECT are refused.
GLint RenderModeChecked(lua_State* L, const char* fn, GLenum mode);

}  // namespace lgl
