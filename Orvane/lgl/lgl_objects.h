// The engine's own OpenGL objects among the names a script may give gl: its
// textures (the glyph pages of its text, the pictures of Texture and those a
// display list keeps). The script never gets their names, yet may hit them
// with a stale or guessed one; gl's deletes leave them alone, as OpenGL
// leaves a name that is no object. Its display lists gl keeps apart itself
// (lgl_lists.h). Of buffers, queries, programs and shaders the engine keeps
// no name a script could give.
#pragma once

#include <GL/glew.h>

#include <lua.hpp>

namespace lgl {

// The engine says which texture names are its own; without it, none are.
void SetEngineTextureTest(bool (*is_engine_texture)(GLuint name));

// glDeleteTextures of the script's names only; the engine's are skipped,
// without an error. The names may be reordered.
void DeleteTexturesChecked(lua_State* L, const char* fn, GLsizei count, GLuint* names);

}  // namespace lgl
