#include "Orvane/lgl/lgl_driver.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Orvane/lgl/lgl_enums.h"
#include "Orvane/lgl/lgl_frame.h"

namespace lgl {

namespace {

struct TextureUnits {
  // GL_MAX_TEXTURE_COORDS's own value, the bound before any context answered.
  uint32_t images = 34929;
  uint32_t coords = 34929;
};

TextureUnits& Units() {
  static TextureUnits units;
  return units;
}

enum class Driver { kUnknown, kLlvmpipe, kOther };

Driver& NotedDriver() {
  static Driver driver = Driver::kUnknown;
  return driver;
}

uint32_t Asked(GLenum limit) {
  GLint value = 0;
  glGetIntegerv(limit, &value);
  return value > 0 ? uint32_t(value) : 0;
}

struct ErrorWatch {
  bool asked = false;  // of the current context
  bool on = false;
  std::atomic<uint64_t> errors{0};
};

ErrorWatch& Watch() {
  static ErrorWatch watch;
  return watch;
}

void GLAPIENTRY CountError(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar*,
                           const void*) {
  if (source == GL_DEBUG_SOURCE_API && type == GL_DEBUG_TYPE_ERROR) {
    Watch().errors.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

bool ErrorsCounted() {
  ErrorWatch& watch = Watch();
  if (watch.asked) return watch.on;
  if (!OpenGlAnswers()) return false;
  watch.asked = true;
  // Synchronous, so that an error is counted before the call returns.
  if (glDebugMessageCallback && (GLEW_KHR_debug || GLEW_VERSION_4_3)) {
    glDebugMessageCallback(CountError, nullptr);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glEnable(GL_DEBUG_OUTPUT);
    watch.on = true;
  }
  return watch.on;
}

uint64_t ErrorCount() { return Watch().errors.load(std::memory_order_relaxed); }

void ForgetErrorCount() {
  ErrorWatch& watch = Watch();
  watch.asked = false;
  watch.on = false;
}

void NoteTextureUnits() {
  // Without a context, or inside Begin, OpenGL answers nothing.
  if (!OpenGlAnswers()) return;
  const uint32_t fixed = Asked(GL_MAX_TEXTURE_UNITS);
  const uint32_t coords = std::max(Asked(GL_MAX_TEXTURE_COORDS), fixed);
  // The fragment stage's units, not all stages' together: Mesa keeps a
  // texture matrix for those only, and a unit beyond them takes the texture
  // matrix past its stacks.
  const uint32_t images = std::max(Asked(GL_MAX_TEXTURE_IMAGE_UNITS), coords);
  if (coords == 0) return;
  Units() = {images, coords};
}

uint32_t TextureImageUnits() { return Units().images; }

uint32_t TextureCoordUnits() { return Units().coords; }

void NoteDriver() {
  if (NotedDriver() != Driver::kUnknown || !OpenGlAnswers()) return;
  const GLubyte* renderer = glGetString(GL_RENDERER);
  const bool llvmpipe =
      renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe");
  NotedDriver() = llvmpipe ? Driver::kLlvmpipe : Driver::kOther;
}

bool DriverIsLlvmpipe() { return NotedDriver() == Driver::kLlvmpipe; }

void PopAttribWhole() {
  // Asking for a current attribute leaves Mesa marked to take the pending
  // ones for good at PopAttrib's own flush. Inside Begin it records the
  // error PopAttrib records there.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glPopAttrib();
}

GLint RenderModeChecked(lua_State* L, const char* fn, GLenum mode) {
  if (mode == GL_FEEDBACK || mode == GL_SELECT) {
    LglError(L, kLglHelp, "No buffer in %s for parameter param1 - gl gives OpenGL no %s buffer",
             fn, mode == GL_FEEDBACK ? "feedback" : "selection");
  }
  return glRenderMode(mode);
}

}  // namespace lgl
