// Games that make display lists the ways that crashed or hung Mesa's list
// code, which gl no longer hands a script's list (a list reaching a name
// that is no list, a cycle, a graph of many paths, a list deleted while
// another is compiled, a frame ending with a list open, triangle strips and
// quads of one vertex, short primitives replayed vertex by vertex, draws
// inside a compiled Begin, strips and short draws after whole primitives),
// the legal uses that must keep drawing, and lists used at random.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "PictureFiles.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Runs each case of `cases` (a Lua table of {name, function}) in the first
// frame under pcall, OpenGL's errors cleared first, and prints "name: " and
// what the case returned (what OpenGL gave), "ok" where it returned
// nothing, or gl's message; `later` runs in the frames after.
std::string CasesGame(const std::string& cases, const std::string& later = "") {
  return std::string(kQuietGame) +
         "frames = 0\n"
         "local function clean() pcall(gl.End) pcall(gl.EndList) pcall(gl.End) end\n"
         "local cases = " + cases + "\n"
         "function render()\n"
         "  if frames == 0 then\n"
         "    for _, case in ipairs(cases) do\n"
         "      while gl.GetError() ~= 'NO_ERROR' do end\n"
         "      local ok, err = pcall(case[2])\n"
         "      clean()\n"
         "      print(case[1] .. ': ' .. (ok and (err or 'ok') or "
         "err:match('%(gotta write help%)(.*)$') or err))\n"
         "    end\n"
         "  end\n" + later +
         "end\n"
         "function UI_Loop()\n"
         "  frames = frames + 1\n"
         "  if frames == 4 then TriggerExit() end\n"
         "end\n";
}

