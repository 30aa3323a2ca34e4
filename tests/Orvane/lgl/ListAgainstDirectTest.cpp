// Calls made directly against the same calls in a list, run each way a list
// runs: the picture and the current attributes after must agree, but for
// what OpenGL leaves undefined.
#include <gmock/gmock.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Orvane/lgl/LglFixture.h"

namespace {

using ListAgainstDirect = LglDrawingFixture;

// The current attributes read back, by bit.
enum : unsigned {
  kColor = 1,
  kSecondaryColor = 2,
  kNormal = 4,
  kTexCoord = 8,  // unit 1
  kUnit3TexCoord = 16,
  kFogCoord = 32,
  kGeneric1 = 64,
};

struct Current {
  const char* name;
  unsigned bit;
  std::array<GLfloat, 4> value;
};

std::vector<Current> ReadCurrent() {
  std::vector<Current> current = {
      {"colour", kColor, {}},
      {"secondary colour", kSecondaryColor, {}},
      {"normal", kNormal, {}},
      {"texture coordinates", kTexCoord, {}},
      {"unit 3's coordinates", kUnit3TexCoord, {}},
      {"fog coordinate", kFogCoord, {}},
      {"generic attribute 1", kGeneric1, {}},
  };
  glGetFloatv(GL_CURRENT_COLOR, current[0].value.data());
  glGetFloatv(GL_CURRENT_SECONDARY_COLOR, current[1].value.data());
  glGetFloatv(GL_CURRENT_NORMAL, current[2].value.data());
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE0);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current[3].value.data());
  glActiveTexture(GL_TEXTURE2);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current[4].value.data());
  glActiveTexture(GLenum(unit));
  glGetFloatv(GL_CURRENT_FOG_COORD, current[5].value.data());
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, current[6].value.data());
  return current;
}

