// Script-owned OpenGL objects. Lua collects them whenever it likes, but their
// GL names are deleted only by FlushPendingGlDeletes, once per frame, so no GL
// delete call ever runs inside the Lua collector.
#pragma once

#include <string>

struct lua_State;

// In the order the flush deletes them.
enum class GlKind { kList, kShader, kProgram, kFramebuffer, kRenderbuffer, kTexture };

// A new GL name of the kind; the texture's is logged. Not for shaders.
unsigned CreateGlName(GlKind kind);
// kind is "VERTEX_SHADER" or "FRAGMENT_SHADER"; anything else fails a CHECK.
unsigned CreateGlShaderName(const std::string& kind);
// A live object took the name, or let it go for the next flush.
unsigned HoldGlName(GlKind kind, unsigned name);
void ReleaseGlName(GlKind kind, unsigned name);

// One GL name, made by the constructor; the destructor only queues it.
template <GlKind kKind>
class GlObject {
 public:
  GlObject() : name_(HoldGlName(kKind, CreateGlName(kKind))) {}
  explicit GlObject(const std::string& shader_kind)
      : name_(HoldGlName(kKind, CreateGlShaderName(shader_kind))) {
    static_assert(kKind == GlKind::kShader, "only shaders are made from a kind");
  }
  ~GlObject() { ReleaseGlName(kKind, name_); }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;

  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

using GlListID = GlObject<GlKind::kList>;
using GlShader = GlObject<GlKind::kShader>;
using GlProgram = GlObject<GlKind::kProgram>;
using GlFramebuffer = GlObject<GlKind::kFramebuffer>;
using GlRenderbuffer = GlObject<GlKind::kRenderbuffer>;
using GlTexture = GlObject<GlKind::kTexture>;

// Deletes every queued name: display lists, shaders, programs, framebuffers,
// renderbuffers, then textures, each kind in the order it was queued. A name
// is deleted once, and not at all while a live object holds it again (the
// script deleted it itself and GL handed it out anew). List names wait
// while the script compiles a list, which may call them.
void FlushPendingGlDeletes();

// The six classes as Lua globals.
void RegisterGlObjects(lua_State* L);
