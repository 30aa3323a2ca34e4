// Games that leave OpenGL as a script legally may (arrays enabled with and
// without tables, other texture units, matrices, lists compiled, an open
// Begin, pixel transfer and maps, a program, generated texture coordinates)
// and then have the engine draw: text frames of both kinds, textures and the
// frame-time bars; and textures and text first drawn inside lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/DovrikFixture.h"
#include "PictureFiles.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Left half red, right half blue: a picture read with the wrong coordinates
// shows the wrong colour somewhere.
picturetest::PixelFunction Halves() {
  return [](int x, int) {
    return x < 8 ? picturetest::Rgba{255, 0, 0, 255} : picturetest::Rgba{0, 0, 255, 255};
  };
}

struct Cells {
  int differ = 0;  // pixels of the second cell unlike the first's
  int lit = 0;     // pixels of the first cell that are not black
};

// Compares the w x h cell at (x, y) with the one moved by (dx, dy).
Cells CompareCells(const picturetest::DecodedPng& shot, int x, int y, int w, int h, int dx,
                   int dy) {
  Cells c;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      const picturetest::Rgba want = shot.At(i, j);
      const picturetest::Rgba got = shot.At(i + dx, j + dy);
      c.lit += want.r + want.g + want.b > 0;
      c.differ += want.r != got.r || want.g != got.g || want.b != got.b;
    }
  }
  return c;
}

class EngineDraw : public Dovrik {
 protected:
  // Runs the game on driver and decodes the shot.png it leaves.
  void RunAndDecode(const char* driver, const std::string& expected, picturetest::DecodedPng* shot) {
    gl_driver_ = driver;
    Outcome run = Start({"--noreport"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(expected)) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("failed"))) << run.err;
    ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), shot));
  }
};

// The states a script may leave, each with what undoes it, and how the draw
// made under it reaches the screen: "direct", "list" (compiled only: the
// list is called afterwards) or "none" (inside Begin, where nothing draws).
// An undo that finds its state changed by the engine's draw fails. States
// marked first are set before anything else draws, so that the glyphs are
// first sent to OpenGL under them; under those marked load the texture column
// loads its picture anew.
constexpr char kStates[] = R"(
local function kept(name, value)
  local now = gl.Get(name)[1]
  if now ~= value then error(name .. ' is ' .. now .. ' after the draw, not ' .. value) end
end
local function shader(kind, source)
  local s = GlShader(kind)
  gl.ShaderSource(s:get(), {source})
  gl.CompileShader(s:get())
  return s
end
-- Paints everything magenta: text through it is a row of boxes.
local paint = GlProgram()
local paint_shaders = {
  shader('VERTEX_SHADER', 'void main() { gl_Position = ftransform(); }'),
  shader('FRAGMENT_SHADER', 'uniform vec4 tint; void main() { gl_FragColor = tint; }')}
for _, s in ipairs(paint_shaders) do gl.AttachShader(paint:get(), s:get()) end
gl.LinkProgram(paint:get())
local tint = gl.GetUniformLocation(paint:get(), 'tint')
gl.UseProgram(paint:get()) gl.Uniform4f(tint, 1, 0, 1, 1) gl.UseProgram(0)
-- A uniform takes a value only while its program is in use.
local function paint_kept()
  gl.GetError()
  gl.Uniform4f(tint, 1, 0, 1, 1)
  local err = gl.GetError()
  if err ~= 'NO_ERROR' then error('the program is not in use after the draw: ' .. err) end
end
local function arrays_on()
  gl.EnableClientState('FOG_COORD_ARRAY')
  gl.EnableClientState('SECONDARY_COLOR_ARRAY')
  gl.EnableVertexAttribArray(1)
  gl.ClientActiveTexture(3)
  gl.TexCoordPointer(4, 'FLOAT', {0, 0, 0, 0})
  gl.EnableClientState('TEXTURE_COORD_ARRAY')
  gl.ClientActiveTexture(1)
end
local function arrays_off()
  gl.DisableClientState('FOG_COORD_ARRAY')
  gl.DisableClientState('SECONDARY_COLOR_ARRAY')
  gl.DisableVertexAttribArray(1)
  gl.ClientActiveTexture(3)
  gl.DisableClientState('TEXTURE_COORD_ARRAY')
  gl.ClientActiveTexture(1)