// Each way a compiled list once reached a fault or a hang of Mesa's list
// code, now taken as OpenGL takes it, with OpenGL's errors (after the
// compile, after a run); only running more lists than gl runs at once is
// refused.
TEST_F(Dovrik, ListsThatCrashedOrHungMesaRunAsOpenGLRunsThem) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", CasesGame(R"((function()
  -- The error the list's compile left, then what running it leaves.
  local function ran(list)
    local compiled = gl.GetError()
    gl.CallList(list)
    return compiled .. ' ' .. gl.GetError()
  end
  return {
  {'no list inside a compiled Begin', function()
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.Begin('TRIANGLES') gl.CallList(999) gl.End() gl.EndList()
    return ran(l) end},
  {'no list before a Begin left open', function()
    -- The End is compiled: outside Begin OpenGL refuses it.
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.CallList(998) gl.End() gl.EndList()
    return ran(l) end},
  {'name 0', function()
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.Begin('POINTS') gl.CallList(0) gl.End() gl.EndList()
    return ran(l) end},
  {'an ungenerated name', function()
    gl.NewList(5000, 'COMPILE') gl.Begin('POINTS') gl.CallList(5001) gl.End() gl.EndList()
    return tostring(gl.IsList(5000)) .. ' ' .. ran(5000) end},
  {'the called list deleted', function()
    local b = gl.GenLists(1) gl.NewList(b, 'COMPILE') gl.Rect(0, 0, 1, 1) gl.EndList()
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.Begin('POINTS') gl.CallList(b)
    gl.DeleteLists(b, 1) gl.End() gl.EndList()
    return tostring(gl.IsList(b)) .. ' ' .. ran(l) end},
  {'the compiled list deleted', function()
    -- EndList makes it again.
    local a = gl.GenLists(1)
    gl.NewList(a, 'COMPILE') gl.Begin('POINTS') gl.DeleteLists(a - 1, 3) gl.End() gl.EndList()
    return tostring(gl.IsList(a)) .. ' ' .. ran(a) end},
  {'a list calling itself', function()
    -- Each call's Begin inside the first, and the last End, are refused.
    local a = gl.GenLists(1)
    gl.NewList(a, 'COMPILE') gl.Begin('POINTS') gl.Vertex(1, 1) gl.CallList(a) gl.End()
    gl.EndList()
    return ran(a) end},
  {'a cycle of two', function()
    local a, b = gl.GenLists(1), gl.GenLists(1)
    gl.NewList(b, 'COMPILE') gl.EndList()
    gl.NewList(a, 'COMPILE') gl.CallList(b) gl.EndList()
    gl.NewList(b, 'COMPILE_AND_EXECUTE') gl.Begin('LINES') gl.CallList(a) gl.End() gl.EndList()
    return ran(b) end},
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
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.Begin('POINTS')
    gl.CallList(deep) gl.CallList(deep) gl.CallList(deep) gl.End() gl.EndList()
    -- Three times 32,767 lists is more than gl runs; once is not.
    local compiled = gl.GetError()
    local refused = not pcall(gl.CallList, l)
    return compiled .. ' ' .. tostring(refused) .. ' ' .. ran(deep) end},
  {'many runs', function()
    -- A list that calls one twice, which then grows to reach 2^16 - 1.
    grown, twice = gl.GenLists(1), gl.GenLists(1)
    gl.NewList(grown, 'COMPILE') gl.EndList()
    gl.NewList(twice, 'COMPILE') gl.CallList(grown) gl.CallList(grown) gl.EndList()
    gl.NewList(grown, 'COMPILE') gl.CallList(deep) gl.CallList(deep) gl.EndList()
    gl.CallList(twice) end},
  {'fewer runs', function() return ran(grown) end},
  {'after a list that fell back', function()
    local fell, l = gl.GenLists(1), gl.GenLists(1)
    gl.NewList(fell, 'COMPILE') gl.Begin('TRIANGLES') gl.Vertex(1, 1)
    gl.Color(1, 0, 0) gl.End() gl.EndList()
    gl.NewList(l, 'COMPILE') gl.Rect(0, 0, 2, 2) gl.CallList(997) gl.EndList()
    return ran(fell) .. ' ' .. ran(l) end},
  {'every name deleted', function()
    local high = gl.GenLists(1) gl.NewList(high, 'COMPILE') gl.EndList()
    gl.DeleteLists(1, 2147483647)
    assert(not gl.IsList(high) and not gl.IsList(deep))
  end},
  {'draws inside a compiled Begin', function()
    -- OpenGL refuses them when the list runs; Mesa's list compiler wrote
    -- past its own memory taking them.
    gl.VertexPointer(2, 'FLOAT', {1, 1, 2, 2}) gl.EnableClientState('VERTEX_ARRAY')
    while gl.GetError() ~= 'NO_ERROR' do end
    local l = gl.GenLists(1)
    gl.NewList(l, 'COMPILE') gl.Begin('POINTS')
    for i = 1, 8 do gl.DrawArrays('QUADS', 0, 1) gl.DrawElements('QUADS', 'UNSIGNED_BYTE', {1}) end
    gl.End() gl.EndList()
    local compiled = gl.GetError()
    gl.CallList(l)
    local ran = gl.GetError()
    gl.DisableClientState('VERTEX_ARRAY')
    assert(compiled == 'NO_ERROR' and ran == 'INVALID_OPERATION', compiled .. ' ' .. ran)
  end},
  {'a strip after a whole primitive, vertex by vertex', function()
    -- Mesa replayed such a list vertex by vertex and read twice the strip's
    -- vertices from a store of one.
    local n, xy = 60000, {}
    for i = 1, 2 * n do xy[i] = i % 64 end
    gl.VertexPointer(2, 'FLOAT', xy) gl.EnableClientState('VERTEX_ARRAY')
    local empty = gl.GenLists(1) gl.NewList(empty, 'COMPILE') gl.EndList()
    local given = {}
    for _, mode in ipairs({'COMPILE', 'COMPILE_AND_EXECUTE'}) do
      local l = gl.GenLists(1)
      gl.NewList(l, mode)
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.CallList(empty) gl.Vertex(2, 2) gl.End()
      gl.Begin('LINES') gl.Vertex(1, 1) gl.Vertex(2, 2) gl.End()
      gl.DrawArrays('LINE_STRIP', 0, n)
      gl.Begin('LINE_STRIP') gl.Vertex(1, 1) gl.Color(1, 0, 0) gl.Vertex(3, 3) gl.End()
      gl.DrawArrays('LINES', 0, 200)
      gl.EndList()
      given[#given + 1] = ran(l)
    end
    gl.DisableClientState('VERTEX_ARRAY')
    return table.concat(given, ', ')
  end},
  {'short draws after whole primitives', function()
    -- Mesa wrote past the index array of the primitives' block.
    -- Each list's errors, once each.
    gl.VertexPointer(2, 'FLOAT', {1, 1, 2, 2, 3, 3}) gl.EnableClientState('VERTEX_ARRAY')
    local given, seen = {}, {}
    for i = 1, 40 do
      local l = gl.GenLists(1)
      gl.NewList(l, i % 2 == 0 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
      for r = 1, i % 7 do gl.Rect(0, 0, r, r) end
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()
      gl.DrawElements('QUADS', 'UNSIGNED_BYTE', {2})
      gl.DrawArrays('TRIANGLE_STRIP', 1, 2)
      gl.EndList()
      local errors = ran(l)
      if not seen[errors] then seen[errors] = true given[#given + 1] = errors end
      gl.DeleteLists(l, 1)
    end
    gl.DisableClientState('VERTEX_ARRAY')
    return table.concat(given, ', ')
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
  {'quads of one vertex', function()
    -- After a whole primitive in the same vertex block, ended, left for
    -- EndList, or with a list called inside it.
    local empty = gl.GenLists(1) gl.NewList(empty, 'COMPILE') gl.EndList()
    for i = 1, 40 do
      local l = gl.GenLists(1)
      gl.NewList(l, i % 2 == 0 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()
      gl.Begin(i % 4 < 2 and 'QUADS' or 'QUAD_STRIP') gl.Vertex(2, 2) gl.End()
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()
      gl.Begin('QUADS') gl.Vertex(3, 3) gl.CallList(empty)
      gl.Vertex(4, 3) gl.Vertex(4, 4) gl.Vertex(3, 4) gl.End()
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()
      gl.Begin('QUAD_STRIP') gl.Vertex(2, 2)
      gl.EndList()
      gl.CallList(l)
      gl.DeleteLists(l, 1)
    end
  end},
  {'an empty Begin held in a list run at once', function()
    -- Names never generated: framebuffers without attachments.
    gl.BindFramebuffer('FRAMEBUFFER', 13)
    gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')
    gl.Color(0.2, 0.9, 0.8, 1)
    -- OpenGL refuses the Begin, drawing to the incomplete framebuffer, and
    -- gl the vertex that would come outside it.
    gl.Begin('TRIANGLE_STRIP') assert(not pcall(gl.Vertex, 9, 56, 14, 27)) gl.End()
    gl.BindFramebuffer('DRAW_FRAMEBUFFER', 0)
    gl.Begin('POLYGON') gl.End()
    gl.End()
    gl.BindFramebuffer('DRAW_FRAMEBUFFER', 12)
    gl.EndList()
    gl.BindFramebuffer('FRAMEBUFFER', 0)
  end},
  {'vertices growing in compiled primitives', function()
    for i = 1, 20 do
      local l = gl.GenLists(1)
      gl.NewList(l, i % 2 == 0 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.End()
      gl.Begin('QUAD_STRIP') gl.Vertex(10, 10) gl.Vertex(20, 20, 0, 1) gl.Vertex(30, 10, 0)
      gl.Vertex(40, 20) gl.End()
      gl.EndList()
      gl.CallList(l)
      gl.DeleteLists(l, 1)
    end
  end},
  {'short primitives replayed vertex by vertex', function()
    -- Attributes new to a primitive after its first vertex, or a list called
    -- inside it, make Mesa replay the list vertex by vertex; a primitive of
    -- one vertex then padded to its least count, each vertex as large as 15
    -- generic attributes make it, reads past Mesa's vertex store.
    local empty = gl.GenLists(1) gl.NewList(empty, 'COMPILE') gl.EndList()
    for i = 1, 4 do
      local l = gl.GenLists(1)
      gl.NewList(l, i % 2 == 0 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
      gl.Begin(i < 3 and 'QUADS' or 'TRIANGLES') gl.Vertex(1, 1)
      gl.Normal(0, 0, 1) gl.Color(1, 0, 0, 1)
      for a = 1, 15 do gl.VertexAttrib(a, 1, 2, 3, 4) end
      gl.CallList(empty)
      gl.Vertex(2, 1) gl.Vertex(2, 2) gl.Vertex(1, 2) gl.End()
      gl.EndList()
      gl.CallList(l)
      gl.DeleteLists(l, 1)
    end
  end},
  {'a short primitive after others in a vertex block', function()
    -- Replayed vertex by vertex too (a list called inside its first Begin):
    -- a triangle of one vertex after as many points as fill the vertex
    -- store but one, padded, read past it.
    local empty = gl.GenLists(1) gl.NewList(empty, 'COMPILE') gl.EndList()
    for _, count in ipairs({254, 510, 1022}) do
      local l = gl.GenLists(1)
      gl.NewList(l, 'COMPILE')
      gl.Begin('POINTS') gl.Vertex(1, 1) gl.CallList(empty) gl.Vertex(1, 2) gl.End()
      gl.Begin('POINTS') for i = 1, count do gl.Vertex(i, 1) end gl.End()
      gl.Begin('TRIANGLES') gl.Vertex(1, 1) gl.CallList(empty)
      gl.Vertex(2, 1) gl.Vertex(2, 2) gl.End()
      gl.EndList()
      gl.CallList(l)
      gl.DeleteLists(l, 1)
    end
  end},
  {'a vertex outside Begin', function() gl.Vertex(1, 2) end},
  {'attribute 0 outside Begin', function() gl.VertexAttrib(0, 1, 2, 3) end},
  {'PopAttrib after', function()
    gl.PushAttrib('CURRENT_BIT') gl.VertexAttrib(1, 1, 2, 3) gl.PopAttrib() end},
  }
end)())",
                                        // A list left open at the end of render, which the
                                        // engine's own drawing stays out of; a GlListID it
                                        // calls is collected meanwhile.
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
      "no list inside a compiled Begin: NO_ERROR NO_ERROR\n",
      "no list before a Begin left open: NO_ERROR INVALID_OPERATION\n",
      "name 0: NO_ERROR NO_ERROR\n",
      "an ungenerated name: true NO_ERROR NO_ERROR\n",
      "the called list deleted: false NO_ERROR NO_ERROR\n",
      "the compiled list deleted: true NO_ERROR NO_ERROR\n",
      "a list calling itself: NO_ERROR INVALID_OPERATION\n",
      "a cycle of two: NO_ERROR INVALID_OPERATION\n",
      "many paths: NO_ERROR true NO_ERROR NO_ERROR\n",
      "many runs: Too many list calls in gl.CallList for parameter param1 - ",
      "fewer runs: NO_ERROR NO_ERROR\n",
      "after a list that fell back: NO_ERROR NO_ERROR NO_ERROR NO_ERROR\n",
      "every name deleted: ok\n",
      "draws inside a compiled Begin: ok\n",
      "a strip after a whole primitive, vertex by vertex: NO_ERROR NO_ERROR, NO_ERROR "
      "NO_ERROR\n",
      "short draws after whole primitives: NO_ERROR NO_ERROR\n",
      "strips of one vertex: ok\n",
      "quads of one vertex: ok\n",
      "an empty Begin held in a list run at once: ok\n",
      "vertices growing in compiled primitives: ok\n",
      "short primitives replayed vertex by vertex: ok\n",
      "a short primitive after others in a vertex block: ok\n",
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
// once (green), one deleted and made again (yellow), vertices only, of two,
// three and four coordinates, called inside a Begin (magenta), a called list recompiled (cyan), a texture bound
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
  gl.Vertex(360, 50) gl.Vertex(460, 50, 0) gl.Vertex(460, 150, 0, 1) gl.Vertex(360, 150)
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

// A list that draws a text frame and a picture keeps them: after Lua has
// collected both, it draws the same pixels (not white quads), and what it
// kept (the picture's texture, the text's glyph page) goes with the list,
// also one compiled over inside a Begin that runs, where OpenGL deletes
// nothing: its picture goes after the End.
TEST_F(Dovrik, AListKeepsTheTextAndPictureItDrawsUntilItIsDeleted) {
  REQUIRE_DISPLAY();
  game_.File("data/crate.png", picturetest::Png(16, 16, {40, 160, 220, 255}));
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
frames = 0
local text_list, picture_list, replaced, alive, collected
-- The textures OpenGL holds: the picture's and the glyph pages among them.
local function textures()
  local n = 0
  for name = 1, 400 do if gl.IsTexture(name) then n = n + 1 end end
  return n
end
local function make()
  local label = TextFrame_Make('Kept in a list')
  Text_SetColor(label, 1, 1, 1, 1)
  label:UpdateSize(300, 100)
  label:SetPosition(0, 300, 0, 0, 1023, 767)
  local crate = Texture('crate')
  text_list, picture_list = gl.GenLists(1), gl.GenLists(1)
  gl.NewList(text_list, 'COMPILE') label:Render() gl.EndList()
  gl.NewList(picture_list, 'COMPILE')
  crate:SetTexture()
  gl.Color(1, 1, 1, 1)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(600, 50) gl.TexCoord(0.5, 0) gl.Vertex(700, 50)
  gl.TexCoord(0.5, 0.5) gl.Vertex(700, 150) gl.TexCoord(0, 0.5) gl.Vertex(600, 150)
  gl.End()
  SetNoTexture()
  gl.EndList()
  replaced = gl.GenLists(1)
  gl.NewList(replaced, 'COMPILE') Texture('crate'):SetTexture() SetNoTexture() gl.EndList()
end
function render()
  if frames == 0 then make() end
  if frames < 5 then gl.CallList(text_list) gl.CallList(picture_list) end
end
function UI_Loop()
  frames = frames + 1
  if frames == 2 then
    print('shot before', ScreenshotTo('before.png'))
    alive = textures()
    collectgarbage('collect') collectgarbage('collect')
  elseif frames == 4 then
    print('shot after', ScreenshotTo('after.png'))
    collected = textures()
    gl.NewList(replaced, 'COMPILE_AND_EXECUTE') gl.Begin('POINTS') gl.EndList() gl.End()
    gl.DeleteLists(text_list, 1) gl.DeleteLists(picture_list, 1)
  elseif frames == 6 then
    -- Both pictures' textures and at least one glyph page.
    print('textures kept', collected == alive, 'let go', textures() <= alive - 3)
    TriggerExit()
  end
end
)");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_THAT(run.err, HasSubstr("shot before\ttrue\n"));
  ASSERT_THAT(run.err, HasSubstr("shot after\ttrue\n"));
  EXPECT_THAT(run.err, HasSubstr("textures kept\ttrue\tlet go\ttrue\n"));
  picturetest::DecodedPng before, after;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("before.png")), &before));
  ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("after.png")), &after));
  const picturetest::Rgba square = after.At(650, 100);
  EXPECT_EQ(std::to_string(square.r) + "," + std::to_string(square.g) + "," +
                std::to_string(square.b),
            "40,160,220");
  int lit = 0, changed = 0;
  for (int y = 300; y < 400; ++y) {
    for (int x = 0; x < 300; ++x) {
      const picturetest::Rgba a = before.At(x, y), b = after.At(x, y);
      lit += (a.r | a.g | a.b) > 64;
      changed += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  }
  EXPECT_GT(lit, 50) << "no text before it was collected";
  EXPECT_EQ(changed, 0) << "pixels of the text that changed once its frame was collected";
}

