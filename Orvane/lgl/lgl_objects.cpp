#include "Orvane/lgl/lgl_objects.h"

#include <algorithm>

namespace lgl {

namespace {

bool (*&EngineTextureTest())(GLuint) {
  static bool (*test)(GLuint) = nullptr;
  return test;
}

}  // namespace

void SetEngineTextureTest(bool (*is_engine_texture)(GLuint name)) {
  EngineTextureTest() = is_engine_texture;
}

void DeleteTexturesChecked(lua_State*, const char*, GLsizei count, GLuint* names) {
  // One lookup a name, so a long table costs no more than converting it.
  if (bool (*is_engine)(GLuint) = EngineTextureTest()) {
    count = GLsizei(std::remove_if(names, names + count, is_engine) - names);
  }
  glDeleteTextures(count, names);
}

}  // namespace lgl