end
local list = nil
states = {
  {'clean', 'direct', function() end, function() end},
  {'fog coordinate array, no table', 'direct',
   function() gl.EnableClientState('FOG_COORD_ARRAY') end,
   function() gl.DisableClientState('FOG_COORD_ARRAY') end},
  {'secondary colour array, no table', 'direct',
   function() gl.EnableClientState('SECONDARY_COLOR_ARRAY') end,
   function() gl.DisableClientState('SECONDARY_COLOR_ARRAY') end},
  {'attribute array 1, no table', 'direct',
   function() gl.EnableVertexAttribArray(1) end, function() gl.DisableVertexAttribArray(1) end},
  {'unit 2 coordinates of one vertex, unit 2 texturing', 'direct',
   function()
     arrays_on()
     gl.ActiveTexture(3) gl.BindTexture('TEXTURE_2D', spare:get())
     gl.Enable('TEXTURE_2D')
   end,
   function() arrays_off() gl.Disable('TEXTURE_2D') gl.ActiveTexture(1) end},
  {'unit 1 active', 'direct',
   function() gl.ActiveTexture(2) gl.ClientActiveTexture(2) end,
   function() gl.ActiveTexture(1) gl.ClientActiveTexture(1) end},
  {'texture matrix moved, projection selected', 'direct',
   function()
     gl.MatrixMode('TEXTURE') gl.Scale(3, 2, 1) gl.Translate(0.3, 0.1, 0)
     gl.MatrixMode('PROJECTION')
   end,
   function()
     gl.MatrixMode('TEXTURE') gl.LoadIdentity() gl.MatrixMode('MODELVIEW')
   end},
  {'client attribute stack full', 'direct',
   function() for i = 1, 16 do gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') end end,
   function() for i = 1, 16 do gl.PopClientAttrib() end end},
  {'arrays on, COMPILE', 'list',
   function() arrays_on() list = gl.GenLists(1) gl.NewList(list, 'COMPILE') end,
   function() gl.EndList() arrays_off() gl.CallList(list) end},
  {'arrays on and a buffer bound while a COMPILE list records and runs', 'list',
   function()
     arrays_on() gl.BindBuffer('ARRAY_BUFFER', spare_buffer)
     list = gl.GenLists(1) gl.NewList(list, 'COMPILE')
   end,
   function()
     gl.EndList() gl.CallList(list)
     -- The spare buffer holds three bytes.
     local size = pcall(gl.GetBufferParameter, 'ARRAY_BUFFER', 'BUFFER_SIZE')
         and gl.GetBufferParameter('ARRAY_BUFFER', 'BUFFER_SIZE')
     local fog, secondary = gl.IsEnabled('FOG_COORD_ARRAY'), gl.IsEnabled('SECONDARY_COLOR_ARRAY')
     gl.BindBuffer('ARRAY_BUFFER', 0) arrays_off()
     if size ~= 3 then error('the array buffer bound is not the spare one after the list') end
     if not (fog and secondary) then error('the arrays are off after the list ran') end
   end},
  {'arrays on, COMPILE_AND_EXECUTE', 'direct',
   function() arrays_on() gl.NewList(gl.GenLists(1), 'COMPILE_AND_EXECUTE') end,
   function() gl.EndList() arrays_off() end},
  {'compiled Begin open', 'none',
   function()
     gl.NewList(gl.GenLists(1), 'COMPILE')
     gl.Begin('POLYGON') gl.Vertex(1, 2, 3) gl.Normal(0, 0, 1)
   end,
   function() gl.End() gl.EndList() end},
  {'Begin open', 'none', function() gl.Begin('TRIANGLES') gl.Vertex(1, 2) end,
   function() gl.End() end},
  {'ALPHA_SCALE 0 while the glyphs first draw', 'direct',
   function() gl.PixelTransfer('ALPHA_SCALE', 0) end,
   function() kept('ALPHA_SCALE', 0) gl.PixelTransfer('ALPHA_SCALE', 1) end,
   first = true, load = true},
  {'RED_SCALE 0', 'direct', function() gl.PixelTransfer('RED_SCALE', 0) end,
   function() kept('RED_SCALE', 0) gl.PixelTransfer('RED_SCALE', 1) end, load = true},
  {'colour maps on, red to nothing, green to full', 'direct',
   function()
     gl.PixelMap('PIXEL_MAP_R_TO_R', {0}) gl.PixelMap('PIXEL_MAP_G_TO_G', {1})
     gl.PixelTransfer('MAP_COLOR', 1)
   end,
   function() kept('MAP_COLOR', 1) gl.PixelTransfer('MAP_COLOR', 0) end, load = true},
  {'program in use', 'direct', function() gl.UseProgram(paint:get()) end,
   function() paint_kept() gl.UseProgram(0) end},
  {'S and T generated', 'direct',
   function() gl.Enable('TEXTURE_GEN_S') gl.Enable('TEXTURE_GEN_T') end,
   function()
     kept('TEXTURE_GEN_S', 1) kept('TEXTURE_GEN_T', 1)
     gl.Disable('TEXTURE_GEN_S') gl.Disable('TEXTURE_GEN_T')
   end},
}
-- The rows in the order they draw: those marked first, then the others.
order = {}
for i, state in ipairs(states) do if state.first then order[#order + 1] = i end end
for i, state in ipairs(states) do if not state.first then order[#order + 1] = i end end
)";

// Each state of kStates under each of the engine's draws, one cell of the
// screen each (a row per state, a column per draw); the frame-time bars draw
// after render, under the state the frame's render left.
constexpr int kRowHeight = 40;
constexpr char kDrawsGame[] = R"(
spare = GlTexture()
gl.BindTexture('TEXTURE_2D', spare:get())
gl.TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')
gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE', {0, 255, 0, 255})
gl.BindTexture('TEXTURE_2D', 0)
spare_buffer = gl.GenBuffers(1)[1]
gl.BindBuffer('ARRAY_BUFFER', spare_buffer)
gl.BufferData('ARRAY_BUFFER', 'UNSIGNED_BYTE', {0, 0, 0}, 'STATIC_DRAW')
gl.BindBuffer('ARRAY_BUFFER', 0)
local crate = Texture('halves')
local label = TextFrame_Make('Wag!')
Text_SetColor(label, 1, 1, 0.5, 1)
local fancy = FancyTextFrame_Make('\1J0Cffffff\1Fy \1B\1bo \1U\1ld')
local draws = {
  {'TextFrame', function(x, y)
    label:SetPosition(x, y, 0, 0, 1023, 767) label:Render() end},
  {'FancyTextFrame', function(x, y)
    fancy:SetPosition(x, y, 0, 0, 1023, 767) fancy:Render() end},
  {'texture', function(x, y, state)
    local picture = state.load and Texture('halves') or crate
    local u = picture:GetWidth() / picture:GetInternalWidth()
    local v = picture:GetHeight() / picture:GetInternalHeight()
    picture:SetTexture()
    gl.Color(1, 1, 1, 1)
    gl.Begin('QUADS')
    gl.TexCoord(0, 0) gl.Vertex(x, y) gl.TexCoord(u, 0) gl.Vertex(x + 64, y)
    gl.TexCoord(u, v) gl.Vertex(x + 64, y + 32) gl.TexCoord(0, v) gl.Vertex(x, y + 32)
    gl.End()
    SetNoTexture()
  end},
}
frames = 0
function render()
  label:UpdateSize(1024, 768)
  fancy:UpdateSize(300, 768)
  for _, row in ipairs(frames == 0 and order or {}) do
    local state = states[row]
    for column, draw in ipairs(draws) do
      local ok, err = pcall(state[3])
      local drawn, derr = pcall(draw[2], 20 + (column - 1) * 330, 10 + (row - 1) * row_height,
                                state)
      local undone, uerr = pcall(state[4])
      cases = (cases or 0) + 1
      if not (ok and drawn and undone) then
        print('failed', state[1] .. ' / ' .. draw[1], err or derr or uerr)
      end
    end
  end
  -- The bars draw after this, under the state left by this frame.
  local left = states[frames % #states + 1]
  pcall(left[3])
end
function UI_Loop()
  local left = states[frames % #states + 1]
  local undone, err = pcall(left[4])
  if not undone then print('failed', left[1] .. ' / bars', err) end
  frames = frames + 1
  if frames == 1 then shot = ScreenshotTo('shot.png') end
  if frames == #states then print('shot', shot, cases, frames) TriggerExit() end
end
)";

TEST_F(EngineDraw, EngineDrawsAlikeWhateverStateTheScriptLeaves) {
  REQUIRE_DISPLAY();
  game_.File("data/halves.png", picturetest::Png(16, 8, Halves()));
  game_.File("data/wrap.lua",
             std::string(kQuietGame) + "Perfbar_Set(true)\nrow_height = " +
                 std::to_string(kRowHeight) + "\n" + kStates + kDrawsGame);
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    picturetest::DecodedPng shot;
    RunAndDecode(driver, "shot\ttrue\t54\t18\n", &shot);
    if (HasFatalFailure()) return;
    // Rows as in kStates: those that reach the screen match the clean row.
    // The textured quad is the script's own drawing: under unit 2's texture,
    // or bound on unit 1, it is the script's multitexturing, and its program
    // and generated coordinates are the script's to draw it with.
    const struct {
      const char* name;
      bool reaches_screen;
      bool own_quad;
    } kRows[] = {
        {"clean", true, false},
        {"fog coordinate array", true, false},
        {"secondary colour array", true, false},
        {"attribute array 1", true, false},
        {"unit 2 coordinates", true, true},
        {"unit 1 active", true, true},
        {"texture matrix", true, false},
        {"client attribute stack full", true, false},
        {"COMPILE, list called", true, false},
        {"arrays on and a buffer bound, COMPILE, list called", true, false},
        {"COMPILE_AND_EXECUTE", true, false},
        {"compiled Begin open", false, false},
        {"Begin open", false, false},
        {"ALPHA_SCALE 0 while the glyphs first draw", true, false},
        {"RED_SCALE 0", true, false},
        {"colour maps on", true, false},
        {"program in use", true, true},
        {"S and T generated", true, true},
    };
    const char* kColumns[] = {"TextFrame", "FancyTextFrame", "texture"};
    for (int row = 1; row < int(std::size(kRows)); ++row) {
      for (int column = 0; column < 3; ++column) {
        const Cells c = CompareCells(shot, 20 + column * 330, 10, 320, kRowHeight, 0,
                                     row * kRowHeight);
        EXPECT_GT(c.lit, 100) << kColumns[column];
        const bool own_quad = kRows[row].own_quad && column == 2;
        if (kRows[row].reaches_screen && !own_quad) {
          EXPECT_EQ(c.differ, 0) << kRows[row].name << " / " << kColumns[column];
        }
      }
    }
    // The texture cell shows both halves of the picture.
    const picturetest::Rgba left = shot.At(20 + 660 + 10, 10 + 16);
    const picturetest::Rgba right = shot.At(20 + 660 + 54, 10 + 16);
    EXPECT_EQ(left.r * 1000000 + left.g * 1000 + left.b, 255000000);
    EXPECT_EQ(right.r * 1000000 + right.g * 1000 + right.b, 255);
  }
}

// A texture made and first bound inside a compiled list, and the game's first
// text drawn into one, drawn only by calling their lists: the list draws the
// picture and the glyphs, as the same lines drawn directly do.
TEST_F(EngineDraw, TextureAndTextFirstDrawnInsideAListDrawTheirPicturesThroughIt) {
  REQUIRE_DISPLAY();
  game_.File("data/halves.png", picturetest::Png(16, 8, Halves()));
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
local label = TextFrame_Make('Wag!')
Text_SetColor(label, 1, 1, 0.5, 1)
local function quad(x, y, u, v)
  gl.Color(1, 1, 1, 1)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(x, y) gl.TexCoord(u, 0) gl.Vertex(x + 64, y)
  gl.TexCoord(u, v) gl.Vertex(x + 64, y + 32) gl.TexCoord(0, v) gl.Vertex(x, y + 32)
  gl.End()
end
-- A texture (made here unless given), its picture and the text.
local function scene(crate)
  crate = crate or Texture('halves')
  crate:SetTexture()
  quad(100, 100, 0.5, 1)
  SetNoTexture()
  label:SetPosition(300, 100, 0, 0, 1023, 767)
  label:Render()
end
local lists = {}
direct = Texture('halves')
frames = 0
function render()
  if frames == 0 then
    label:UpdateSize(1024, 768)
    for _, mode in ipairs({'COMPILE', 'COMPILE_AND_EXECUTE'}) do
      local l = gl.GenLists(1)
      gl.NewList(l, mode)
      scene()
      gl.EndList()
      lists[#lists + 1] = l
    end
  end
  gl.MatrixMode('MODELVIEW')
  for i, l in ipairs(lists) do
    gl.PushMatrix() gl.Translate(0, i * 100, 0) gl.CallList(l) gl.PopMatrix()
  end
  scene(direct)
end
function UI_Loop()
  frames = frames + 1
  if frames == 2 then print('shot', ScreenshotTo('shot.png')) TriggerExit() end
end
)");
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    picturetest::DecodedPng shot;
    RunAndDecode(driver, "shot\ttrue\n", &shot);
    if (HasFatalFailure()) return;
    for (int list = 1; list <= 2; ++list) {
      SCOPED_TRACE(list == 1 ? "COMPILE" : "COMPILE_AND_EXECUTE");
      const Cells c = CompareCells(shot, 90, 90, 330, 60, 0, list * 100);
      EXPECT_GT(c.lit, 2000);
      EXPECT_EQ(c.differ, 0);
    }
  }
}