// Framebuffer changes, and deletes of what a framebuffer draws to, inside a
// Begin that runs: Mesa ran them while it compiled a list at once and then
// waited for ever; OpenGL refuses them there. Inside a Begin only compiled,
// or outside, they are taken. Texture names dropped inside a running Begin
// wait for its End.
TEST_F(Dovrik, FramebufferChangesInsideARunningBeginAreRefused) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", CasesGame(R"((function()
  local fb, other, tex, rb = GlFramebuffer(), GlFramebuffer(), GlTexture(), GlRenderbuffer()
  local zeros = {}
  for i = 1, 64 do zeros[i] = 0 end
  local function attached()
    gl.BindTexture('TEXTURE_2D', tex:get())
    gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 4, 4, 0, 'RGBA', 'FLOAT', zeros)
    gl.BindTexture('TEXTURE_2D', 0)
    gl.BindRenderbuffer('RENDERBUFFER', rb:get())
    gl.RenderbufferStorage('RENDERBUFFER', 'DEPTH_COMPONENT16', 4, 4)
    gl.BindFramebuffer('FRAMEBUFFER', fb:get())
    gl.FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', tex:get(), 0)
    gl.FramebufferRenderbuffer('FRAMEBUFFER', 'DEPTH_ATTACHMENT', 'RENDERBUFFER', rb:get())
  end
  -- The road to the hang: a list compiled and run at once, a Begin that a
  -- call of an empty list makes Mesa run, a vertex.
  local function running(mode, call)
    return function()
      attached()
      gl.NewList(gl.GenLists(1), mode) gl.Begin('LINE_LOOP')
      gl.CallList(gl.GenLists(1)) gl.Vertex(1, 2)
      call()
      gl.End() gl.EndList() gl.BindFramebuffer('FRAMEBUFFER', 0)
    end
  end
  local calls = {
    BindFramebuffer = function() gl.BindFramebuffer('FRAMEBUFFER', other:get()) end,
    FramebufferTexture2D = function()
      gl.FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', 0, 0)
    end,
    FramebufferRenderbuffer = function()
      gl.FramebufferRenderbuffer('FRAMEBUFFER', 'DEPTH_ATTACHMENT', 'RENDERBUFFER', 0)
    end,
    RenderbufferStorage = function()
      gl.RenderbufferStorage('RENDERBUFFER', 'DEPTH_COMPONENT16', 8, 8)
    end,
    DeleteTextures = function() gl.DeleteTextures({tex:get()}) end,
  }
  local cases = {}
  for _, name in ipairs({'BindFramebuffer', 'FramebufferTexture2D', 'FramebufferRenderbuffer',
                         'RenderbufferStorage', 'DeleteTextures'}) do
    cases[#cases + 1] = {name .. ' run at once', running('COMPILE_AND_EXECUTE', calls[name])}
    cases[#cases + 1] = {name .. ' compiled', running('COMPILE', calls[name])}
  end
  cases[#cases + 1] = {'a Begin without a list', function()
    gl.Begin('POINTS') gl.BindFramebuffer('FRAMEBUFFER', 0) end}
  cases[#cases + 1] = {'outside Begin', function()
    attached() gl.BindFramebuffer('FRAMEBUFFER', 0) end}
  return cases
end)())",
                                        "  if frames == 1 then\n"
                                        "    gl.BindFramebuffer('FRAMEBUFFER', 0)\n"
                                        "    dropped = GlTexture()\n"
                                        "    name = dropped:get()\n"
                                        "    gl.BindTexture('TEXTURE_2D', name)\n"
                                        "    gl.BindTexture('TEXTURE_2D', 0)\n"
                                        "    gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')\n"
                                        "    gl.Begin('LINE_LOOP') gl.CallList(gl.GenLists(1))\n"
                                        "    gl.Vertex(1, 2)\n"
                                        "    dropped = nil collectgarbage()\n"
                                        "  elseif frames == 2 then\n"
                                        "    gl.End() gl.EndList()\n"
                                        "    print('texture before the flush', gl.IsTexture(name))\n"
                                        "  elseif frames == 3 then\n"
                                        "    print('texture after', gl.IsTexture(name))\n"
                                        "  end\n"));
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"BindFramebuffer", "FramebufferTexture2D", "FramebufferRenderbuffer",
                           "RenderbufferStorage", "DeleteTextures"}) {
    EXPECT_THAT(run.err, HasSubstr(std::string(name) + " run at once: Inside Begin in gl." + name +
                                   " - OpenGL refuses it between Begin and End\n"));
    EXPECT_THAT(run.err, HasSubstr(std::string(name) + " compiled: ok\n"));
  }
  EXPECT_THAT(run.err, HasSubstr("a Begin without a list: Inside Begin in gl.BindFramebuffer"));
  EXPECT_THAT(run.err, HasSubstr("outside Begin: ok\n"));
  EXPECT_THAT(run.err, HasSubstr("texture before the flush\ttrue\n"));
  EXPECT_THAT(run.err, HasSubstr("texture after\tfalse\n"));
}

