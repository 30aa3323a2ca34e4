#include "Orvane/core_glutil.h"

#include <GL/glew.h>

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/lgl/lgl_lists.h"
#include "Wexel/Base.h"
#include "Wexel/GlObjects.h"
#include "Wexel/OpenGl.h"

#define ORVANE_UNIT "Orvane/core_glutil"

namespace {

constexpr int kNumGlKinds = static_cast<int>(GlKind::kTexture) + 1;

struct GlNames {
  std::vector<GLuint> pending;
  // Names held by live objects, counted: a failed create gives 0 to many.
  std::unordered_map<GLuint, int> live;
};

std::array<GlNames, kNumGlKinds>& Names() {
  static std::array<GlNames, kNumGlKinds> names;
  return names;
}

GlNames& NamesOf(GlKind kind) { return Names()[static_cast<int>(kind)]; }

// Entry points beyond GL 1.1 come from the loader and may be missing.
template <class Entry>
Entry Require(Entry entry, const char* name) {
  if (!entry) throw std::runtime_error(Format("%s is not available", name));
  return entry;
}

template <class Entry>
bool IsAvailable(Entry entry, const char* name) {
  if (!entry) WX_LOG(ORVANE_UNIT, "%s is not available; name left undeleted", name);
  return entry != nullptr;
}

void DeleteList(GLuint name) {
  glDeleteLists(name, 1);
  lgl::NoteListDeleted(name);
}
void DeleteShader(GLuint name) {
  if (IsAvailable(glDeleteShader, "glDeleteShader")) glDeleteShader(name);
}
void DeleteProgram(GLuint name) {
  if (IsAvailable(glDeleteProgram, "glDeleteProgram")) glDeleteProgram(name);
}
void DeleteFramebuffer(GLuint name) {
  if (IsAvailable(glDeleteFramebuffers, "glDeleteFramebuffers")) glDeleteFramebuffers(1, &name);
}
void DeleteRenderbuffer(GLuint name) {
  if (IsAvailable(glDeleteRenderbuffers, "glDeleteRenderbuffers")) {
    glDeleteRenderbuffers(1, &name);
  }
}
void DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }

using DeleteFunction = void (*)(GLuint);
constexpr DeleteFunction kDeleteFunctions[kNumGlKinds] = {
    DeleteList, DeleteShader, DeleteProgram, DeleteFramebuffer, DeleteRenderbuffer, DeleteTexture,
};

}  // namespace

unsigned CreateGlName(GlKind kind) {
  GLuint name = 0;
  // Once the window is gone there is no context to hold a name.
  if (!HasCurrentContext()) return 0;
  switch (kind) {
    case GlKind::kList:
      return lgl::NewListNames(1);
    case GlKind::kShader:
      break;
    case GlKind::kProgram:
      return Require(glCreateProgram, "glCreateProgram")();
    case GlKind::kFramebuffer:
      Require(glGenFramebuffers, "glGenFramebuffers")(1, &name);
      return name;
    case GlKind::kRenderbuffer:
      Require(glGenRenderbuffers, "glGenRenderbuffers")(1, &name);
      return name;
    case GlKind::kTexture:
      glGenTextures(1, &name);
      WX_LOG(ORVANE_UNIT, "Orvane texid %d\n", static_cast<int>(name));
      return name;
  }
  CHECK(0);  // shaders are made from their kind
  return 0;
}

unsigned CreateGlShaderName(const std::string& kind) {
  GLenum type = 0;
  if (kind == "VERTEX_SHADER") {
    type = GL_VERTEX_SHADER;
  } else if (kind == "FRAGMENT_SHADER") {
    type = GL_FRAGMENT_SHADER;
  } else {
    CHECK(0);
  }
  if (!HasCurrentContext()) return 0;
  return Require(glCreateShader, "glCreateShader")(type);
}

unsigned HoldGlName(GlKind kind, unsigned name) {
  ++NamesOf(kind).live[name];
  return name;
}

void ReleaseGlName(GlKind kind, unsigned name) {
  GlNames& names = NamesOf(kind);
  auto it = names.live.find(name);
  if (it != names.live.end() && --it->second == 0) names.live.erase(it);
  names.pending.push_back(name);
}

void FlushPendingGlDeletes() {
  // The names went with the window's context.
  if (!HasCurrentContext()) {
    for (GlNames& names : Names()) names.pending.clear();
    return;
  }
  // OpenGL refuses deletes inside Begin, and Mesa, compiling a list there,
  // deletes a texture its framebuffer draws to and waits for ever: all wait
  // for the End.
  if (lgl::OpenGlInsideBegin()) return;
  std::unordered_set<GLuint> deleted;
  for (int kind = 0; kind < kNumGlKinds; ++kind) {
    GlNames& names = Names()[kind];
    deleted.clear();
    for (GLuint name : names.pending) {
      if (names.live.count(name) != 0) continue;  // handed out again: not ours now
      // A script that deleted a GlTexture's name itself may have seen it go
      // to one of the library's textures since.
      if (kind == static_cast<int>(GlKind::kTexture) && IsLibraryTextureName(name)) continue;
      if (!deleted.insert(name).second) continue;
      kDeleteFunctions[kind](name);
    }
    names.pending.clear();  // keeps the storage
  }
}