// A script's deletes of every name up to those it made itself, the stale
// and guessed ones of its own included: its own objects go, and the engine's
// text and pictures draw as they did before.
TEST_F(EngineDraw, DeletingEveryNameLeavesTheEngineTextAndPictures) {
  REQUIRE_DISPLAY();
  game_.File("data/halves.png", picturetest::Png(16, 8, Halves()));
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
local crate = Texture('halves')
local label = TextFrame_Make('Wag!')
Text_SetColor(label, 1, 1, 0.5, 1)
local own = GlTexture()
local mine = gl.GenTextures(1)[1]
for _, name in ipairs({own:get(), mine}) do gl.BindTexture('TEXTURE_2D', name) end
gl.BindTexture('TEXTURE_2D', 0)
local function delete_everything()
  local names = {}
  for i = 1, math.max(64, own:get(), mine) do names[i] = i end
  gl.DeleteTextures(names)
  print('textures', gl.IsTexture(own:get()), gl.IsTexture(mine), gl.GetError())
  -- Of these kinds the engine keeps no name of its own: nothing to spare.
  gl.DeleteBuffers(names)
  gl.DeleteQueries(names)
  gl.DeleteLists(1, #names)
  for _, name in ipairs(names) do gl.DeleteProgram(name) gl.DeleteShader(name) end
  gl.GetError()  -- INVALID_VALUE: those names are no programs
end
frames = 0
function render()
  label:UpdateSize(1024, 768)
  if frames == 1 then delete_everything() end
  crate:SetTexture()
  gl.Color(1, 1, 1, 1)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(100, 100) gl.TexCoord(1, 0) gl.Vertex(164, 100)
  gl.TexCoord(1, 1) gl.Vertex(164, 132) gl.TexCoord(0, 1) gl.Vertex(100, 132)
  gl.End()
  SetNoTexture()
  label:SetPosition(300, 100, 0, 0, 1023, 767)
  label:Render()
  if frames == 1 then print('drawn', gl.GetError()) end
end
function UI_Loop()
  frames = frames + 1
  if frames == 1 then before = ScreenshotTo('before.png') end
  if frames == 2 then print('shots', before, ScreenshotTo('shot.png')) TriggerExit() end
end
)");
  Outcome run = Start({"--noreport"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_THAT(run.err, HasSubstr("shots\ttrue\ttrue\n"));
  picturetest::DecodedPng before, after;
  ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("before.png")), &before));
  ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), &after));
  EXPECT_THAT(run.err, HasSubstr("textures\tfalse\tfalse\tNO_ERROR\n"));
  EXPECT_THAT(run.err, HasSubstr("drawn\tNO_ERROR\n"));
  // The picture (red and blue halves) and the text, pixel for pixel.
  const struct {
    const char* name;
    int x, y, w, h;
  } kCells[] = {{"picture", 90, 90, 84, 52}, {"text", 290, 90, 200, 80}};
  for (const auto& cell : kCells) {
    SCOPED_TRACE(cell.name);
    int lit = 0, differ = 0;
    for (int y = cell.y; y < cell.y + cell.h; ++y) {
      for (int x = cell.x; x < cell.x + cell.w; ++x) {
        const picturetest::Rgba was = before.At(x, y), is = after.At(x, y);
        lit += was.r + was.g + was.b > 0;
        differ += was.r != is.r || was.g != is.g || was.b != is.b;
      }
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(differ, 0);
  }
  const picturetest::Rgba red = after.At(110, 116), blue = after.At(154, 116);
  EXPECT_EQ(red.r * 1000000 + red.g * 1000 + red.b, 255000000);
  EXPECT_EQ(blue.r * 1000000 + blue.g * 1000 + blue.b, 255);
}