// Text compiled and run at once into an incomplete framebuffer, then an
// empty Begin drawn to the window while that framebuffer stays bound for
// reading: Mesa kept the empty Begin among its vertices unmarked, and what
// marked them (a new list, a save of the current attributes) made the next
// state change draw them, testing the read framebuffer inside its own
// flush, and wait for ever. Each way that followed now ends.
TEST_F(Dovrik, AnEmptyBeginBeforeAnIncompleteReadFramebufferNeverHangs) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", CasesGame(R"((function()
  local fb, label = GlFramebuffer(), TextFrame_Make('incomplete')
  label:UpdateSize(200, 40)
  label:SetPosition(48, 342, 0, 0, 1023, 767)
  local function after(next)
    return function()
      gl.BindFramebuffer('FRAMEBUFFER', fb:get())
      gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE') label:Render() gl.EndList()
      gl.BindFramebuffer('DRAW_FRAMEBUFFER', 0)
      gl.Begin('POINTS') gl.End()
      next()
      gl.PixelTransfer('RED_SCALE', 1) gl.Disable('BLEND')
      gl.BindFramebuffer('FRAMEBUFFER', 0)
    end
  end
  return {
    {'a list run at once', after(function()
      gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE') gl.PixelTransfer('RED_SCALE', 2)
      gl.EndList() end)},
    {'a list compiled', after(function()
      gl.NewList(gl.GenLists(1), 'COMPILE') gl.PixelTransfer('RED_SCALE', 2) gl.EndList()
      gl.Enable('BLEND') end)},
    {'the current attributes saved', after(function()
      gl.PushAttrib('CURRENT_BIT') gl.Enable('BLEND') gl.PopAttrib() end)},
  }
end)())"));
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* answer :
       {"a list run at once: ok\n", "a list compiled: ok\n", "the current attributes saved: ok\n"}) {
    EXPECT_THAT(run.err, HasSubstr(answer));
  }
}

