// Games that make textures and text between gl.Begin and gl.End, that leave
// OpenGL inside Begin by ways gl does not see at once, and that use gl's
// state at random.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Makes, inside a Begin, a texture and a sized text frame from `make_in`
// (render or UI_Loop) in the first frame, and draws both from render after
// that: the texture over (0, 0) to (300, 300), the text at (400, 100), its
// glyphs' texture bound there for the first time.
std::string MadeInsideBeginGame(const std::string& make_in) {
  return std::string(kQuietGame) +
         "frames = 0\n"
         "local function make()\n"
         "  gl.Begin('QUADS')\n"
         "  crate = Texture('crate')\n"
         "  label = TextFrame_Make('Begun')\n"
         "  label:UpdateSize(600, 200)\n"
         "  label:SetPosition(400, 100, 0, 0, 1023, 767)\n"
         "  gl.End()\n"
         "  print('made', tostring(crate), label:GetWidth() > 0, label:GetHeight() > 0)\n"
         "end\n"
         "function render()\n"
         "  if '" + make_in + "' == 'render' and not crate then make() end\n"
         "  if not crate then return end\n"
         "  crate:SetTexture()\n"
         "  gl.Color(1, 1, 1, 1)\n"
         "  gl.Begin('QUADS')\n"
         "  gl.TexCoord(0, 0) gl.Vertex(0, 0) gl.TexCoord(0.5, 0) gl.Vertex(300, 0)\n"
         "  gl.TexCoord(0.5, 0.5) gl.Vertex(300, 300) gl.TexCoord(0, 0.5) gl.Vertex(0, 300)\n"
         "  gl.End()\n"
         "  SetNoTexture()\n"
         "  label:SetPosition(400, 100, 0, 0, 1023, 767)\n"
         "  label:Render()\n"
         "end\n"
         "function UI_Loop()\n"
         "  frames = frames + 1\n"
         "  if '" + make_in + "' == 'UI_Loop' and frames == 1 then make() end\n"
         "  if frames == 4 then print('shot', ScreenshotTo('shot.png')) TriggerExit() end\n"
         "end\n";
}

TEST_F(Dovrik, TexturesAndTextMadeBetweenBeginAndEndAreUploadedWhenFirstDrawn) {
  REQUIRE_DISPLAY();
  for (const char* make_in : {"render", "UI_Loop"}) {
    SCOPED_TRACE(make_in);
    game_.File("data/crate.png", picturetest::Png(16, 16, {40, 160, 220, 255}));
    game_.File("data/wrap.lua", MadeInsideBeginGame(make_in));
    Outcome run = Start({"--noreport"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("made\t<texture \"crate\">\ttrue\ttrue\n"));
    EXPECT_THAT(run.err, HasSubstr("shot\ttrue\n"));
    picturetest::DecodedPng shot;
    ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), &shot));
    const picturetest::Rgba crate = shot.At(150, 150);
    EXPECT_EQ(std::to_string(crate.r) + "," + std::to_string(crate.g) + "," +
                  std::to_string(crate.b),
              "40,160,220");
  }
}

