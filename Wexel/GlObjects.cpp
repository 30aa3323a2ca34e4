/*
 * Keeps the registries of objects that own GL names and walks them to reupload textures, upload
 * waiting pictures or free every name, along with a count of how many registered textures hold
 * each texture name. It also ties the shared FreeType library to its open faces:
 * GetFreeTypeLibrary starts it lazily, OpenFreeTypeFace and CloseFreeTypeFace count the faces, and
 * ReleaseFreeTypeLibrary either ends the library at once or marks a pending release that the last
 * face's close carries out.
 */
#include "Wexel/GlObjects.h"

#include <unordered_map>

#include "Wexel/Base.h"
#include "Wexel/OpenGl.h"

List<WexelTexture*> gTextureRegistry;
List<DisplayList*> gDisplayListRegistry;
List<DisplayLists*> gDisplayListsRegistry;

void ReuploadTextures() {
  // The next id is read before GlInit, so the walk still goes on if the current entry is erased
  // during that call.
  for (ListId id = gTextureRegistry.first(); id != 0;) {
    ListId next = gTextureRegistry.next(id);
    gTextureRegistry[id]->GlInit();
    id = next;
  }
}

void UploadWaitingTextures() {
  for (ListId id = gTextureRegistry.first(); id != 0; id = gTextureRegistry.next(id)) {
    gTextureRegistry[id]->UploadWaiting();
  }
}

namespace {

// The names the registered textures hold, each with how many hold it.
// Never destroyed: textures may let their names go during the exit.
std::unordered_map<unsigned, int>& LibraryTextureNames() {
  static auto* names = new std::unordered_map<unsigned, int>;
  return *names;
}

template <typename T>
void ShutDownAll(List<T*>& registry) {
  for (ListId id = registry.first(); id != 0;) {
    ListId next = registry.next(id);
    registry[id]->GlShutDown();
    id = next;
  }
}

FT_Library gFreeTypeLibrary = nullptr;
int gNumOpenFaces = 0;
bool gIsReleasePending = false;

void DoneFreeType() {
  FT_Done_FreeType(gFreeTypeLibrary);
  gFreeTypeLibrary = nullptr;
  gIsReleasePending = false;
}

void (*&ContextEndHook())() {
  static void (*hook)() = nullptr;
  return hook;
}

}  // namespace

bool IsLibraryTextureName(unsigned name) {
  return name != 0 && LibraryTextureNames().count(name) != 0;
}

void NoteLibraryTextureName(unsigned dropped, unsigned taken) {
  std::unordered_map<unsigned, int>& names = LibraryTextureNames();
  if (dropped != 0) {
    auto it = names.find(dropped);
    // A name that is not in the map is ignored, and an entry is erased when its last holder drops
    // it, so a nonzero count always means at least one holder.
    if (it != names.end() && --it->second == 0) names.erase(it);
  }
  if (taken != 0) ++names[taken];
}

void DeleteGlObjects() {
  ShutDownAll(gTextureRegistry);
  ShutDownAll(gDisplayListRegistry);
  ShutDownAll(gDisplayListsRegistry);
  if (ContextEndHook()) ContextEndHook()();
  // Vertices the hook's lists kept are dropped with them: deleted now where
  // OpenGL takes it, or gone with the context.
  GlForgetDroppedVertices();
  GlForgetKnownTexturing();
}

void SetGlContextEndHook(void (*hook)()) { ContextEndHook() = hook; }

FT_Library GetFreeTypeLibrary() {
  // A release still waiting on open faces is simply called off.
  gIsReleasePending = false;
  if (!gFreeTypeLibrary && FT_Init_FreeType(&gFreeTypeLibrary) != 0) gFreeTypeLibrary = nullptr;
  return gFreeTypeLibrary;
}

FT_Error OpenFreeTypeFace(const FT_Byte* data, FT_Long size, FT_Face* face) {
  *face = nullptr;
  FT_Library library = GetFreeTypeLibrary();
  if (!library) return FT_Err_Invalid_Library_Handle;
  FT_Error error = FT_New_Memory_Face(library, data, size, 0, face);
  if (error != 0) {
    *face = nullptr;
    return error;
  }
  // Counted only on success, so each matching CloseFreeTypeFace keeps gNumOpenFaces balanced.
  ++gNumOpenFaces;
  return 0;
}

void CloseFreeTypeFace(FT_Face face) {
  if (!face) return;
  FT_Done_Face(face);
  --gNumOpenFaces;
  // The last close finishes a release that ReleaseFreeTypeLibrary put off; a GetFreeTypeLibrary
  // call in between cancels it.
  if (gNumOpenFaces == 0 && gIsReleasePending) DoneFreeType();
}

void ReleaseFreeTypeLibrary() {
  if (!gFreeTypeLibrary) return;
  if (gNumOpenFaces > 0) {
    WX_LOG("Wexel/GlObjects", "FreeType release put off until its %d open face(s) close",
           gNumOpenFaces);
    gIsReleasePending = true;
    return;
  }
  DoneFreeType();
}