// A list compiled and run at once, left open inside its Begin as F12
// reloads the script: the old state's close ends the Begin and the list, as
// the last close does, and the new state starts outside both.
TEST_F(Dovrik, AListLeftOpenInsideABeginEndsWithTheStateF12Closes) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", PressF12Function() + std::string(kQuietGame) + R"(
frames, state = 0, 1
function fuckshit() return tostring(open) end
function de_fuckshit(text) state, open = 2, tonumber(text) end
local function answer(ok, err) return ok and 'ok' or err:match('%(gotta write help%)(.*)$') end
function render()
  if state == 1 and frames == 1 then
    open = gl.GenLists(1)
    gl.NewList(open, 'COMPILE_AND_EXECUTE')
    gl.Color(0, 1, 0, 1) gl.Begin('QUADS') gl.Vertex(100, 100)
  elseif state == 2 and not reported then
    reported = true
    print('bind', answer(pcall(gl.BindFramebuffer, 'FRAMEBUFFER', 0)))
    print('outside', gl.GetString('VERSION') ~= nil, 'list', gl.IsList(open))
    gl.Begin('QUADS') gl.CallList(open) gl.Vertex(200, 100) gl.Vertex(200, 200) gl.End()
    print('called', gl.GetError())
  end
end
function UI_Loop()
  frames = frames + 1
  if state == 1 and frames == 2 then PressF12() end
  if reported then TriggerExit() end
end
)");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("] bind\tok\n"));
  EXPECT_THAT(run.err, HasSubstr("] outside\ttrue\tlist\ttrue\n"));
  // The list holds its Begin: called inside another, OpenGL refuses that one.
  EXPECT_THAT(run.err, HasSubstr("] called\tINVALID_OPERATION\n"));
}