TEST_F(Dovrik, GlFollowsOpenGLIntoAndOutOfBeginThroughListsAndRefusals) {
  REQUIRE_DISPLAY();
  game_.File(
      "data/wrap.lua",
      std::string(kGame) +
          "local function inside() return gl.GetString('VERSION') == nil end\n"
          "local function try(f, ...)\n"
          "  local ok, err = pcall(f, ...)\n"
          "  return ok and 'ok' or err:match('%(gotta write help%)(.*)$')\n"
          "end\n"
          "function render()\n"
          "  if frames ~= 1 then return end\n"
          "  gl.VertexPointer(2, 'FLOAT', {1, 2})\n"
          "  gl.EnableClientState('VERTEX_ARRAY')\n"
          "  -- A list that leaves its Begin open puts OpenGL inside Begin.\n"
          "  local open = gl.GenLists(1)\n"
          "  gl.NewList(open, 'COMPILE') gl.Begin('POINTS') gl.EndList()\n"
          "  print('compiled, inside', inside())\n"
          "  gl.CallList(open)\n"
          "  print('called, inside', inside(), try(gl.ArrayElement, 1000000))\n"
          "  print('within', try(gl.ArrayElement, -1))\n"
          "  gl.End()\n"
          "  local eight = {0, 0, 1, 0, 1, 1, 0, 1, 2, 2, 3, 2, 3, 3, 2, 3}\n"
          "  -- A Begin that went only into a list, or that OpenGL refused, leaves\n"
          "  -- OpenGL outside: the arrays given then are read as they are.\n"
          "  gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('POINTS') gl.EndList()\n"
          "  gl.VertexPointer(2, 'FLOAT', eight)\n"
          "  print('compiled Begin', inside(), try(gl.ArrayElement, 5), "
          "try(gl.ArrayElement, 7))\n"
          "  gl.Begin('TEXTURE_2D')\n"
          "  gl.VertexPointer(2, 'FLOAT', eight)\n"
          "  print('refused Begin', inside(), try(gl.ArrayElement, 5), "
          "try(gl.ArrayElement, 7))\n"
          "  gl.Begin('POINTS')\n"
          "  print('then begun', try(gl.ArrayElement, 5), try(gl.ArrayElement, 7))\n"
          "  gl.End()\n"
          "end\n");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("compiled, inside\tfalse\n"));
  EXPECT_THAT(run.err, HasSubstr("called, inside\ttrue\tArray too short in gl.ArrayElement for "
                                 "parameter param1 - VERTEX_ARRAY holds 1 vertices, the call "
                                 "reads 1000002\n"));
  EXPECT_THAT(run.err, HasSubstr("within\tok\n"));
  const std::string too_short =
      "Array too short in gl.ArrayElement for parameter param1 - VERTEX_ARRAY holds 8 vertices, "
      "the call reads 9\n";
  // Outside Begin, with no list compiled, ArrayElement is refused whatever it reads.
  const std::string outside =
      "Outside Begin in gl.ArrayElement - OpenGL leaves a vertex outside Begin and End "
      "undefined";
  EXPECT_THAT(run.err, HasSubstr("compiled Begin\tfalse\t" + outside + "\t" + outside + "\n"));
  EXPECT_THAT(run.err, HasSubstr("refused Begin\tfalse\t" + outside + "\t" + outside + "\n"));
  EXPECT_THAT(run.err, HasSubstr("then begun\tok\t" + too_short));
}

// What the README says of the imaging subset on Mesa: each call returns
// without a Lua error and leaves INVALID_OPERATION.
TEST_F(Dovrik, ImagingCallsReturnAndLeaveInvalidOperation) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "local calls = {\n"
                 "  ColorTable = {'COLOR_TABLE', 'RGBA', 1, 'RGBA', 'FLOAT', {1, 1, 1, 1}},\n"
                 "  Histogram = {'HISTOGRAM', 16, 'RGBA', false},\n"
                 "  Minmax = {'MINMAX', 'RGBA', false},\n"
                 "  ConvolutionFilter1D = {'CONVOLUTION_1D', 'RGBA', 1, 'RGBA', 'FLOAT', "
                 "{1, 1, 1, 1}},\n"
                 "}\n"
                 "function render()\n"
                 "  if frames ~= 1 then return end\n"
                 "  for _, name in ipairs({'ColorTable', 'Histogram', 'Minmax', "
                 "'ConvolutionFilter1D'}) do\n"
                 "    gl.GetError()\n"
                 "    print(name, pcall(gl[name], unpack(calls[name])), gl.GetError())\n"
                 "  end\n"
                 "end\n");
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    gl_driver_ = driver;
    Outcome run = Start({"--noreport"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"ColorTable", "Histogram", "Minmax", "ConvolutionFilter1D"}) {
      EXPECT_THAT(run.err, HasSubstr(std::string("] ") + name + "\ttrue\tINVALID_OPERATION\n"));
    }
  }
}

