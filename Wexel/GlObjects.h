// Process-wide registries of the objects that own OpenGL names, so that a
// window can drop every name before its context goes and upload textures
// again into a new one; and the FreeType library handle the fonts share.
#pragma once

void DeleteGlObjects();
void ReuploadTextures();
void ReleaseFreeTypeLibrary();