std::vector<unsigned char> Picture() {
  std::vector<unsigned char> pixels(64 * 64 * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Where two pictures first differ, "" where they agree.
std::string FirstDifference(const std::vector<unsigned char>& direct,
                            const std::vector<unsigned char>& list) {
  for (size_t i = 0; i < direct.size(); i += 4) {
    if (std::equal(&direct[i], &direct[i] + 4, &list[i])) continue;
    char text[128];
    std::snprintf(text, sizeof text,
                  "pixel (%zu, %zu) is %d,%d,%d directly, %d,%d,%d from the list", i / 4 % 64,
                  i / 4 / 64, direct[i], direct[i + 1], direct[i + 2], list[i], list[i + 1],
                  list[i + 2]);
    return text;
  }
  return "";
}

std::string Text(const std::array<GLfloat, 4>& v) {
  char text[128];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g, %.9g)", v[0], v[1], v[2], v[3]);
  return text;
}

// A case: `before` and `after` run directly around the calls in every way;
// `calls` run directly, or go into a list. `undefined` are the attributes
// OpenGL leaves undefined after them (a draw from arrays, made directly,
// leaves those its enabled arrays gave).
struct Case {
  std::string name, before, calls, after;
  unsigned undefined;
};

// The attribute calls a list may hold, each to a value none starts with.
const char* const kSetters[][2] = {
    {"colour", "gl.Color(1, 0, 0)"},
    {"secondary colour", "gl.SecondaryColor(0, 0.5, 1)"},
    {"normal", "gl.Normal(0.5, 0.25, 0)"},
    {"texture coordinates", "gl.TexCoord(0.5, 0.25)"},
    {"unit 3's coordinates", "gl.MultiTexCoord(3, 0.5, 0.25, 0.125)"},
    {"fog coordinate", "gl.FogCoord(0.75)"},
    {"generic attribute 1", "gl.VertexAttrib(1, 0.5, 0.25, 0.125, 0.0625)"},
};

const char kQuad[] = "gl.Vertex(2, 2) gl.Vertex(30, 2) gl.Vertex(30, 30) gl.Vertex(2, 30)";
// What PopAttrib restores shows in the next Begin of the caller's.
const char kNextBegin[] = " gl.Rect(34, 34, 62, 62)";

const char kArrays[] =
    "gl.VertexPointer(2, 'FLOAT', {2, 2, 30, 2, 30, 30, 2, 30}) "
    "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY') ";
const char kNoArrays[] =
    " gl.DisableClientState('VERTEX_ARRAY') gl.DisableClientState('COLOR_ARRAY')";

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // An attribute a list's primitive gives, saved and restored inside the
  // list and around it, alone and with every attribute.
  for (const auto& [attribute, setter] : kSetters) {
    const std::string block =
        std::string("gl.Begin('QUADS') ") + setter + " " + kQuad + " gl.End()";
    for (const char* bits : {"'CURRENT_BIT'", "'ALL_ATTRIB_BITS'"}) {
      const std::string push = std::string("gl.PushAttrib(") + bits + ")";
      cases.push_back({std::string(attribute) + ", pushed " + bits + " in the list", "",
                       push + " " + block + " gl.PopAttrib()", kNextBegin, 0});
      cases.push_back({std::string(attribute) + ", pushed " + bits + " around the list", push,
                       block, std::string("gl.PopAttrib()") + kNextBegin, 0});
    }
    cases.push_back({std::string(attribute) + " left set", "", block, kNextBegin, 0});
  }
  // Every attribute given per vertex, and once between primitives.
  std::string all = "gl.Begin('TRIANGLES')";
  for (const auto& setter : kSetters) all += std::string(" ") + setter[1] + " gl.Vertex(2, 2)";
  all +=
      " gl.Vertex(30, 2) gl.End() gl.Color(0, 1, 0) gl.Begin('POINTS') gl.Vertex(40.5, 8.5) "
      "gl.End()";
  cases.push_back({"every attribute per vertex", "gl.PushAttrib('CURRENT_BIT')", all,
                   std::string("gl.PopAttrib()") + kNextBegin, 0});
  // A draw from the script's own arrays, then a colour, then PopAttrib.
  cases.push_back({"a colour after a draw from arrays", "gl.PushAttrib('CURRENT_BIT')",
                   std::string(kArrays) +
                       "gl.ColorPointer(3, 'FLOAT', {1, 0, 0,  1, 0, 0,  0, 0, 1,  0, 0, 1}) "
                       "gl.DrawArrays('QUADS', 0, 4) gl.Color(0, 1, 0)" +
                       kNoArrays,
                   std::string("gl.PopAttrib()") + kNextBegin, 0});
  // Integer colours, drawn from arrays and given element by element. How a
  // quad splits into triangles is the driver's to choose, and llvmpipe
  // splits an indexed one otherwise: indexed draws are of triangles. The
  // last bits of 32-bit ones are checked to the bit further below.
  const char* const kIntegerColours[][3] = {
      {"BYTE", "{10, 30, 60, 127,  0, 90, 20, 127,  120, 5, 40, 127,  3, 70, 110, 127}",
       "gl.DrawArrays('QUADS', 0, 4)"},
      {"SHORT",
       "{2570, 7710, 15420, 32767,  0, 23130, 5140, 32767,  30840, 1285, 10280, 32767,"
       "  771, 17990, 28270, 32767}",
       "gl.DrawElements('TRIANGLES', 'UNSIGNED_BYTE', {0, 1, 2,  0, 2, 3})"},
      {"INT",
       "{168430090, 505290270, 1010580540, 2147483647,  0, 1515870810, 336860180, "
       "2147483647,  2021161080, 84215045, 673720360, 2147483647,  50529027, 1179010630, "
       "1852730990, 2147483647}",
       "gl.DrawRangeElements('TRIANGLES', 0, 3, 6, 'UNSIGNED_SHORT', {0, 1, 2,  0, 2, 3})"},
      {"UNSIGNED_BYTE",
       "{20, 60, 120, 255,  0, 180, 40, 255,  240, 10, 80, 255,  6, 140, 220, 255}",
       "gl.DrawArrays('QUADS', 0, 4)"},
      {"UNSIGNED_SHORT",
       "{5140, 15420, 30840, 65535,  0, 46260, 10280, 65535,  61680, 2570, 20560, 65535,"
       "  1542, 35980, 56540, 65535}",
       "gl.DrawElements('TRIANGLES', 'UNSIGNED_SHORT', {0, 1, 2,  0, 2, 3})"},
      {"UNSIGNED_INT",
       "{2147483648, 1010580540, 2021161080, 4294967295,  0, 3031741620, 673720360, "
       "4294967295,  4042322160, 168430090, 1347440720, 4294967295,  101058054, 2358021260, "
       "3705461980, 4294967295}",
       "gl.DrawArrays('QUADS', 0, 4)"},
  };
  for (const auto& [type, values, draw] : kIntegerColours) {
    const std::string pointer =
        std::string(kArrays) + "gl.ColorPointer(4, '" + type + "', " + values + ") ";
    if (*draw) {
      cases.push_back({std::string(type) + " colours drawn from arrays", "",
                       pointer + draw + kNoArrays, "", kColor});
    }
    cases.push_back(
        {std::string(type) + " colours element by element", "",
         pointer + "gl.Begin('QUADS') for i = -1, 2 do gl.ArrayElement(i) end gl.End()" + kNoArrays,
         kNextBegin, 0});
  }
  return cases;
}