// Client array changes between a Begin and its End that run now, where
// OpenGL refuses them. In a list compiled and run at once, a colour given
// after a vertex leaves Mesa inside a Begin of its own that still runs them
// (as a list it runs may too): an attribute array enabled there went
// unseen, and an ArrayElement read it from address 0. Inside a Begin only
// compiled they are taken.
TEST_F(Dovrik, ClientArrayChangesInsideARunningBeginAreRefused) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
frames = 0
local eight = {0, 0, 1, 0, 1, 1, 0, 1, 2, 2, 3, 2, 3, 3, 2, 3}
local calls = {
  EnableClientState = function() gl.EnableClientState('COLOR_ARRAY') end,
  DisableClientState = function() gl.DisableClientState('VERTEX_ARRAY') end,
  VertexPointer = function() gl.VertexPointer(2, 'FLOAT', {1, 2}) end,
  TexCoordPointer = function() gl.TexCoordPointer(2, 'FLOAT', {1, 2}) end,
  ColorPointer = function() gl.ColorPointer(4, 'FLOAT', {1, 0, 0, 1}) end,
  PushClientAttrib = function() gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') end,
  PopClientAttrib = function() gl.PopClientAttrib() end,
  EnableVertexAttribArray = function() gl.EnableVertexAttribArray(1) end,
  DisableVertexAttribArray = function() gl.DisableVertexAttribArray(1) end,
}
local kNames = {'EnableClientState', 'DisableClientState', 'VertexPointer', 'TexCoordPointer',
                'ColorPointer', 'PushClientAttrib', 'PopClientAttrib', 'EnableVertexAttribArray',
                'DisableVertexAttribArray'}
local function begun(mode)
  gl.VertexPointer(2, 'FLOAT', eight)
  gl.ColorPointer(4, 'FLOAT', {1, 0, 0, 1})
  gl.EnableClientState('VERTEX_ARRAY')
  gl.DisableClientState('COLOR_ARRAY')
  gl.DisableVertexAttribArray(1)
  gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT')
  if mode then gl.NewList(gl.GenLists(1), mode) end
  gl.Begin('POINTS')
  gl.Vertex(1, 1) gl.Color(1, 0, 0, 1) gl.Vertex(2, 2)
end
local function answer(ok, err) return ok and 'ok' or err:match('%(gotta write help%)(.*)$') end
function render()
  if frames ~= 1 then return end
  for _, mode in ipairs({'COMPILE_AND_EXECUTE', false, 'COMPILE'}) do
    for _, name in ipairs(kNames) do
      begun(mode)
      local result = answer(pcall(calls[name]))
      local read = answer(pcall(gl.ArrayElement, 5))
      gl.End()
      if mode then gl.EndList() end
      print(tostring(mode) .. ' ' .. name .. ': ' .. result .. ', then ' .. read)
      pcall(gl.PopClientAttrib)
      pcall(gl.PopClientAttrib)
    end
  end
  print('errors', gl.GetError())
end
function UI_Loop()
  frames = frames + 1
  if frames == 3 then TriggerExit() end
end
)");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"EnableClientState", "DisableClientState", "VertexPointer",
                           "TexCoordPointer", "ColorPointer", "PushClientAttrib", "PopClientAttrib",
                           "EnableVertexAttribArray", "DisableVertexAttribArray"}) {
    const std::string refused = std::string(": Inside Begin in gl.") + name +
                                " - OpenGL refuses it between Begin and End, then ok\n";
    EXPECT_THAT(run.err, HasSubstr("COMPILE_AND_EXECUTE " + std::string(name) + refused));
    EXPECT_THAT(run.err, HasSubstr("false " + std::string(name) + refused));
  }
  // Compiled only, the changes are taken and the reads checked against them.
  for (const char* name : {"EnableClientState", "PushClientAttrib", "PopClientAttrib",
                           "EnableVertexAttribArray", "DisableVertexAttribArray"}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(run.err, ContainsRegex(std::string("COMPILE ") + name + ": ok, then "));
  }
  EXPECT_THAT(run.err, HasSubstr("COMPILE EnableClientState: ok, then Array too short in "
                                 "gl.ArrayElement for parameter param1 - COLOR_ARRAY holds 1 "
                                 "vertices, the call reads 7\n"));
  EXPECT_THAT(run.err, HasSubstr("COMPILE VertexPointer: ok, then Array too short in "));
}