// Whether every thread of the process sleeps, the first in a futex: with
// nothing running that could wake it, it waits for ever.
bool AsleepInFutex(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool asleep = true;
  while (const dirent* task = readdir(dir)) {
    if (task->d_name[0] == '.') continue;
    const std::string stat = ReadFile(tasks + "/" + task->d_name + "/stat");
    const size_t name_end = stat.rfind(')');
    asleep = asleep && name_end != std::string::npos && stat.compare(name_end + 2, 1, "S") == 0;
  }
  closedir(dir);
  const std::string wchan = ReadFile(tasks + "/" + std::to_string(pid) + "/wchan");
  return asleep && wchan.rfind("futex", 0) == 0;
}

// Whether the process is gone or has ended, its status not yet taken.
bool Ended(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.compare(name_end + 2, 1, "Z") == 0;
}

// A text drawn while the script's incomplete framebuffer is bound for
// reading alone, after a colour and a Rect drawn to it and a Begin left
// empty in a list compiled and run at once: Mesa tested that framebuffer
// again inside the flush of the vertices it held, and waited for ever in the
// text's draw. The engine's drawing reads the draw framebuffer instead, as a
// Begin of the script's does.
TEST_F(Dovrik, TextUnderAnIncompleteReadFramebufferDraws) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
frames = 0
function render()
  if frames > 0 then return end
  local label = TextFrame_Make('read')
  label:UpdateSize(200, 40)
  label:SetPosition(10, 10, 0, 0, 1023, 767)
  local fb = GlFramebuffer()
  gl.BindFramebuffer('FRAMEBUFFER', fb:get())
  gl.Color(0.1, 0.8, 0.5, 1)
  gl.Rect(0, 0, 6, 9)
  gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE')
  gl.BindFramebuffer('FRAMEBUFFER', 0)
  gl.Begin('POINTS') gl.End()
  gl.BindFramebuffer('READ_FRAMEBUFFER', fb:get())
  print('drawing text')
  label:Render()
  local drawn = io.open('drawn', 'w') drawn:close()
  gl.EndList()
  gl.BindFramebuffer('READ_FRAMEBUFFER', 0)
