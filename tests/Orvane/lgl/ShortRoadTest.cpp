// The immediate-mode calls in loops LuaJIT compiles, where they take their
// short road: what they hand OpenGL, and every check still made when what
// the road relies on turns after thousands of calls (an argument's type or
// count, a Begin ending or refused, a list starting).
#include <gmock/gmock.h>

#include <string>

#include "Orvane/lgl/LglFixture.h"

namespace {

constexpr char kHelp[] = "(gotta write help)";

class ShortRoad : public LglDrawingFixture {
 protected:
  void SetUp() override {
    LglDrawingFixture::SetUp();
    if (IsSkipped()) return;
    // Nothing, or three more arguments, from call 4000 on; one, then nothing.
    ASSERT_EQ(Message("function more(i) if i >= 4000 then return 0, 0, 1 end end\n"
                      "function fewer(i) if i < 4000 then return 1 end end"),
              "");
  }

  static std::string Floats(GLenum name, int count) {
    GLfloat values[4] = {};
    glGetFloatv(name, values);
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text;
  }
};

// The last of 5,000 calls is what OpenGL holds, every count of every road.
TEST_F(ShortRoad, CompiledCallsHandOpenGLTheirNumbers) {
  const struct {
    const char* call;
    GLenum current;
    int count;
    const char* expected;
  } cases[] = {
      {"gl.Color(i / 5000, 0.25, 0.1)", GL_CURRENT_COLOR, 4, "1.000000 0.250000 0.100000 1.000000"},
      {"gl.Color(0.75, 0.25, 0.5, i / 5000)", GL_CURRENT_COLOR, 4,
       "0.750000 0.250000 0.500000 1.000000"},
      {"gl.Color3(0.5, i / 5000, 0.25)", GL_CURRENT_COLOR, 4,
       "0.500000 1.000000 0.250000 1.000000"},
      {"gl.Color4(0.5, 0.25, i / 5000, 0.75)", GL_CURRENT_COLOR, 4,
       "0.500000 0.250000 1.000000 0.750000"},
      // Fewest coordinates first: Mesa keeps the third and fourth of a
      // longer TexCoord where a shorter one follows.
      {"gl.TexCoord(i / 5000)", GL_CURRENT_TEXTURE_COORDS, 4,
       "1.000000 0.000000 0.000000 1.000000"},
      {"gl.TexCoord1(i)", GL_CURRENT_TEXTURE_COORDS, 4, "5000.000000 0.000000 0.000000 1.000000"},
      {"gl.TexCoord(0.25, i)", GL_CURRENT_TEXTURE_COORDS, 4,
       "0.250000 5000.000000 0.000000 1.000000"},
      {"gl.TexCoord2(i, 2)", GL_CURRENT_TEXTURE_COORDS, 4,
       "5000.000000 2.000000 0.000000 1.000000"},
      // Strings that read as numbers take the wrapper's road to the same end.
      {"gl.TexCoord(i < 4000 and 7 or '0.125', 2)", GL_CURRENT_TEXTURE_COORDS, 4,
       "0.125000 2.000000 0.000000 1.000000"},
      {"gl.TexCoord(0.25, 0.5, i)", GL_CURRENT_TEXTURE_COORDS, 4,
       "0.250000 0.500000 5000.000000 1.000000"},
      {"gl.TexCoord3(1, i, 3)", GL_CURRENT_TEXTURE_COORDS, 4,
       "1.000000 5000.000000 3.000000 1.000000"},
      {"gl.TexCoord(0.25, 0.5, 0.75, i)", GL_CURRENT_TEXTURE_COORDS, 4,
       "0.250000 0.500000 0.750000 5000.000000"},
      {"gl.TexCoord4(1, 2, 3, i)", GL_CURRENT_TEXTURE_COORDS, 4,
       "1.000000 2.000000 3.000000 5000.000000"},
      {"gl.Normal(0.5, 0.25, i / 5000)", GL_CURRENT_NORMAL, 3, "0.500000 0.250000 1.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(Message(std::string("for i = 1, 5000 do ") + c.call + " end"), "");
    EXPECT_EQ(Floats(c.current, c.count), c.expected);
  }
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// The same square, its corners given in each form Vertex takes, 3,000 times.
TEST_F(ShortRoad, CompiledVerticesDrawWhereTheySay) {
  const char* const squares[] = {
      "gl.Vertex(16, 16) gl.Vertex(48, 16) gl.Vertex(48, 48) gl.Vertex(16, 48)",
      "gl.Vertex(16, 16, 0) gl.Vertex(48, 16, 0) gl.Vertex(48, 48, 0) gl.Vertex(16, 48, 0)",
      "gl.Vertex(32, 32, 0, 2) gl.Vertex(96, 32, 0, 2) gl.Vertex(96, 96, 0, 2)\n"
      "gl.Vertex(32, 96, 0, 2)",
      "gl.Vertex2(16, 16) gl.Vertex2(48, 16) gl.Vertex2(48, 48) gl.Vertex2(16, 48)",
      "gl.Vertex3(16, 16, 0) gl.Vertex3(48, 16, 0) gl.Vertex3(48, 48, 0) gl.Vertex3(16, 48, 0)",
      "gl.Vertex4(16, 16, 0, 1) gl.Vertex4(48, 16, 0, 1) gl.Vertex4(48, 48, 0, 1)\n"
      "gl.Vertex4(16, 48, 0, 1)",
  };
  for (const char* square : squares) {
    SCOPED_TRACE(square);
    ASSERT_EQ(Message(std::string("gl.Clear('COLOR_BUFFER_BIT')\n"
                                  "for i = 1, 3000 do\n"
                                  "  gl.Color(1, 0, 0) gl.Begin('QUADS')\n") +
                      square + "\n  gl.End()\nend"),
              "");
    EXPECT_EQ(Pixel(32, 32), kRed);
    EXPECT_EQ(Pixel(17, 47), kRed);
    EXPECT_EQ(Pixel(8, 32), kBlack);
    EXPECT_EQ(Pixel(50, 32), kBlack);
  }
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// What the road is for: a loop of these calls LuaJIT compiles whole. A
// wrapper, a Lua C function, ends any trace that reaches it (LuaJIT
// stitches a new one on after the call), so the loop would leave its
// compiled code at every call.
TEST_F(ShortRoad, LoopsOfTheCallsCompileWhole) {
  Run("function compiled(body)\n"
      "  local loop = assert(loadstring('for i = 1, 5000 do ' .. body .. ' end'))\n"
      "  local traceinfo, traces, left = require('jit.util').traceinfo, 0, {}\n"
      "  local function seen(what, tr, func, pc, error, info)\n"
      "    if what == 'stop' then\n"
      "      traces = traces + 1\n"
      "      if traceinfo(tr).linktype == 'stitch' then left[#left + 1] = 'a stitch' end\n"
      "    elseif what == 'abort' then\n"
      "      left[#left + 1] = 'abort ' .. tostring(error) .. ' ' .. tostring(info)\n"
      "    end\n"
      "  end\n"
      "  jit.attach(seen, 'trace')\n"
      "  loop()\n"
      "  jit.attach(seen)\n"
      "  if traces > 0 and #left == 0 then return 'compiled' end\n"
      "  return traces .. ' traces, left at ' .. table.concat(left, ', ')\n"
      "end");
  const char* const bodies[] = {
      "gl.Vertex(i % 64, 2)",     "gl.Vertex(i % 64, 2, 0)", "gl.Vertex(i % 64, 2, 0, 1)",
      "gl.Vertex2(i % 64, 2)",    "gl.Vertex3(i % 64, 2, 0)", "gl.Vertex4(i % 64, 2, 0, 1)",
      "gl.TexCoord(i)",           "gl.TexCoord(i, 1)",        "gl.TexCoord(i, 1, 2)",
      "gl.TexCoord(i, 1, 2, 3)",  "gl.TexCoord1(i)",          "gl.TexCoord2(i, 1)",
      "gl.TexCoord3(i, 1, 2)",    "gl.TexCoord4(i, 1, 2, 3)", "gl.Color(i / 5000, 0, 1)",
      "gl.Color(0, i / 5000, 1, 1)", "gl.Color3(1, 0, i / 5000)", "gl.Color4(1, 0, 0, i / 5000)",
      "gl.Normal(0, i / 5000, 1)",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    Run("gl.Begin('POINTS')");
    EXPECT_EQ(Eval(std::string("compiled('") + body + "')"), "compiled");
    Run("gl.End()");
  }
  // End outside a Begin, which OpenGL refuses with its error.
  EXPECT_EQ(Eval("compiled('gl.End()')"), "compiled");
  EXPECT_EQ(Eval("gl.GetError()"), "INVALID_OPERATION");
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

// Call 4000 of 5,000 turns: it raises what the wrapper raises, naming the
// script's line, and nothing before it did.
TEST_F(ShortRoad, WhatTurnsInACompiledLoopIsCheckedAsEver) {
  const std::string outside =
      "Outside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin and End undefined";
  const struct {
    const char* loop;
    std::string error;
  } cases[] = {
      // Arguments.
      {"gl.Begin('POINTS')\n"
       "for i = 1, 5000 do\n"
       "  gl.Vertex(i % 64, i < 4000 and 2 or {})\n"
       "end",
       "gl:3: Parameter type mismatch in gl.Vertex for parameter param2"},
      {"gl.Begin('POINTS')\n"
       "for i = 1, 5000 do\n"
       "  gl.Vertex(i % 64, 2, i < 4000 and 0 or nil)\n"
       "end",
       "gl:3: Parameter type mismatch in gl.Vertex for parameter param3"},
      {"gl.Begin('POINTS')\n"
       "for i = 1, 5000 do\n"
       "  gl.Vertex(i % 64, 2, more(i))\n"
       "end",
       "gl:3: Incorrect number of parameters in gl.Vertex. Got 5"},
      {"gl.Begin('POINTS')\n"
       "for i = 1, 5000 do\n"
       "  gl.Vertex3(i % 64, 2, i < 4000 and 0 or 'x')\n"
       "end",
       "gl:3: Parameter type mismatch in gl.Vertex3 for parameter param3"},
      {"for i = 1, 5000 do\n"
       "  gl.TexCoord(0, i < 4000 and 0 or true)\n"
       "end",
       "gl:2: Parameter type mismatch in gl.TexCoord for parameter param2"},
      {"for i = 1, 5000 do\n"
       "  gl.TexCoord2(0, 0, more(i))\n"
       "end",
       "gl:2: Incorrect number of parameters in gl.TexCoord2. Got 5"},
      {"for i = 1, 5000 do\n"
       "  gl.Color(1, 0, fewer(i))\n"
       "end",
       "gl:2: Incorrect number of parameters in gl.Color. Got 2"},
      {"for i = 1, 5000 do\n"
       "  gl.Color4(1, 0, 0, i < 4000 and 1 or gl)\n"
       "end",
       "gl:2: Parameter type mismatch in gl.Color4 for parameter param4"},
      {"for i = 1, 5000 do\n"
       "  gl.Normal(0, 0, i < 4000 and 1 or '1 1')\n"
       "end",
       "gl:2: Parameter type mismatch in gl.Normal for parameter param3"},
      {"for i = 1, 5000 do\n"
       "  gl.Begin(i < 4000 and 'POINTS' or 'NOPE') gl.End()\n"
       "end",
       "gl:2: Unknown enum in gl.Begin for parameter param1: NOPE"},
      {"for i = 1, 5000 do\n"
       "  gl.Begin(i < 4000 and 'POINTS' or 7) gl.End()\n"
       "end",
       "gl:2: Unknown enum in gl.Begin for parameter param1: 7"},
      {"for i = 1, 5000 do\n"
       "  gl.Begin('POINTS') gl.End(more(i))\n"
       "end",
       "gl:2: Incorrect number of parameters in gl.End. Got 3"},
      // The Begin a vertex relies on.
      {"gl.Begin('POINTS')\n"
       "for i = 1, 5000 do\n"
       "  if i == 4000 then gl.End() end\n"
       "  gl.Vertex(i % 64, 2)\n"
       "end",
       "gl:4: " + outside},
      {"for i = 1, 5000 do\n"
       "  gl.Begin(i < 4000 and 'POINTS' or 'TEXTURE_2D')\n"
       "  gl.Vertex(i % 64, 2) gl.End()\n"
       "end",
       "gl:3: " + outside},
      // OpenGL refuses a Begin while the framebuffer drawn to is incomplete,
      // or where the program in use fails validation (two kinds of sampler
      // on one unit).
      {"local empty = GlFramebuffer()\n"
       "for i = 1, 5000 do\n"
       "  if i == 4000 then gl.BindFramebuffer('FRAMEBUFFER', empty:get()) end\n"
       "  gl.Begin('POINTS') gl.Vertex(i % 64, 2) gl.End()\n"
       "end",
       "gl:4: " + outside},
      {"local p, fs = gl.CreateProgram(), gl.CreateShader('FRAGMENT_SHADER')\n"
       "gl.ShaderSource(fs, {'uniform sampler2D a; uniform samplerCube b; void main() {',\n"
       "  'gl_FragColor = texture2D(a, vec2(0.5)) + textureCube(b, vec3(1.0)); }'})\n"
       "gl.CompileShader(fs) gl.AttachShader(p, fs) gl.LinkProgram(p)\n"
       "for i = 1, 5000 do\n"
       "  if i == 4000 then gl.UseProgram(p) end\n"
       "  gl.Begin('POINTS') gl.Vertex(i % 64, 2) gl.End()\n"
       "end",
       "gl:7: " + outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    EXPECT_EQ(Error(c.loop), c.error.substr(0, 6) + kHelp + c.error.substr(6));
    Run("pcall(gl.End) gl.BindFramebuffer('FRAMEBUFFER', 0) gl.UseProgram(0)");
    Run("while gl.GetError() ~= 'NO_ERROR' do end");
  }
}

// A list starting inside the loop turns the road: from then on every vertex
// goes into the list too, also one that grows from two coordinates to four.
TEST_F(ShortRoad, AListStartingInACompiledLoopGetsItsVerticesWhole) {
  ASSERT_EQ(
      Message("list = gl.GenLists(1)\n"
              "gl.Clear('COLOR_BUFFER_BIT') gl.Color(1, 0, 0)\n"
              "for i = 1, 5000 do\n"
              "  if i == 4000 then gl.NewList(list, 'COMPILE_AND_EXECUTE') end\n"
              "  gl.Begin('QUADS')\n"
              "  gl.Vertex(16, 16) gl.Vertex(48, 16) gl.Vertex(48, 48, 0, 1) gl.Vertex(16, 48)\n"
              "  gl.End()\n"
              "end\n"
              "gl.EndList() gl.Clear('COLOR_BUFFER_BIT') gl.CallList(list) gl.Finish()"),
      "");
  EXPECT_EQ(Pixel(32, 32), kRed);
  EXPECT_EQ(Pixel(8, 32), kBlack);
  EXPECT_EQ(Eval("gl.GetError()"), "NO_ERROR");
}

}  // namespace
