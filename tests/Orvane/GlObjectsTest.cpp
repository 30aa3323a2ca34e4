// The GL object classes: names made at once, deleted only by the flush, in
// kind order, each once, and never while a live object holds them again.
#include <GL/glew.h>
#include <dlfcn.h>

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "Orvane/WindowLuaFixture.h"
#include "Orvane/core_glutil.h"
#include "PictureFiles.h"

namespace {

// Every GL delete call, while a test records them.
std::vector<std::string>* gDeletes = nullptr;
// Set by a test: the next texture name GL hands out.
GLuint gHandOutTextureName = 0;

void Record(const char* kind, GLuint name) {
  if (gDeletes) gDeletes->push_back(std::string(kind) + " " + std::to_string(name));
}

template <class Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The GL 1.1 calls are plain library functions: this program's own
// definitions stand in front of them and pass each call on.
extern "C" void glDeleteTextures(GLsizei n, const GLuint* names) {
  static auto real = Real<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
  for (GLsizei i = 0; i < n; ++i) Record("texture", names[i]);
  real(n, names);
}

extern "C" void glGenTextures(GLsizei n, GLuint* names) {
  static auto real = Real<void (*)(GLsizei, GLuint*)>("glGenTextures");
  if (n == 1 && gHandOutTextureName != 0) {
    names[0] = std::exchange(gHandOutTextureName, 0);
    return;
  }
  real(n, names);
}

extern "C" void glDeleteLists(GLuint list, GLsizei range) {
  static auto real = Real<void (*)(GLuint, GLsizei)>("glDeleteLists");
  for (GLsizei i = 0; i < range; ++i) Record("list", list + i);
  real(list, range);
}

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The later entry points come through the loader's pointers.
PFNGLDELETESHADERPROC gRealDeleteShader;
PFNGLDELETEPROGRAMPROC gRealDeleteProgram;
PFNGLDELETEFRAMEBUFFERSPROC gRealDeleteFramebuffers;
PFNGLDELETERENDERBUFFERSPROC gRealDeleteRenderbuffers;

void GLAPIENTRY RecordDeleteShader(GLuint name) {
  Record("shader", name);
  gRealDeleteShader(name);
}
void GLAPIENTRY RecordDeleteProgram(GLuint name) {
  Record("program", name);
  gRealDeleteProgram(name);
}
void GLAPIENTRY RecordDeleteFramebuffers(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) Record("framebuffer", names[i]);
  gRealDeleteFramebuffers(n, names);
}
void GLAPIENTRY RecordDeleteRenderbuffers(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) Record("renderbuffer", names[i]);
  gRealDeleteRenderbuffers(n, names);
}

class GlObjects : public WindowLuaFixture {
 protected:
  GlObjects() : WindowLuaFixture(64, 64, false) {}
  void SetUp() override {
    WindowLuaFixture::SetUp();
    if (!IsReady()) return;
    // The loader filled its pointers for this context.
    gRealDeleteShader = std::exchange(glDeleteShader, RecordDeleteShader);
    gRealDeleteProgram = std::exchange(glDeleteProgram, RecordDeleteProgram);
    gRealDeleteFramebuffers = std::exchange(glDeleteFramebuffers, RecordDeleteFramebuffers);
    gRealDeleteRenderbuffers = std::exchange(glDeleteRenderbuffers, RecordDeleteRenderbuffers);
    FlushPendingGlDeletes();  // nothing left over from earlier tests
    gDeletes = &deletes_;
    Start();
  }
  void TearDown() override {
    gDeletes = nullptr;
    if (L) CloseLua();
    FlushPendingGlDeletes();
    if (gRealDeleteShader) {
      glDeleteShader = gRealDeleteShader;
      glDeleteProgram = gRealDeleteProgram;
      glDeleteFramebuffers = gRealDeleteFramebuffers;
      glDeleteRenderbuffers = gRealDeleteRenderbuffers;
    }
    WindowLuaFixture::TearDown();
  }

  GLuint Name(const char* variable) {
    return static_cast<GLuint>(std::stoul(Run(std::string("return ") + variable + ":get()")));
  }
  static std::string Deleted(const char* kind, GLuint name) {
    return std::string(kind) + " " + std::to_string(name);
  }

  std::vector<std::string> deletes_;
};

using GlObjectsDeathTest = GlObjects;