// Each way a list runs its calls, "%s" standing for them.
struct Way {
  const char* name;
  const char* run;
  bool with_arrays;  // whether the calls may use arrays of their own
};

const Way kWays[] = {
    {"compiled, then called",
     "local list = gl.GenLists(1) gl.NewList(list, 'COMPILE') %s gl.EndList()\n"
     "start() before() gl.CallList(list) after() gl.DeleteLists(list, 1)",
     true},
    {"compiled and run at once",
     "start() before() local list = gl.GenLists(1) gl.NewList(list, 'COMPILE_AND_EXECUTE') %s "
     "gl.EndList() after() gl.DeleteLists(list, 1)",
     true},
    {"called again",
     "local list = gl.GenLists(1) gl.NewList(list, 'COMPILE') %s gl.EndList()\n"
     "start() gl.CallList(list) start() before() gl.CallList(list) after() "
     "gl.DeleteLists(list, 1)",
     true},
    {"called from another list",
     "local list, outer = gl.GenLists(1), gl.GenLists(1)\n"
     "gl.NewList(list, 'COMPILE') %s gl.EndList()\n"
     "gl.NewList(outer, 'COMPILE') gl.CallList(list) gl.EndList()\n"
     "start() before() gl.CallList(outer) after() gl.DeleteLists(list, 1) "
     "gl.DeleteLists(outer, 1)",
     true},
    {"called with other client arrays enabled",
     "local list = gl.GenLists(1) gl.NewList(list, 'COMPILE') %s gl.EndList()\n"
     "gl.VertexPointer(3, 'FLOAT', {60, 60, 0}) gl.ColorPointer(4, 'FLOAT', {0, 1, 1, 1})\n"
     "gl.TexCoordPointer(2, 'FLOAT', {0.75, 0.75})\n"
     "gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
     "gl.EnableClientState('TEXTURE_COORD_ARRAY')\n"
     "start() before() gl.CallList(list) after() gl.DeleteLists(list, 1)\n"
     "gl.DisableClientState('VERTEX_ARRAY') gl.DisableClientState('COLOR_ARRAY')\n"
     "gl.DisableClientState('TEXTURE_COORD_ARRAY')",
     false},
};

// The same starting state each time: what the calls set differs from it.
const char kStart[] =
    "function start()\n"
    "  gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 1, 1, 1) gl.SecondaryColor(0, 0, 0)\n"
    "  gl.Normal(0, 0, 1) gl.TexCoord(0, 0) gl.MultiTexCoord(3, 0, 0, 0, 1) gl.FogCoord(0)\n"
    "  gl.VertexAttrib(1, 0, 0, 0, 1)\n"
    "end\n";

TEST_F(ListAgainstDirect, ListsDrawAndLeaveWhatTheirCallsDoMadeDirectly) {
  ASSERT_EQ(Message(kStart), "");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name + ": " + c.calls);
    ASSERT_EQ(Message("function before() " + c.before + " end\nfunction after() " + c.after +
                      " end\nstart() before() " + c.calls + " after()"),
              "");
    const std::vector<unsigned char> direct = Picture();
    const std::vector<Current> direct_current = ReadCurrent();
    for (const Way& way : kWays) {
      if (!way.with_arrays && c.calls.find("Pointer") != std::string::npos) continue;
      SCOPED_TRACE(way.name);
      std::string run = way.run;
      run.replace(run.find("%s"), 2, c.calls);
      ASSERT_EQ(Message(run), "");
      EXPECT_EQ(FirstDifference(direct, Picture()), "");
      const std::vector<Current> list_current = ReadCurrent();
      for (size_t i = 0; i < direct_current.size(); ++i) {
        if (c.undefined & direct_current[i].bit) continue;
        EXPECT_EQ(Text(list_current[i].value), Text(direct_current[i].value))
            << "the current " << direct_current[i].name;
      }
      EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
    }
  }
}