// Texts drawn one after another leave texturing on for each other; the
// script's next gl call finds it off, and a picture the script binds after
// a text stays bound for its own quad.
TEST_F(EngineDraw, WhatFollowsARunOfTextsFindsTexturingAsItShould) {
  REQUIRE_DISPLAY();
  game_.File("data/halves.png", picturetest::Png(16, 8, Halves()));
  game_.File("data/wrap.lua", std::string(kQuietGame) + R"(
local crate = Texture('halves')
local labels = {}
for i = 1, 3 do
  labels[i] = TextFrame_Make('Wag!')
  Text_SetColor(labels[i], 1, 1, 0.5, 1)
end
local function texts(y)
  for i, label in ipairs(labels) do
    label:UpdateSize(1024, 768)
    label:SetPosition(300 + 100 * i, y, 0, 0, 1023, 767)
    label:Render()
  end
end
local function quad(x, y)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(x, y) gl.TexCoord(1, 0) gl.Vertex(x + 64, y)
  gl.TexCoord(1, 1) gl.Vertex(x + 64, y + 32) gl.TexCoord(0, 1) gl.Vertex(x, y + 32)
  gl.End()
end
frames = 0
function render()
  texts(100)
  print('after texts', gl.IsEnabled('TEXTURE_2D'))
  gl.Color(0, 1, 0, 1)
  quad(100, 100)
  texts(200)
  crate:SetTexture()
  gl.Color(1, 1, 1, 1)
  quad(100, 200)
  SetNoTexture()
end
function UI_Loop()
  frames = frames + 1
  if frames == 2 then print('shot', ScreenshotTo('shot.png')) TriggerExit() end
end
)");
  const struct {
    int x, y;
    unsigned rgb;
  } kPixels[] = {{120, 116, 0x00ff00}, {150, 116, 0x00ff00}, {110, 216, 0xff0000},
                 {154, 216, 0x0000ff}};
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    picturetest::DecodedPng shot;
    RunAndDecode(driver, "after texts\tfalse\n", &shot);
    if (HasFatalFailure()) return;
    for (const auto& p : kPixels) {
      const picturetest::Rgba got = shot.At(p.x, p.y);
      EXPECT_EQ(unsigned(got.r) << 16 | unsigned(got.g) << 8 | got.b, p.rgb) << p.x << "," << p.y;
    }
    // The texts themselves, each as lit as the first.
    int lit[3] = {};
    for (int i = 0; i < 3; ++i) {
      for (int y = 90; y < 240; ++y) {
        for (int x = 395 + 100 * i; x < 495 + 100 * i; ++x) {
          const picturetest::Rgba px = shot.At(x, y);
          lit[i] += px.r + px.g + px.b > 0;
        }
      }
    }
    EXPECT_GT(lit[0], 100);
    EXPECT_EQ(lit[1], lit[0]);
    EXPECT_EQ(lit[2], lit[0]);
  }
}

