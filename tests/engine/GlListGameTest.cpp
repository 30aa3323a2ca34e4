// Games that compile display lists the ways that crashed or hung Mesa's list
// code (a list reaching a name that is no list, a cycle, a graph of many
// paths, a list deleted while another is compiled, a frame ending with a list
// open, triangle strips of one vertex), the legal uses that must keep
// drawing, and lists used at random.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "PictureFiles.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Runs each case of `cases` (a Lua table of {name, function}) in the first
// frame under pcall and prints "name: ok" or gl's message; `later` runs in
// the frames after.
std::string CasesGame(const std::string& cases, const std::string& later = "") {
  return std::string(kQuietGame) +
         "frames = 0\n"
         "local function clean() pcall(gl.End) pcall(gl.EndList) pcall(gl.End) end\n"
         "local cases = " + cases + "\n"
         "function render()\n"
         "  if frames == 0 then\n"
         "    for _, case in ipairs(cases) do\n"
         "      local ok, err = pcall(case[2])\n"
         "      clean()\n"
         "      print(case[1] .. ': ' .. (ok and 'ok' or "
         "err:match('%(gotta write help%)(.*)$') or err))\n"
         "    end\n"
         "  end\n" + later +
         "end\n"
         "function UI_Loop()\n"
         "  frames = frames + 1\n"
         "  if frames == 4 then TriggerExit() end\n"
         "end\n";
}

// Each way a compiled list reached Mesa's unchecked walk, or ran or deleted
// without bound, with what gl answers.
TEST_F(Dovrik, ListsThatCrashedOrHungMesaAreRefusedOrBounded) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", CasesGame(R"({
  {'no list inside a compiled Begin', function()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('TRIANGLES') gl.CallList(999) end},
  {'no list before a Begin left open', function()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.CallList(998) end},
  {'name 0', function()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('POINTS') gl.CallList(0) end},
  {'an ungenerated name', function()
    gl.NewList(5000, 'COMPILE') gl.Begin('POINTS') gl.CallList(5001) end},
  {'the called list deleted', function()
    local b = gl.GenLists(1) gl.NewList(b, 'COMPILE') gl.Rect(0, 0, 1, 1) gl.EndList()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('POINTS') gl.CallList(b)
    gl.DeleteLists(b, 1) end},
  {'the compiled list deleted', function()
    local a = gl.GenLists(1)
    gl.NewList(a, 'COMPILE') gl.Begin('POINTS') gl.DeleteLists(a - 1, 3) end},
  {'a list calling itself', function()
    local a = gl.GenLists(1)
    gl.NewList(a, 'COMPILE') gl.Begin('POINTS') gl.Vertex(1, 1) gl.CallList(a) end},
  {'a cycle of two', function()
    local a, b = gl.GenLists(1), gl.GenLists(1)
    gl.NewList(b, 'COMPILE') gl.EndList()
    gl.NewList(a, 'COMPILE') gl.CallList(b) gl.EndList()
    gl.NewList(b, 'COMPILE_AND_EXECUTE') gl.Begin('LINES') gl.CallList(a) end},
  {'many paths', function()
    -- Each list calls the one before twice: list i reaches 2^(i+1) - 1 lists.
    local previous = gl.GenLists(1)
    gl.NewList(previous, 'COMPILE') gl.EndList()
    for i = 1, 14 do
      local l = gl.GenLists(1)
      gl.NewList(l, 'COMPILE') gl.CallList(previous) gl.CallList(previous) gl.EndList()
      previous = l
    end
    deep = previous
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('POINTS')
    gl.CallList(deep) gl.CallList(deep) gl.CallList(deep) end},
  {'many runs', function()
    -- A list that calls one twice, which then grows to reach 2^16 - 1.
    grown, twice = gl.GenLists(1), gl.GenLists(1)
    gl.NewList(grown, 'COMPILE') gl.EndList()
    gl.NewList(twice, 'COMPILE') gl.CallList(grown) gl.CallList(grown) gl.EndList()
    gl.NewList(grown, 'COMPILE') gl.CallList(deep) gl.CallList(deep) gl.EndList()
    gl.CallList(twice) end},
  {'fewer runs', function() gl.CallList(grown) end},
  {'after a list that fell back', function()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('TRIANGLES') gl.Vertex(1, 1)
    gl.Color(1, 0, 0) gl.End() gl.EndList()
    gl.NewList(gl.GenLists(1), 'COMPILE') gl.Rect(0, 0, 2, 2) gl.CallList(997) end},
  {'every name deleted', function()
    local high = gl.GenLists(1) gl.NewList(high, 'COMPILE') gl.EndList()
    gl.DeleteLists(1, 2147483647)
    assert(not gl.IsList(high) and not gl.IsList(deep))
  end},
  {'strips of one vertex', function()
    for i = 1, 300 do
      local l = gl.GenLists(1)
      gl.NewList(l, i % 2 == 0 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
      gl.Begin('TRIANGLE_STRIP') gl.Vertex(1, 1) gl.Vertex(2, 1) gl.Vertex(2, 2) gl.End()
      gl.Begin('TRIANGLE_STRIP') gl.Vertex(3, 3) gl.End()
      gl.Begin('TRIANGLE_STRIP') gl.Vertex(4, 3) gl.End()
      gl.EndList()
      gl.CallList(l)
      gl.DeleteLists(l, 1)
    end
  end},
  {'a vertex outside Begin', function() gl.Vertex(1, 2) end},
  {'attribute 0 outside Begin', function() gl.VertexAttrib(0, 1, 2, 3) end},
  {'PopAttrib after', function()
    gl.PushAttrib('CURRENT_BIT') gl.VertexAttrib(1, 1, 2, 3) gl.PopAttrib() end},
})",
                                        // A list left open at the end of render takes the
                                        // engine's own drawing; a GlListID it calls is
                                        // collected meanwhile.
                                        "  if frames == 1 then\n"
                                        "    local id = GlListID()\n"
                                        "    gl.NewList(id:get(), 'COMPILE') gl.EndList()\n"
                                        "    open = gl.GenLists(1)\n"
                                        "    gl.NewList(open, 'COMPILE') gl.Begin('POINTS')\n"
                                        "    gl.CallList(id:get()) id = nil\n"
                                        "    collectgarbage('collect')\n"
                                        "  elseif frames == 3 then\n"
                                        "    gl.End() gl.EndList() gl.CallList(open)\n"
                                        "    print('open list ended')\n"
                                        "  end\n"));
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* const kAnswers[] = {
      "no list inside a compiled Begin: No list in gl.CallList for parameter param1 - 999 "
      "reaches 999, which is no list, while list ",
      "no list before a Begin left open: No list in gl.CallList for parameter param1 - 998 ",
      "name 0: No list in gl.CallList for parameter param1 - 0 reaches 0, which is no list",
      "an ungenerated name: No list in gl.CallList for parameter param1 - 5001 ",
      "the called list deleted: List in use in gl.DeleteLists for parameter param1 - the "
      "compiled list ",
      "the compiled list deleted: List in use in gl.DeleteLists for parameter param1 - list ",
      "a list calling itself: List cycle in gl.CallList for parameter param1",
      "a cycle of two: List cycle in gl.CallList for parameter param1",
      "many paths: Too many list calls in gl.CallList for parameter param1 - ",
      "many runs: Too many list calls in gl.CallList for parameter param1 - ",
      "fewer runs: ok\n",
      "after a list that fell back: No list in gl.CallList for parameter param1 - 997 ",
      "every name deleted: ok\n",
      "strips of one vertex: ok\n",
      "a vertex outside Begin: Outside Begin in gl.Vertex - OpenGL leaves a vertex outside "
      "Begin and End undefined\n",
      "attribute 0 outside Begin: Outside Begin in gl.VertexAttrib - ",
      "PopAttrib after: ok\n",
      "open list ended\n",
  };
  for (const char* answer : kAnswers) EXPECT_THAT(run.err, HasSubstr(answer));
}

