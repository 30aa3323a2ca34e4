// Client vertex arrays made from Lua tables. OpenGL reads them when the
// script draws, long after the call that gave them, so the tables' arrays
// are kept while OpenGL may still read them, and every draw is checked
// against what the enabled arrays hold before OpenGL reads a vertex.
#pragma once

#include <GL/glew.h>

#include <lua.hpp>

#include "Orvane/lgl/lgl_tables.h"

namespace lgl {

using PointerEntry = void(GLAPIENTRY*)(GLint size, GLenum type, GLsizei stride,
                                       const void* pointer);

// Hands the array to OpenGL (vertex, colour or texture coordinates of the
// client active unit; pointer_name says which) and keeps it. A call OpenGL
// refuses keeps nothing and leaves OpenGL's array as it was.
void KeepClientArray(lua_State* L, const char* fn, const char* label, PointerEntry entry,
                     GLenum pointer_name, GLint size, TypedData data);

// Refuse, with a Lua error naming fn and label, a draw that would read a
// vertex past an enabled array, or from an enabled array gl never gave.
void CheckDrawArrays(lua_State* L, const char* fn, const char* first_label, const char* count_label,
                     GLint first, GLint count);
void CheckDrawElements(lua_State* L, const char* fn, const char* label, const TypedData& indices,
                       size_t count);
void CheckDrawRangeElements(lua_State* L, const char* fn, const char* count_label,
                            const char* data_label, const TypedData& indices, GLint start,
                            GLint end, GLint count);
void CheckArrayElement(lua_State* L, const char* fn, const char* label, GLuint index);

// OpenGL answers no query between Begin and End, so what ArrayElement may
// read there is noted just before a Begin that runs. Whether OpenGL really
// is inside follows what it did: a Begin OpenGL refused leaves it outside.
void BeforeBegin();
void AfterBegin(GLenum mode);
// After a Begin or a list the script ran (fn, from L): where it entered a
// Begin that OpenGL was not inside before (was_inside, as believed before
// the call), the call is kept for EnteredBegin.
void NoteBeginEntered(lua_State* L, const char* fn, bool was_inside);
void AfterEnd();
// Whether a Begin run now enters: OpenGL refuses it while the framebuffer
// drawn to is incomplete. Asked only outside Begin.
bool BeginWouldEnter();
// Whether gl believes OpenGL inside Begin, asking nothing: it may be wrongly
// true where the driver reports no errors (a Begin OpenGL refused for a
// reason of its own), never wrongly false.
bool BelievedInsideBegin();
// Whether OpenGL is outside Begin, asked only where gl believes it so: false
// where gl believes it inside, which may be wrong, never the other way.
bool SurelyOutsideBegin();
// Whether OpenGL is inside Begin, as gl believes it and OpenGL confirms
// where it answers. Asked only before a call OpenGL refuses there.
bool InsideBeginAsAnswered();
// The same, asked of OpenGL wherever gl believes it outside as well. Asked
// only before a call OpenGL refuses inside, which records the same error.
bool InsideBeginAsAsked();
// The call that took OpenGL inside the Begin it is in, as gl believes it
// (gl.Begin, or gl.CallList of a list that left one open), and the script
// line that made it.
struct BeginSite {
  const char* call = nullptr;  // null where gl did not see it enter
  char source[LUA_IDSIZE] = "";
  int line = 0;                // 0 where no script line made the call
};
BeginSite EnteredBegin();
// Call fn and the script line that made it, as EnteredBegin gives them.
BeginSite SiteOfCall(lua_State* L, const char* fn);
// After anything that may change which arrays are enabled or given, or
// which buffers they read.
void AfterClientStateChange();

// While a list is recorded, a draw from arrays goes into it as OpenGL
// compiles it: a Begin, each element's attributes and vertex as the arrays
// give them now (checked by the Check functions above first), an End; or
// the error OpenGL records for it when the list runs.
void RecordDrawArrays(lua_State* L, const char* fn, const char* label, GLenum mode, GLint first,
                      GLint count);
void RecordDrawElements(lua_State* L, const char* fn, const char* label, GLenum mode,
                        const TypedData& indices, GLint count);
void RecordDrawRangeElements(lua_State* L, const char* fn, const char* label, GLenum mode,
                             GLint start, GLint end, GLint count, const TypedData& indices);
void RecordArrayElement(lua_State* L, const char* fn, const char* label, GLuint index);

// Ties the kept arrays to L: when L closes, OpenGL lets go of them and
// they are freed, but for those a level of the client attribute stack
// holds, which stay until no level does.
void ReleaseClientArraysWith(lua_State* L);

}  // namespace lgl