// Integer colours drawn from arrays, as points into a float framebuffer,
// directly on row 0 and from a list on row 1: the floats agree to the last
// bit on each driver. The values are those where llvmpipe's fetch parts
// from the others': unsigned ones around 2^31 and with low bits its fetch
// drops, signed ones a float factor rounds otherwise than a double.
TEST_F(ListAgainstDirect, IntegerColoursFromArraysAgreeToTheLastBit) {
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 64, 64, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  ASSERT_EQ(Message("function points(kind, values, y)\n"
                    "  local vertices = {}\n"
                    "  for i = 1, #values / 4 do\n"
                    "    vertices[2 * i - 1], vertices[2 * i] = i - 0.5, y + 0.5\n"
                    "  end\n"
                    "  gl.VertexPointer(2, 'FLOAT', vertices) gl.ColorPointer(4, kind, values)\n"
                    "  gl.EnableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
                    "  gl.DrawArrays('POINTS', 0, #values / 4)\n"
                    "  gl.DisableClientState('VERTEX_ARRAY') gl.DisableClientState('COLOR_ARRAY')\n"
                    "end"),
            "");
  const char* const kValues[][2] = {
      {"UNSIGNED_INT",
       "{2147483648, 2147483647, 2147483649, 4294967295,  2365823977, 33554431, 511, 0,"
       "  3000000000, 1073741823, 268435456, 1234567891}"},
      {"INT",
       "{41182050, 251900552, 24942909, 143183880,  516936272, 188614632, 2147483647, 0,"
       "  1073741823, 1, 999999999, 123456789}"},
  };
  for (const auto& [type, values] : kValues) {
    SCOPED_TRACE(type);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::string points = std::string("'") + type + "', " + values;
    ASSERT_EQ(Message("points(" + points + ", 0)\n"
                      "local list = gl.GenLists(1) gl.NewList(list, 'COMPILE')\n"
                      "points(" + points + ", 1)\n"
                      "gl.EndList() gl.CallList(list) gl.DeleteLists(list, 1)"),
              "");
    GLfloat rows[2][3 * 4] = {};
    glReadPixels(0, 0, 3, 1, GL_RGBA, GL_FLOAT, rows[0]);
    glReadPixels(0, 1, 3, 1, GL_RGBA, GL_FLOAT, rows[1]);
    for (int i = 0; i < 3 * 4; ++i) {
      EXPECT_EQ(Text({rows[1][i], 0, 0, 0}), Text({rows[0][i], 0, 0, 0}))
          << "component " << i % 4 << " of point " << i / 4 << ", from the list";
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

// What PopAttrib restores stays, whatever the script gave after a draw from
// arrays before it: the next Begin draws with it.
TEST_F(ListAgainstDirect, PopAttribRestoresAttributesGivenAfterADrawFromArrays) {
  ASSERT_EQ(Message(std::string(kStart) + "start()" + kNextBegin), "");
  const std::vector<Current> pushed = ReadCurrent();
  for (const auto& [attribute, setter] : kSetters) {
    SCOPED_TRACE(attribute);
    ASSERT_EQ(Message(std::string("start() gl.PushAttrib('CURRENT_BIT') ") + kArrays +
                      "gl.ColorPointer(3, 'FLOAT', {1, 0, 0,  1, 0, 0,  0, 0, 1,  0, 0, 1}) "
                      "gl.DrawArrays('QUADS', 0, 4) " +
                      setter + kNoArrays + " gl.PopAttrib()" + kNextBegin),
              "");
    EXPECT_EQ(Pixel(48, 48), "255,255,255");
    const std::vector<Current> popped = ReadCurrent();
    for (size_t i = 0; i < pushed.size(); ++i) {
      EXPECT_EQ(Text(popped[i].value), Text(pushed[i].value)) << "the current " << pushed[i].name;
    }
  }
}

}  // namespace