TEST_F(GlObjects, CollectedNamesWaitForTheFlushThenGoInKindOrder) {
  Run("t1 = GlTexture() r = GlRenderbuffer() f = GlFramebuffer() p = GlProgram()\n"
      "s = GlShader('VERTEX_SHADER') l = GlListID() t2 = GlTexture()");
  const GLuint t1 = Name("t1"), r = Name("r"), f = Name("f"), p = Name("p"), s = Name("s"),
               l = Name("l"), t2 = Name("t2");
  for (GLuint name : {t1, r, f, p, s, l, t2}) EXPECT_NE(name, 0u);

  // Collected one by one: the second texture before the first.
  Run("t2 = nil collectgarbage() collectgarbage()");
  Run("t1, r, f, p, s, l = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(deletes_.empty());  // nothing inside the collector
  EXPECT_TRUE(glIsShader(s));

  FlushPendingGlDeletes();
  EXPECT_THAT(deletes_, ElementsAre(Deleted("list", l), Deleted("shader", s),
                                    Deleted("program", p), Deleted("framebuffer", f),
                                    Deleted("renderbuffer", r), Deleted("texture", t2),
                                    Deleted("texture", t1)));
  EXPECT_FALSE(glIsShader(s));
  EXPECT_FALSE(glIsProgram(p));

  deletes_.clear();
  FlushPendingGlDeletes();  // nothing queued: no call at all
  EXPECT_TRUE(deletes_.empty());
}

TEST_F(GlObjects, ShaderKindsTextureLogAndWrongArguments) {
  Run("v = GlShader('VERTEX_SHADER') fr = GlShader('FRAGMENT_SHADER') t = GlTexture()");
  GLint type = 0;
  glGetShaderiv(Name("v"), GL_SHADER_TYPE, &type);
  EXPECT_EQ(type, GL_VERTEX_SHADER);
  glGetShaderiv(Name("fr"), GL_SHADER_TYPE, &type);
  EXPECT_EQ(type, GL_FRAGMENT_SHADER);
  EXPECT_TRUE(Logged("Orvane texid " + std::to_string(Name("t")) + "\n"));

  for (const char* call : {"GlShader()", "GlShader(1)", "GlTexture(1)", "GlProgram('x')"}) {
    SCOPED_TRACE(call);
    EXPECT_THAT(Run(std::string("return ") + call), testing::ContainsRegex(
                               "(bad argument #[0-9]+ to '[A-Za-z_]+' \\(.+ expected, got .+\\)|"
                               "'[A-Za-z_]+' takes [0-9 or]+ argument\\(s\\), not [0-9]+)$"));
  }
  EXPECT_THAT(Run("return GlTexture():get() + 0"), testing::MatchesRegex("[0-9]+"));
}

TEST_F(GlObjects, AMissingEntryPointIsALuaErrorNeverACall) {
  auto create_program = std::exchange(glCreateProgram, nullptr);
  auto create_shader = std::exchange(glCreateShader, nullptr);
  EXPECT_THAT(Run("return GlProgram()"), HasSubstr("glCreateProgram is not available"));
  EXPECT_THAT(Run("return GlShader('VERTEX_SHADER')"),
              HasSubstr("glCreateShader is not available"));
  glCreateProgram = create_program;
  glCreateShader = create_shader;
  Run("collectgarbage() collectgarbage()");
  FlushPendingGlDeletes();
  EXPECT_TRUE(deletes_.empty());  // nothing was made, so nothing is queued
}

TEST_F(GlObjectsDeathTest, UnknownShaderKindFailsTheCheckBeforeAnyGlCall) {
  EXPECT_EXIT(Run("GlShader('vertex_shader')"), testing::ExitedWithCode(1),
              "Error at Orvane/core_glutil:[0-9]+ - 0\n");
}

// Many drivers hand a deleted name out again at once; Mesa does not, so the
// test plays that driver by choosing the next texture name itself.
TEST_F(GlObjects, ANameTheScriptDeletedAndGlHandedOutAgainIsNotDeletedByTheFlush) {
  tree_.File("data/stone.png", picturetest::Png(4, 4, {9, 9, 9, 255}));
  struct Case {
    const char* name;
    const char* new_owner;  // gets the name the script deleted
    const char* drop;       // then collected
    bool deleted;           // whether the flush deletes the name
  };
  const Case cases[] = {
      {"another GlTexture holds it", "b = GlTexture()", "a", false},
      {"a script texture holds it", "b = Texture('stone')", "a", false},
      {"both owners collected together: deleted once", "b = GlTexture()", "a, b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("a = GlTexture()");
    const GLuint name = Name("a");
    glDeleteTextures(1, &name);  // as the script's own gl call would
    gHandOutTextureName = name;
    Run(c.new_owner);
    ASSERT_EQ(gHandOutTextureName, 0u);
    deletes_.clear();
    Run(std::string(c.drop) + " = nil collectgarbage() collectgarbage()");
    FlushPendingGlDeletes();
    if (c.deleted) {
      EXPECT_THAT(deletes_, ElementsAre(Deleted("texture", name)));
    } else {
      EXPECT_TRUE(deletes_.empty());
      glBindTexture(GL_TEXTURE_2D, name);
      EXPECT_TRUE(glIsTexture(name));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    Run("a, b = nil collectgarbage() collectgarbage()");
    FlushPendingGlDeletes();
  }
}

TEST_F(GlObjects, ClosingTheStateQueuesEverySurvivor) {
  Run("keep = { GlTexture(), GlListID(), GlProgram() }");
  const GLuint texture = Name("keep[1]"), list = Name("keep[2]"), program = Name("keep[3]");
  CloseLua();
  EXPECT_TRUE(deletes_.empty());
  FlushPendingGlDeletes();
  EXPECT_THAT(deletes_, ElementsAre(Deleted("list", list), Deleted("program", program),
                                    Deleted("texture", texture)));
}

}  // namespace