end
function UI_Loop() frames = frames + 1 if frames == 2 then TriggerExit() end end
)");
  const std::string drawn = game_.Path("drawn");
  // Until the text is drawn the game does nothing else: asleep there twice
  // over, without a tick of processor time between, it waits for ever.
  cues_ = {{"drawing text", [&drawn](pid_t pid) {
              double asleep_at = -1;
              while (access(drawn.c_str(), F_OK) != 0 && !Ended(pid)) {
                const double now = ProcessorSeconds(pid);
                if (!AsleepInFutex(pid)) {
                  asleep_at = -1;
                } else if (asleep_at == now) {
                  ADD_FAILURE() << "dovrik waits for ever in a futex drawing the text";
                  kill(pid, SIGKILL);
                  return;
                } else {
                  asleep_at = now;
                }
                usleep(20000);
              }
            }}};
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(access(drawn.c_str(), F_OK), 0) << run.err;
}

TEST_F(Dovrik, ListsUsedAtRandomNeverCrashOrHang) {
  REQUIRE_DISPLAY();
  const std::string fuzz = SourceFile("tests/engine/gl_list_fuzz.lua");
  ASSERT_FALSE(fuzz.empty());
  // Seed 5 reloads once with a list and a Begin open.
  const std::string reload = PressF12Function();
  game_.File("data/fuzz.png", picturetest::Png(8, 8, {200, 90, 30, 255}));
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    game_.File("data/wrap.lua", "GL_LIST_FUZZ_SEED = " + std::to_string(seed) + "\n" +
                                    (seed == 5 ? reload : "") + fuzz);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("gl list fuzz: [0-9]{4,} calls, [0-9]{2,} refused, "
                                       "0 unexpected\n"))
        << run.err;
  }
}

}  // namespace
