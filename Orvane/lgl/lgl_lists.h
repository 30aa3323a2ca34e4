// Display lists as gl keeps them. Mesa 22's list compiler reads and writes
// past its own memory, and waits for ever, on lists a script may legally
// make (short primitives, draws after them, lists replayed vertex by
// vertex, Begins it holds across framebuffer changes), so gl never hands it
// a script's list: NewList records the calls OpenGL would compile, and
// CallList makes them again through OpenGL's ordinary roads. The vertices
// between a Begin and its End are kept as arrays and drawn from them, as
// cheaply as Mesa's own lists draw. Names still come from OpenGL, so that
// gl's lists and the driver's never share one. Which calls a list takes is
// OpenGL's rule: those it compiles; the rest run at once.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <type_traits>
#include <utility>

namespace lgl {

// The most list calls a CallList may run (each nested call counts).
constexpr int kMaxListCalls = 65536;
// How deep lists run inside lists, as OpenGL's MAX_LIST_NESTING.
constexpr int kMaxListNesting = 64;

namespace detail {
struct Recording {
  bool on = false;    // a list is being recorded
  bool runs = false;  // COMPILE_AND_EXECUTE: what it takes also runs now
};
inline Recording& RecordingNow() {
  static Recording recording;
  return recording;
}
}  // namespace detail

// Whether a list is being recorded now, so that a call OpenGL compiles goes
// into it. Cheap enough for every vertex call. False while a list runs.
inline bool ListRecording() { return detail::RecordingNow().on; }
// Whether such a call goes only into the list (COMPILE), not run now too.
inline bool ListRecordsOnly() {
  const detail::Recording& now = detail::RecordingNow();
  return now.on && !now.runs;
}
// Whether a Begin the list being recorded holds is open: OpenGL refuses
// every call there but the vertex ones, when the list runs.
bool RecordedBeginOpen();

// A call OpenGL compiles: `run` makes it each time the list runs. Inside a
// Begin of the list's, OpenGL compiles an INVALID_OPERATION instead.
void RecordCall(std::function<void()> run);
// The same for a pixel upload (a texture image, DrawPixels): OpenGL takes
// the pixels as the UNPACK_ settings in force now read them, so they run
// under those settings.
void RecordUnpacked(std::function<void()> run);
// An error OpenGL records when the list runs (a draw it refuses).
void RecordError(GLenum error);
// Makes OpenGL record an error it records for a call it refuses, with a
// call that records that error and does nothing else (nor flushes).
void RaiseError(GLenum error);
// A value a recorded call keeps for each time the list runs.
template <class T>
std::shared_ptr<const std::decay_t<T>> Keep(T&& value) {
  return std::make_shared<const std::decay_t<T>>(std::forward<T>(value));
}
// Where a list runs a call OpenGL compiles while a Begin the list holds is
// open (COMPILE_AND_EXECUTE): OpenGL records INVALID_OPERATION, now and
// when the list runs, and runs the call neither time. True when it did so.
bool RefusedInsideRecordedBegin();

// Vertex and attribute calls, by what they set. `slot` is the texture unit
// (from 0) of kTexCoord and the index of kGeneric; components OpenGL fills
// in are given as it fills them (z 0, w 1, alpha 1).
enum class Attribute : uint8_t {
  kVertex,
  kColor,
  kSecondaryColor,
  kNormal,
  kTexCoord,
  kFogCoord,
  kGeneric,
  kEdgeFlag,
  kIndex,
};
void RecordAttribute(Attribute attribute, GLuint slot, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
// A call that makes a vertex, or not, from state gl does not follow (an
// evaluator's map): it runs as it is, among the list's vertices.
void RecordVertexCall(std::function<void()> run);
// A draw from arrays, as OpenGL compiles it: Begin, a vertex of each element
// (its attributes given first, from the arrays as they are now), End.
void RecordBegin(GLenum mode);
void RecordEnd();

// NewList, EndList, CallList, GenLists, DeleteLists and IsList on gl's lists,
// each with OpenGL's errors. NewList refuses to record over a list of the
// engine's (one gl did not see made).
void NewListChecked(lua_State* L, const char* fn, GLuint name, GLenum mode);
void EndListChecked(lua_State* L, const char* fn);
// Refuses a list that, run now, would give a vertex outside Begin (before a
// Begin of its own, or after an End), through the lists it calls too, or
// run more than kMaxListCalls lists.
void CallListChecked(lua_State* L, const char* fn, GLuint name);
// Deletes only the lists gl saw made (GenLists, GlListID, NewList): the
// engine's stay, and a range costs no more than the lists there are.
void DeleteListsChecked(lua_State* L, const char* fn, GLuint first, GLint range);
GLuint GenListsChecked(lua_State* L, const char* fn, GLint range);
GLboolean IsListChecked(lua_State* L, const char* fn, GLuint name);

void BeginChecked(lua_State* L, const char* fn, GLenum mode);
void EndChecked(lua_State* L, const char* fn);

// Before Vertex, EvalCoord, EvalPoint, ArrayElement and attribute 0 that run
// now: refuses them outside Begin, where OpenGL leaves them undefined and
// Mesa keeps the vertex unmarked, to draw in a later flush that may wait
// for ever.
void CheckVertex(lua_State* L, const char* fn);

// Whether OpenGL is between a Begin and its End that run now, not one only
// recorded into a list: there it refuses every call but the vertex ones.
bool OpenGlInsideBegin();
// Refuses, before a call OpenGL refuses inside such a Begin (framebuffer
// and client array changes), to go on there: gl follows these only where
// OpenGL takes them.
void CheckOutsideBegin(lua_State* L, const char* fn);

// New list names, from OpenGL, none of them a name gl keeps a list under.
GLuint NewListNames(GLint range);
// Forgets a list the engine deleted (a GlListID's name).
void NoteListDeleted(GLuint name);
// Forgets every list, as the context they were made in goes (while it is
// still current): OpenGL's names go with it.
void ForgetLists();

// The steps of lists CallList's checks have walked so far, all told: what
// the checks cost, which the tests bound.
uint64_t ListStepsWalked();

// Whether OpenGL takes uploads now: outside Begin, so that a texture is
// made now. A list being recorded takes none.
bool OpenGlTakesUploads();
// Whether a Begin is open: one OpenGL runs, or one the recorded list holds.
bool OpenGlBeginOpen();

// Ends the Begin OpenGL runs and the list being recorded, as EndList ends
// it, so that a new Lua state starts outside both.
void EndOpenListAndBegin();

}  // namespace lgl
