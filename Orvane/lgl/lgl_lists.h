// Display lists as gl sees them. Mesa 22 follows, when a list it compiles
// falls back to replaying its vertices one by one, every list the new list
// calls, unchecked: a name that is no list, a cycle or a graph of many paths
// crashes or hangs it. gl records which names each list calls, so that while
// a list is compiled nothing it may follow is a name that is no list, a
// cycle or too many calls, and so that running a list is bounded. Each
// wrapper below calls OpenGL itself.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <lua.hpp>

namespace lgl {

// The most list calls a CallList may run, and the most a compiled list may
// make Mesa follow in all.
constexpr int kMaxListCalls = 65536;

// Refuses to compile over a list of the engine's.
void NewListChecked(lua_State* L, const char* fn, GLuint name, GLenum mode);
void EndListChecked(lua_State* L, const char* fn);
// Refuses a list that, run now, would give a vertex outside Begin (before a
// Begin of its own, or after an End), through the lists it calls too.
void CallListChecked(lua_State* L, const char* fn, GLuint name);
// Deletes only the lists gl saw made (GenLists, GlListID, NewList): the
// engine's stay, and a range costs no more than the lists there are.
void DeleteListsChecked(lua_State* L, const char* fn, GLuint first, GLint range);
GLuint GenListsChecked(lua_State* L, const char* fn, GLint range);

// Mesa's list compiler writes past its index array for a triangle strip of
// one vertex that it joins to the strip before: a strip compiled starts a
// vertex block of its own.
void BeginChecked(lua_State* L, const char* fn, GLenum mode);
void EndChecked(lua_State* L, const char* fn);
// After DrawArrays, DrawElements and DrawRangeElements of `vertices`: a
// draw compiled into a list joins Mesa's vertex block, and a short
// primitive after it (or it short, before others) makes Mesa free or write
// what is not its own; each such draw ends its block.
void AfterDraw(GLenum mode, int64_t vertices);

// Before Vertex, EvalCoord, EvalPoint, ArrayElement and attribute 0:
// refuses them outside Begin where they run now, where OpenGL leaves them
// undefined and Mesa may deadlock; inside a compiled Begin it counts the
// vertices its primitive was given, or notes that a call (an array or an
// evaluator map gl does not follow) may or may not have made one.
enum class VertexMade { kOne, kMaybe };
void CheckVertex(lua_State* L, const char* fn, VertexMade made);

// Mesa's list compiler frees what it never allocated when a vertex grows
// inside a compiled primitive (two coordinates, then four): while a list is
// compiled every vertex goes as its four-coordinate form, z 0 and w 1 as
// OpenGL fills them in, so none grows.
void Vertex2Checked(lua_State* L, const char* fn, GLfloat x, GLfloat y);
void Vertex3Checked(lua_State* L, const char* fn, GLfloat x, GLfloat y, GLfloat z);

// Whether OpenGL is between a Begin and its End that run now, not one only
// recorded into a list: there it refuses every call but the vertex ones.
bool OpenGlInsideBegin();
// Refuses, before a call OpenGL refuses there, to go on inside such a
// Begin: Mesa runs framebuffer changes there while it compiles a list and
// then waits for ever, and client array changes there after a list left it
// inside, unseen by gl, whose checks then read the arrays from before.
void CheckOutsideBegin(lua_State* L, const char* fn);

// Whether a list is being compiled: gl then follows every call that goes
// into it, and none may take a road around gl's account of lists.
bool ListCompiling();

// Names the engine made or freed for the script's list objects.
void NoteListsMade(GLuint first, GLint range);
// Whether the engine may free a list name now: not while a list is compiled.
bool ListNamesFreeable();
void NoteListDeleted(GLuint name);

// Whether OpenGL takes uploads now: outside Begin and with no list
// compiled, so that a texture is made, not recorded into a list. Leaves no
// error where gl knows OpenGL to be inside Begin.
bool OpenGlTakesUploads();

// Whether a Begin is open: one OpenGL runs, or one the compiled list holds.
bool OpenGlBeginOpen();

// Run once a list's compile has ended, so that what had to wait for it (a
// texture's upload) is done before anything can run the list.
void SetListEndedHook(void (*hook)());

}  // namespace lgl
