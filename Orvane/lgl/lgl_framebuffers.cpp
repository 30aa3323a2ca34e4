#include "Orvane/lgl/lgl_framebuffers.h"

#include <GL/glew.h>

#include "Orvane/lgl/lgl_driver.h"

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

bool HoldReadFramebuffer() {
  Held& held = State();
  if (held.held || !glBindFramebuffer) return false;
  GLint read = 0, draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  if (read == draw) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
  held = {true, GLuint(read)};
  return true;
}

void ReleaseReadFramebuffer() {
  Held& held = State();
  // Inside Begin OpenGL answers nothing, and would refuse the bind.
  if (!held.held || !OpenGlAnswers()) return;
  // Mesa may hold vertices it has not marked as waiting to be drawn (a
  // Begin left empty among them). Asking for a current attribute marks
  // them, so that the bind below, which flushes, draws them while the draw
  // framebuffer is still read: never later, inside a flush that tests an
  // incomplete read framebuffer again and waits for ever.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, held.read);
  held = {};
}

}  // namespace lgl
