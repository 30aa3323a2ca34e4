// Where gl meets what the driver has or lacks: whether it answers queries
// now, its texture units, which driver it is, and the render modes gl has
// buffers for.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <lua.hpp>

namespace lgl {

// Whether OpenGL answers queries now: not between a Begin and its End that
// run (nor without a context). Asking there records INVALID_OPERATION, the
// error OpenGL records there for every call it refuses; outside, asking
// records nothing and flushes nothing.
inline bool OpenGlAnswers() { return glGetString(GL_VERSION) != nullptr; }

// Counts the errors the current context records, as it records them, where
// the driver reports them (its debug output): a call's refusal is then known
// without asking, which OpenGL refuses between Begin and End. True where it
// counts them; started on first use, outside Begin, once per context.
bool ErrorsCounted();
// The errors counted so far.
uint64_t ErrorCount();
// Forgets the context counted from, as it goes.
void ForgetErrorCount();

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

// Asks the current context which driver it runs on, once one answers
// (RegisterGl asks), and keeps the answer: a process has one driver.
void NoteDriver();
// Whether that driver is Mesa's llvmpipe, whose vertex fetch makes floats
// of 32-bit integer colours its own way. Asks nothing: false until noted.
bool DriverIsLlvmpipe();

// PopAttrib, restoring what was pushed whatever came before. Mesa 22 keeps
// the attributes given after a draw from arrays (by the script, or by a list
// that drew its vertices from arrays) pending past PopAttrib's restore, and
// sets them again at the next Begin, over what was restored.
void PopAttribWhole();

// gl has no feedback or selection buffer, so FEEDBACK and SELECT are refused.
GLint RenderModeChecked(lua_State* L, const char* fn, GLenum mode);

}  // namespace lgl