// The smallest cases of the state game's hangs, each run in one frame on
// both drivers. Mesa keeps a vertex given outside a Begin it runs to draw
// with the next primitive's, unmarked; the flush that draws it tests an
// incomplete framebuffer (read or drawn to) again inside itself, flushes
// again there and waits for ever. A vertex after a Begin OpenGL refused for
// an incomplete framebuffer is refused as outside Begin, in a list compiled
// and run at once too, and a list that gives a vertex outside its Begin is
// refused where it runs outside one; inside a Begin both are taken. Mesa's
// list compiler, compiling a list and running it at once, held vertices
// unmarked the same way (seeds 2181 and 2169: EndList, a Begin or a draw
// after another framebuffer was bound never returned); it compiles no list
// of a script's now.
TEST_F(Dovrik, StateGameHangsEndInRefusals) {
  REQUIRE_DISPLAY();
  const struct {
    const char* name;
    const char* chunk;
    std::vector<std::string> printed;
  } cases[] = {
      {"vertex kept from a refused Begin grows",
       "empty = GlFramebuffer()\n"
       "gl.DrawBuffer('FRONT_AND_BACK')\n"
       "gl.BindFramebuffer('FRAMEBUFFER', empty:get())\n"
       "gl.Begin('POINTS')\n"
       "print('kept', answer(pcall(gl.Vertex, 48, 52)))\n"
       "gl.BindFramebuffer('DRAW_FRAMEBUFFER', 0)\n"
       "gl.Begin('TRIANGLES') gl.Vertex(10, 13, 40) gl.End()\n",
       {"kept\tOutside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin and End "
        "undefined"}},
      {"list's vertex outside Begin, the read framebuffer changed",
       "gl.EnableClientState('TEXTURE_COORD_ARRAY') gl.EnableClientState('VERTEX_ARRAY')\n"
       "gl.TexCoordPointer(3, 'FLOAT', {1, 2, 3})\n"
       "gl.VertexPointer(4, 'FLOAT', {5, 6, 7, 8})\n"
       "local loose = gl.GenLists(4)\n"
       "local outer, whole, ended = loose + 1, loose + 2, loose + 3\n"
       "local function named(text)\n"
       "  for name, list in pairs({loose = loose, outer = outer, ended = ended}) do\n"
       "    text = text:gsub('list ' .. list .. ' ', 'list ' .. name .. ' ')\n"
       "  end\n"
       "  return text\n"
       "end\n"
       "gl.NewList(loose, 'COMPILE') gl.ArrayElement(-1) gl.EndList()\n"
       "gl.NewList(outer, 'COMPILE') gl.CallList(loose) gl.EndList()\n"
       "gl.NewList(whole, 'COMPILE') gl.Begin('POINTS') gl.CallList(outer) gl.End() "
       "gl.EndList()\n"
       "empty = GlFramebuffer()\n"
       "gl.BindFramebuffer('READ_FRAMEBUFFER', empty:get())\n"
       "for _, name in ipairs({'loose', 'outer'}) do\n"
       "  print(name, named(answer(pcall(gl.CallList, name == 'loose' and loose or outer))))\n"
       "  gl.Begin('QUADS') gl.End()\n"
       "  gl.DrawArrays('TRIANGLES', 0, 0)\n"
       "end\n"
       "gl.NewList(ended, 'COMPILE') gl.End() gl.ArrayElement(-1) gl.EndList()\n"
       "gl.Begin('QUADS') print('ended', named(answer(pcall(gl.CallList, ended)))) gl.End()\n"
       "gl.Begin('QUADS') gl.End()\n"
       "gl.DrawArrays('TRIANGLES', 0, 0)\n"
       "print('whole', answer(pcall(gl.CallList, whole)))\n"
       "gl.Begin('POINTS') print('inside', answer(pcall(gl.CallList, outer))) gl.End()\n",
       {"loose\tOutside Begin in gl.CallList for parameter param1 - list loose gives a "
        "vertex outside Begin and End, which OpenGL leaves undefined",
        "outer\tOutside Begin in gl.CallList for parameter param1 - list outer gives a "
        "vertex outside Begin and End, which OpenGL leaves undefined",
        "ended\tOutside Begin in gl.CallList for parameter param1 - list ended gives a "
        "vertex outside Begin and End, which OpenGL leaves undefined",
        "whole\tok", "inside\tok"}},
      {"list run at once over a refused Begin, ended",
       "local first, second = GlFramebuffer(), GlFramebuffer()\n"
       "gl.DisableClientState('VERTEX_ARRAY') gl.EnableClientState('COLOR_ARRAY')\n"
       "gl.BindFramebuffer('FRAMEBUFFER', first:get())\n"
       "gl.BindFramebuffer('READ_FRAMEBUFFER', 0)\n"
       "gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')\n"
       "gl.ColorPointer(4, 'FLOAT', {1, 0, 0, 1, 0, 1, 0, 1})\n"
       "gl.Begin('TRIANGLES')\n"
       "print('element', answer(pcall(gl.ArrayElement, 0)))\n"
       "print('vertex', answer(pcall(gl.Vertex, 1, 2)))\n"
       "gl.End()\n"
       "gl.BindFramebuffer('DRAW_FRAMEBUFFER', 0)\n"
       "gl.Begin('TRIANGLES') gl.End()\n"
       "gl.BindTexture('TEXTURE_2D', 0)\n"
       "gl.BindFramebuffer('DRAW_FRAMEBUFFER', second:get())\n"
       "gl.EndList()\n"
       "gl.DisableClientState('COLOR_ARRAY')\n",
       {"element\tOutside Begin in gl.ArrayElement - OpenGL leaves a vertex outside Begin "
        "and End undefined",
        "vertex\tOutside Begin in gl.Vertex - OpenGL leaves a vertex outside Begin and End "
        "undefined"}},
      {"list run at once over a refused Begin, a Begin after",
       "gl.TexCoordPointer(4, 'SHORT', {41, 48, 5, 48, 8, 17, 49, 57})\n"
       "gl.VertexPointer(3, 'FLOAT', {60, 8, 7, 61, 35, 2})\n"
       "gl.BindFramebuffer('FRAMEBUFFER', GlFramebuffer():get())\n"
       "gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')\n"
       "gl.EnableClientState('TEXTURE_COORD_ARRAY')\n"
       "gl.Begin('TRIANGLES')\n"
       "print('element', answer(pcall(gl.ArrayElement, 0)))\n"
       "gl.End()\n"
       "gl.BindFramebuffer('FRAMEBUFFER', 0)\n"
       "gl.DrawArrays('TRIANGLES', 0, 0)\n"
       "gl.Begin('TEXTURE_2D')\n"
       "gl.BindFramebuffer('DRAW_FRAMEBUFFER', GlFramebuffer():get())\n"
       "gl.Begin('QUADS') gl.End()\n"
       "gl.EndList()\n"
       "gl.DisableClientState('TEXTURE_COORD_ARRAY')\n",
       {"element\tOutside Begin in gl.ArrayElement - OpenGL leaves a vertex outside Begin "
        "and End undefined"}},
      {"list run at once drawing a polygon of one vertex, then another framebuffer",
       "local frame, depth = GlFramebuffer(), GlRenderbuffer()\n"
       "gl.EnableClientState('COLOR_ARRAY')\n"
       "gl.VertexPointer(4, 'SHORT', {57, 50, 17, 60, 41, 29, 44, 35})\n"
       "gl.BindFramebuffer('FRAMEBUFFER', frame:get())\n"
       "gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')\n"
       "gl.ColorPointer(4, 'FLOAT', {7, 1, 5, 16, 44, 50, 60, 2})\n"
       "gl.DrawArrays('POLYGON', 0, 1)\n"
       "gl.BindRenderbuffer('RENDERBUFFER', depth:get())\n"
       "gl.RenderbufferStorage('RENDERBUFFER', 'DEPTH_COMPONENT16', 54, 35)\n"
       "gl.FramebufferRenderbuffer('FRAMEBUFFER', 'DEPTH_ATTACHMENT', 'RENDERBUFFER', "
       "depth:get())\n"
       "gl.Begin('QUADS') gl.End()\n"
       "gl.EndList()\n"
       "gl.BindFramebuffer('FRAMEBUFFER', GlFramebuffer():get())\n"
       "gl.DrawRangeElements('POLYGON', 11, 4, 0, 'UNSIGNED_SHORT', {})\n"
       "print('drawn')\n"
       "gl.DisableClientState('COLOR_ARRAY')\n",
       {"drawn"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game_.File("data/wrap.lua",
               std::string(kQuietGame) +
                   "frames = 0\n"
                   "local function answer(ok, err)\n"
                   "  return ok and 'ok' or err:match('%(gotta write help%)(.*)$')\n"
                   "end\n"
                   "function render()\n"
                   "  if frames ~= 1 then return end\n" +
                   c.chunk +
                   "  gl.BindFramebuffer('FRAMEBUFFER', 0) gl.DrawBuffer('BACK')\n"
                   "end\n"
                   "function UI_Loop()\n"
                   "  frames = frames + 1\n"
                   "  if frames == 4 then print('done', gl.GetError()) TriggerExit() end\n"
                   "end\n");
    for (const char* driver : kGlDrivers) {
      SCOPED_TRACE(driver);
      gl_driver_ = driver;
      Outcome run = Start({"--noreport"});
      ASSERT_EQ(run.status, 0) << run.err;
      for (const std::string& line : c.printed) EXPECT_THAT(run.err, HasSubstr("] " + line + "\n"));
      EXPECT_THAT(run.err, HasSubstr("] done\t"));
    }
  }
}

TEST_F(Dovrik, GlStateUsedAtRandomNeverReadsPastAnArray) {
  REQUIRE_DISPLAY();
  const std::string fuzz = SourceFile("tests/engine/gl_state_fuzz.lua");
  ASSERT_FALSE(fuzz.empty());
  // Odd seeds bind framebuffers and set draw and read buffers, even ones
  // copy under pixel transfer; seeds 5 and 6 reload once with the client
  // attribute stack pushed. Seed 10 took the place of 4 while 4 met the
  // stipple's heap fault on softpipe, since mended; both pass now.
  // Seed 182 copies under a transfer inside a Begin a list left Mesa in,
  // where Mesa runs the copy and reads before its image (sanitizer build).
  const std::string reload = PressF12Function();
  game_.File("data/crate.png", picturetest::Png(16, 16, {40, 160, 220, 255}));
  for (int seed : {1, 2, 3, 10, 5, 6, 182}) {
    SCOPED_TRACE(seed);
    const bool reloads = seed == 5 || seed == 6;
    game_.File("data/wrap.lua", "GL_FUZZ_SEED = " + std::to_string(seed) + "\n" +
                                    "GL_FUZZ_SHOT = 'shot.png'\n" + (reloads ? reload : "") +
                                    fuzz);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("gl fuzz: [0-9]{4,} calls, [0-9]{2,} refused, "
                                       "0 unexpected, 0 unsafe\n"))
        << run.err;
    // The engine's text, drawn into the window after the frame's state:
    // its glyphs light about 2,600 pixels of the box it stands in, neither
    // blanked nor drawn as solid boxes (as they were once the game deleted
    // the glyphs' texture).
    ASSERT_THAT(run.err, HasSubstr("shot\ttrue\n"));
    picturetest::DecodedPng shot;
    ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), &shot));
    int lit = 0;
    for (int y = 380; y < 440; ++y) {
      for (int x = 290; x < 720; ++x) {
        const picturetest::Rgba p = shot.At(x, y);
        lit += std::max({p.r, p.g, p.b}) > 64;
      }
    }
    EXPECT_GE(lit, 2064);
    EXPECT_LE(lit, 3100);
    // The picture beside it, whatever names the game deleted.
    const picturetest::Rgba crate = shot.At(132, 432);
    EXPECT_EQ(std::to_string(crate.r) + "," + std::to_string(crate.g) + "," +
                  std::to_string(crate.b),
              "40,160,220");
  }
}

}  // namespace
