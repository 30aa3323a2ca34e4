// Script-owned OpenGL objects. Lua collects them whenever it likes, but their
// GL names are deleted only by FlushPendingGlDeletes, once per frame, so no GL
// delete call ever runs inside the Lua collector.
#pragma once

#include <string>

struct lua_State;

// Each class holds one GL name, made by its constructor; the destructor only
// queues the name for the next flush.
class GlListID {
 public:
  GlListID();
  ~GlListID();
  GlListID(const GlListID&) = delete;
  GlListID& operator=(const GlListID&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

class GlShader {
 public:
  // kind is "VERTEX_SHADER" or "FRAGMENT_SHADER"; anything else fails a CHECK.
  explicit GlShader(const std::string& kind);
  ~GlShader();
  GlShader(const GlShader&) = delete;
  GlShader& operator=(const GlShader&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

class GlProgram {
 public:
  GlProgram();
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

class GlFramebuffer {
 public:
  GlFramebuffer();
  ~GlFramebuffer();
  GlFramebuffer(const GlFramebuffer&) = delete;
  GlFramebuffer& operator=(const GlFramebuffer&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

class GlRenderbuffer {
 public:
  GlRenderbuffer();
  ~GlRenderbuffer();
  GlRenderbuffer(const GlRenderbuffer&) = delete;
  GlRenderbuffer& operator=(const GlRenderbuffer&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

class GlTexture {
 public:
  // Logs "Orvane texid <name>".
  GlTexture();
  ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  int get() const { return static_cast<int>(name_); }

 private:
  unsigned name_;
};

// Deletes every queued name: display lists, shaders, programs, framebuffers,
// renderbuffers, then textures, each kind in the order it was queued. A name
// is deleted once, and not at all while a live object holds it again (the
// script deleted it itself and GL handed it out anew).
void FlushPendingGlDeletes();

// The six classes as Lua globals.
void RegisterGlObjects(lua_State* L);
