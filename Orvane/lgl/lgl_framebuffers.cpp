#include "Orvane/lgl/lgl_framebuffers.h"

#include <GL/glew.h>

namespace lgl {

namespace {

// The script's read framebuffer while gl holds the draw framebuffer there.
struct Held {
  bool held = false;
  GLuint read = 0;
};

Held& State() {
  static Held held;
  return held;
}

}  // namespace

void HoldReadFramebuffer() {
  Held& held = State();
  if (held.held || !glBindFramebuffer) return;
  GLint read = 0, draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  if (read == draw) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
  held = {true, GLuint(read)};
}

void ReleaseReadFramebuffer() {
  Held& held = State();
  // Inside Begin OpenGL answers nothing, and would refuse the bind.
  if (!held.held || glGetString(GL_VERSION) == nullptr) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, held.read);
  held = {};
}

}  // namespace lgl
