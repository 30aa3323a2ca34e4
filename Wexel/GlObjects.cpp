#include "Wexel/GlObjects.h"

// Nothing registers yet: textures, display lists and fonts come later.
void DeleteGlObjects() {}

void ReuploadTextures() {}

void ReleaseFreeTypeLibrary() {}