// Lists as a game uses them, each drawing a square 100 pixels wide at y 50 to
// 150 from x = 120 * i: a list calling another (red), one compiled and run at
// once (green), one deleted and made again (yellow), vertices only, called
// inside a Begin (magenta), a called list recompiled (cyan), a texture bound
// in a list, and a texture made while a list was compiled (both the crate's
// colour); text drawn in a list and text made while one was compiled show
// their glyphs; nothing leaves an OpenGL error.
TEST_F(Dovrik, ListsAsGamesUseThemDrawAsWithoutLists) {
  REQUIRE_DISPLAY();
  game_.File("data/crate.png", picturetest::Png(16, 16, {40, 160, 220, 255}));
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
frames = 0
local function square(i) gl.Rect(120 * i, 50, 120 * i + 100, 150) end
local function textured(i)
  local x = 120 * i
  gl.Color(1, 1, 1, 1)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(x, 50) gl.TexCoord(0.5, 0) gl.Vertex(x + 100, 50)
  gl.TexCoord(0.5, 0.5) gl.Vertex(x + 100, 150) gl.TexCoord(0, 0.5) gl.Vertex(x, 150)
  gl.End()
end
local made, a, b, c, d, v, e, f, t, x, crate, listed, label, inside
local function make()
  a, b = gl.GenLists(1), gl.GenLists(1)
  gl.NewList(a, 'COMPILE') gl.Color(1, 0, 0, 1) square(0) gl.EndList()
  gl.NewList(b, 'COMPILE') gl.CallList(a) gl.EndList()
  c = gl.GenLists(1)
  gl.NewList(c, 'COMPILE_AND_EXECUTE') gl.Color(0, 1, 0, 1) square(1) gl.EndList()
  d = GlListID()
  gl.NewList(d:get(), 'COMPILE') gl.Color(0, 0, 1, 1) square(2) gl.EndList()
  gl.DeleteLists(d:get(), 1)
  gl.NewList(d:get(), 'COMPILE') gl.Color(1, 1, 0, 1) square(2) gl.EndList()
  v = gl.GenLists(1)
  gl.NewList(v, 'COMPILE')
  gl.Vertex(360, 50) gl.Vertex(460, 50) gl.Vertex(460, 150) gl.Vertex(360, 150)
  gl.EndList()
  e, f = gl.GenLists(1), gl.GenLists(1)
  gl.NewList(e, 'COMPILE') gl.Color(1, 1, 1, 1) square(4) gl.EndList()
  gl.NewList(f, 'COMPILE') gl.CallList(e) gl.EndList()
  gl.NewList(e, 'COMPILE') gl.Color(0, 1, 1, 1) square(4) gl.EndList()
  crate = Texture('crate')
  t = gl.GenLists(1)
  gl.NewList(t, 'COMPILE') crate:SetTexture() textured(5) SetNoTexture() gl.EndList()
  label = TextFrame_Make('In a list')
  Text_SetColor(label, 1, 1, 1, 1)
  label:UpdateSize(300, 100)
  x = gl.GenLists(1)
  gl.NewList(x, 'COMPILE') label:SetPosition(0, 300, 0, 0, 1023, 767) label:Render()
  gl.EndList()
  gl.NewList(gl.GenLists(1), 'COMPILE')
  listed = {Texture('crate'), TextFrame_Make('Compiled')}
  Text_SetColor(listed[2], 1, 1, 1, 1)
  listed[2]:UpdateSize(300, 100)
  gl.EndList()
  gl.Begin('QUADS') inside = Texture('crate') gl.End()
  print('errors after making', gl.GetError())
end
function render()
  if not made then made = true make() end
  gl.CallList(b)
  gl.CallList(c)
  gl.CallList(d:get())
  gl.Color(1, 0, 1, 1) gl.Begin('QUADS') gl.CallList(v) gl.End()
  gl.CallList(f)
  gl.CallList(t)
  listed[1]:SetTexture() textured(6) inside:SetTexture() textured(7) SetNoTexture()
  gl.CallList(x)
  listed[2]:SetPosition(400, 300, 0, 0, 1023, 767) listed[2]:Render()
end
function UI_Loop()
  frames = frames + 1
  if frames == 4 then
    print('errors after drawing', gl.GetError())
    print('shot', ScreenshotTo('shot.png'))
    TriggerExit()
  end
end
)");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("errors after making\tNO_ERROR\n"));
  EXPECT_THAT(run.err, HasSubstr("errors after drawing\tNO_ERROR\n"));
  ASSERT_THAT(run.err, HasSubstr("shot\ttrue\n"));
  picturetest::DecodedPng shot;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), &shot));
  const char* const kSquares[] = {"255,0,0",   "0,255,0",    "255,255,0",  "255,0,255",
                                  "0,255,255", "40,160,220", "40,160,220", "40,160,220"};
  for (int i = 0; i < 8; ++i) {
    const picturetest::Rgba p = shot.At(120 * i + 50, 100);
    EXPECT_EQ(std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b),
              kSquares[i])
        << "square " << i;
  }
  // Glyphs: pixels unlike the black background where each text stands.
  for (int left : {0, 400}) {
    int lit = 0;
    for (int y = 300; y < 400; ++y) {
      for (int x = left; x < left + 300; ++x) {
        const picturetest::Rgba p = shot.At(x, y);
        lit += (p.r | p.g | p.b) > 64;
      }
    }
    EXPECT_GT(lit, 50) << "text at " << left;
  }
}

TEST_F(Dovrik, ListsUsedAtRandomNeverCrashOrHang) {
  REQUIRE_DISPLAY();
  const std::string fuzz = SourceFile("tests/engine/gl_list_fuzz.lua");
  ASSERT_FALSE(fuzz.empty());
  for (int seed : {1, 2, 3, 4}) {
    SCOPED_TRACE(seed);
    game_.File("data/wrap.lua", "GL_LIST_FUZZ_SEED = " + std::to_string(seed) + "\n" + fuzz);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err,
                ContainsRegex("gl list fuzz: [0-9]{4,} calls, [0-9]{2,} refused, 0 unexpected\n"))
        << run.err;
  }
}

}  // namespace
