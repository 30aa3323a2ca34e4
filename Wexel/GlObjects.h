// Process-wide registries of the objects that own OpenGL names, so that a
// window can drop every name before its context goes and upload textures
// again into a new one; and the FreeType library handle the fonts share.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Wexel/List.h"

class WexelTexture;
class DisplayList;
class DisplayLists;

// Every live object of each kind, in the order they were made.
extern List<WexelTexture*> gTextureRegistry;
extern List<DisplayList*> gDisplayListRegistry;
extern List<DisplayLists*> gDisplayListsRegistry;

// Whether a registered texture holds the GL name now, asked without a walk
// of the registry: an application's own deletes leave those names alone.
bool IsLibraryTextureName(unsigned name);
// Kept by the textures as they take a name and let it go (0: none).
void NoteLibraryTextureName(unsigned dropped, unsigned taken);

// Uploads every registered texture into the context that was just made.
void ReuploadTextures();
// Uploads the pictures of the textures first bound inside a compiled list,
// once OpenGL takes uploads again; called when a list has been ended.
void UploadWaitingTextures();
// Frees the GL names of every texture, display list and list block while the
// old context is still current, then runs the application's hook below.
void DeleteGlObjects();
// What the application does as a context goes, while it is still current:
// its own objects of that context go with it.
void SetGlContextEndHook(void (*hook)());

// ---- FreeType ----
// Started on first use; null when FreeType cannot start (the next call tries
// again).
FT_Library GetFreeTypeLibrary();
// Faces must be opened and closed through these, so the library is never
// released under a face that still uses it.
FT_Error OpenFreeTypeFace(const FT_Byte* data, FT_Long size, FT_Face* face);
void CloseFreeTypeFace(FT_Face face);
// Releases the library; while faces are still open the release waits for the
// last of them to close.
void ReleaseFreeTypeLibrary();