TEST_F(Dovrik, EngineDrawsUnderRandomLegalStateWithoutFault) {
  REQUIRE_DISPLAY();
  const std::string fuzz = SourceFile("tests/engine/engine_draw_fuzz.lua");
  ASSERT_FALSE(fuzz.empty());
  game_.File("data/crate.png", picturetest::Png(16, 16, {40, 160, 220, 255}));
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    game_.File("data/wrap.lua", "ENGINE_DRAW_SEED = " + std::to_string(seed) + "\n" + fuzz);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("engine draw fuzz: 480 draws, 0 unexpected\n")) << run.err;
  }
}

// Text frames made, dropped, resized and drawn at random, while atlas pages
// make way and come back: every call succeeds and the game ends as it
// should. A frame drawing from a freed page is caught in the sanitizer
// build only, where that read is a report and ends the run with its own
// status; in the normal build it passes unseen.
TEST_F(Dovrik, TextFramesUsedAtRandomNeverFault) {
  REQUIRE_DISPLAY();
  const std::string storm = SourceFile("tests/engine/text_storm.lua");
  ASSERT_FALSE(storm.empty());
  game_.File("data/wrap.lua", "TEXT_STORM_SEED = 1\n" + storm);
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("text storm: 8 frames, 0 unexpected\n")) << run.err;
}

}  // namespace
