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
  // Mesa keeps a Begin left empty among its vertices without marking them
  // as waiting; a later save of the current attributes marks them, and the
  // next flush drew them testing the incomplete read framebuffer inside
  // itself, waiting for ever. Marked here, the bind below draws them while
  // the draw framebuffer is read. Only where the save runs (no list is
  // compiled) and the stack has room.
  GLint list = 0, depth = 0, most = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
  if (list == 0 && depth < most) {
    glPushAttrib(GL_CURRENT_BIT);
    glPopAttrib();
  } else if (list != 0) {
    // In a list compiled and run at once the save would be compiled; asking
    // for a current attribute marks them too, and is never compiled.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, held.read);
  held = {};
}

}  // namespace lgl
