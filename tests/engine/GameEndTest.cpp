// The way out of a game: what the engine functions answer once the window is
// gone, finalisers that use the engine while the Lua state closes, and an
// error of a finaliser raised where a destructor runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "OwnXServer.h"
#include "PictureFiles.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// The quiet game, and gc(f): a new object that runs f when collected.
const std::string kGcGame = std::string(kQuietGame) +
    "function gc(f) local p = newproxy(true) getmetatable(p).__gc = f return p end\n";

// Lua: close_own_window() asks the game's window to close as the player's
// click on its close button does.
std::string CloseOwnWindow() {
  return std::string(
             "function close_own_window()\n"
             "  local pid = io.open('/proc/self/stat'):read('*n')\n"
             "  os.execute('pid=' .. pid .. [[; ") +
         FindOwnWindow() + "until " + CLOSE_WINDOW_PATH + " $w; do sleep 0.02; done]])\n" +
         "end\n";
}

// Lua: destroy_own_window() destroys the game's window from another
// program, as `xdotool windowclose` does, and returns once it is gone.
std::string DestroyOwnWindow() {
  return std::string(
             "function destroy_own_window()\n"
             "  local pid = io.open('/proc/self/stat'):read('*n')\n"
             "  os.execute('pid=' .. pid .. [[; ") +
         FindOwnWindow() + "until xdotool windowclose $w; do sleep 0.02; done]])\n" + "end\n";
}

// Every function that needs the window, then a line of what they answered.
constexpr char kUseTheWindow[] =
    "function use_window(label)\n"
    "  local old = io.open('kept.png', 'w') old:write('old') old:close()\n"
    "  local shot = ScreenshotTo('kept.png')\n"
    "  local kept = io.open('kept.png'):read('*a') == 'old'\n"
    "  local texture = Texture('pic')\n"
    "  texture:SetTexture()\n"
    "  SetNoTexture()\n"
    "  -- Sized, so that Render has something to draw.\n"
    "  local sized = true\n"
    "  for _, frame in ipairs({TextFrame_Make('gone'), FancyTextFrame_Make('gone')}) do\n"
    "    frame:UpdateSize(300, 100)\n"
    "    sized = sized and frame:GetHeight() > 0\n"
    "    frame:Render()\n"
    "  end\n"
    "  gluPerspective(60, 1, 1, 10)\n"
    "  print(string.format('%s: screenshot %s, kept %s, texture %dx%d, GlTexture %d, sized %s',\n"
    "        label, tostring(shot), tostring(kept), texture:GetWidth(), texture:GetHeight(),\n"
    "        GlTexture():get(), tostring(sized)))\n"
    "end\n";

struct WindowGoneCase {
  const char* road;
  const char* game;
  const char* expected;  // regex on the log
};

const WindowGoneCase kWindowGoneCases[] = {
    {"the player closes the window; UI_Loop of that frame",
     "function UI_Loop()\n"
     "  frames = frames + 1\n"
     "  if frames == 2 then close_own_window() end\n"
     "  if frames >= 3 then use_window('frame ' .. frames) end\n"
     "end\n",
     // The last frame is the one the window went in.
     "frame [0-9]+: screenshot false, kept true, texture 30x20, GlTexture 0, sized true\n"
     "(.|\n)*lua closing\n"},
    {"the player closes the window; a finaliser of the close",
     "last = gc(function() use_window('close') end)\n"
     "function UI_Loop()\n"
     "  frames = frames + 1\n"
     "  if frames == 2 then close_own_window() end\n"
     "end\n",
     "lua closing\n(.|\n)*close: screenshot false, kept true, texture 30x20, GlTexture 0, sized true\n"},
    {"TriggerExit; a finaliser of the close",
     "last = gc(function() use_window('close') end)\n"
     "function UI_Loop()\n"
     "  frames = frames + 1\n"
     "  if frames == 2 then TriggerExit() end\n"
     "end\n",
     "lua closing\n(.|\n)*close: screenshot false, kept true, texture 30x20, GlTexture 0, sized true\n"},
};

TEST_F(Dovrik, GameEndWindowFunctionsAnswerOnceTheWindowIsGone) {
  REQUIRE_DISPLAY();
  for (const WindowGoneCase& c : kWindowGoneCases) {
    SCOPED_TRACE(c.road);
    game_.File("data/pic.png", picturetest::Png(30, 20, {200, 100, 50, 255}));
    game_.File("data/wrap.lua", kGcGame + CloseOwnWindow() + kUseTheWindow +
                                    "frames = 0\n" + c.game);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ContainsRegex(c.expected)) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("lua closed\n(.|\n)*exiting\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("Error at")));
  }
}

// Softpipe faulted as the window's context went when the game had chosen the
// front buffer to draw to or read from, whatever it left open.
TEST_F(Dovrik, GameEndAfterDrawingToTheFrontBuffer) {
  REQUIRE_DISPLAY();
  for (const char* buffers :
       {"gl.DrawBuffer('FRONT')", "gl.DrawBuffer('FRONT_AND_BACK')",
        "fb = GlFramebuffer() gl.ReadBuffer('FRONT') gl.BindFramebuffer('FRAMEBUFFER', fb:get())",
        "gl.DrawBuffer('FRONT') gl.NewList(gl.GenLists(1), 'COMPILE') gl.Begin('LINES')"}) {
    SCOPED_TRACE(buffers);
    game_.File("data/wrap.lua", std::string(kGame) + "function render()\n"
                                "  if frames == 1 then " + buffers + " end\n"
                                "end\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("exiting"));
  }
}

// Lua: a class made after the finalisers that construct it, and a chain of
// finalisers, one per round of the close, each using functions, classes and
// constructors of the engine.
constexpr char kFinaliserChain[] =
    "function engine_answer(round)\n"
    "  -- What the tenth round makes is never finalised: the close destroys it.\n"
    "  local world = b2.World(b2.Vec2(0, -10), true)\n"
    "  local def = b2.BodyDef()\n"
    "  def.position = b2.Vec2(1, 2)\n"
    "  local y = world:CreateBody(def).position.y\n"
    "  return string.format('%d %d %g %d', b2.BodyDef.dynamicBody, Later(5).n, y, GetScreenX())\n"
    "end\n"
    "function chain(round)\n"
    "  return gc(function()\n"
    "    print(label .. ' round ' .. round .. ': ' .. engine_answer(round))\n"
    "    chained = chain(round + 1)\n"
    "  end)\n"
    "end\n"
    "first = chain(1)\n"
    "early = gc(function() print(label .. ' class made later: ' .. Later(7).n) end)\n"
    "class 'Later'\n"
    "function Later:__init(n) self.n = n end\n";

// Lua: the first state is labelled first and, unless that is 'exit', reloads
// with F12; the next is labelled 'exit' and ends at once.
std::string ReloadOnceThenExit(const std::string& first) {
  return "local runs = io.open('runs') and io.open('runs'):read('*n') or 0\n"
         "local file = io.open('runs', 'w') file:write(runs + 1) file:close()\n"
         "label = runs == 0 and '" + first + "' or 'exit'\n"
         "frames = 0\n"
         "function UI_Loop()\n"
         "  frames = frames + 1\n"
         "  if label == 'exit' then TriggerExit()\n"
         "  elseif frames == 2 then\n" +
         TypeOnItsWindow({"F12"}) +
         "  end\n"
         "end\n";
}

TEST_F(Dovrik, GameEndFinalisersUseTheEngineInEveryRoundOfTheClose) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGcGame + kFinaliserChain +
                                  "label = 'exit'\n"
                                  "function UI_Loop() TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("exit class made later: 7\n"));
  for (int round = 1; round <= 10; ++round) {
    EXPECT_THAT(run.err, ContainsRegex("exit round " + std::to_string(round) + ": 2 5 2 1024\n"));
  }
  // What the tenth round makes is never finalised, but destroyed.
  EXPECT_THAT(run.err, Not(HasSubstr("exit round 11")));
  EXPECT_THAT(run.err, ContainsRegex("round 10: [^\n]*\n(.|\n)*finalisers still made objects in "
                                     "round 10; [1-9][0-9]* destroyed unfinalised\n"));
  EXPECT_THAT(run.err, ContainsRegex("round 10: [^\n]*\n(.|\n)*lua closed\n(.|\n)*exiting\n"));
}

TEST_F(Dovrik, GameEndFinalisersUseTheEngineAtAReload) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             kGcGame + kFinaliserChain +
                 ReloadOnceThenExit("reload"));
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* label : {"reload", "exit"}) {
    EXPECT_THAT(run.err, HasSubstr(std::string(label) + " class made later: 7\n"));
    EXPECT_THAT(run.err, HasSubstr(std::string(label) + " round 10: 2 5 2 1024\n"));
  }
}

// Lua: a body's position kept from the game, as the guide's b2 example
// keeps it, and savers that read it at the close, made before the world,
// between the world and the position, and after the position. The close
// finalises the newest first: the first saver runs before the position's
// own finaliser, the second after it and before the world's, the third
// after the world's.
constexpr char kKeptPosition[] =
    "local function saver(name)\n"
    "  return gc(function()\n"
    "    local _, x, y = pcall(function() return position.x, position.y end)\n"
    "    local _, length = pcall(function() return position:Length() end)\n"
    "    print(string.format('%s %s: %s %s / %s', label, name, tostring(x), tostring(y),\n"
    "                        tostring(length)))\n"
    "  end)\n"
    "end\n"
    "early = saver('made before the world')\n"
    "world = b2.World(b2.Vec2(0, -10), true)\n"
    "local def = b2.BodyDef()\n"
    "def.type = b2.BodyDef.dynamicBody\n"
    "def.position = b2.Vec2(3, 4)\n"
    "local crate = world:CreateBody(def)\n"
    "middle = saver('made before the position')\n"
    "position = crate.position\n"
    "late = saver('made after the position')\n";

// Each saver reads the position while the body lives, whether the
// position's own finaliser has run or not (then only x and y), and gets a
// Lua error once the close has taken the world; nothing ends the game, on
// every road that closes the state.
TEST_F(Dovrik, GameEndAPositionKeptFromTheGameReadsAtTheClose) {
  REQUIRE_DISPLAY();
  struct Road {
    const char* name;
    std::string game;
    int status;
    std::vector<const char*> labels;
  };
  const Road roads[] = {
      {"TriggerExit", "label = 'exit'\nfunction UI_Loop() TriggerExit() end\n", 0, {"exit"}},
      {"F12", ReloadOnceThenExit("reload"), 0, {"reload", "exit"}},
      {"os.exit(7, true)", "label = 'exit'\nfunction UI_Loop() os.exit(7, true) end\n", 7, {"exit"}},
  };
  const std::string gone = "[^\n]*: b2: the body of this position is gone";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove(game_.path() + "/runs");
    game_.File("data/wrap.lua", kGcGame + road.game + kKeptPosition);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, road.status) << run.err;
    for (const std::string label : road.labels) {
      EXPECT_THAT(run.err, ContainsRegex(
                               "lua closing\n(.|\n)*" + label + " made after the position: 3 4 / 5\n"
                               "(.|\n)*" + label + " made before the position: 3 4 / [^\n]*: b2: "
                               "this position's finaliser has run: only its x and y can be read\n"
                               "(.|\n)*" + label + " made before the world: " + gone + " nil / " +
                               gone + "\n"))
          << run.err;
    }
    for (const char* never : {"Error at", "AddressSanitizer", "runtime error:"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
    }
  }
}

// Lua: an FFI finaliser, which the close runs before the first round's
// userdata, starts a chain of userdata finalisers. What it makes runs after
// the mark of each later round, so the chain's finaliser of the tenth round
// runs after the close destroyed the engine's functions and classes: its
// engine calls are refused, every one of them. There it also uses what the
// game and the tenth round's own chain made before that mark, one way into
// the destroyed engine each.
constexpr char kFfiFinaliserChain[] =
    "local ffi = require('ffi')\n"
    "pending_class = class 'Pending'\n"
    "local answer = engine_answer\n"
    "function engine_answer(round)\n"
    "  if round == 10 and not left_world then\n"
    "    left_world = b2.World(b2.Vec2(0, -10), true)\n"
    "    left_body = left_world:CreateBody(b2.BodyDef())\n"
    "    local _ = left_body.position.x\n"
    "    left_texture = GlTexture()\n"
    "  end\n"
    "  return answer(round)\n"
    "end\n"
    "local leftovers = {\n"
    "  function() return left_body.position.x end,  -- the engine's own property\n"
    "  function() return left_texture:get() end,  -- a method\n"
    "  function() return tostring(left_texture) end,  -- an operator the class lacks\n"
    "  function() left_texture.__init(left_texture) end,  -- a constructor, through an object\n"
    "  function() return b2.BodyDef.dynamicBody end,  -- a class's constant\n"
    "  function() Later.extra = 1 end,  -- a class's new member\n"
    "  function() return tostring(Later) end,  -- a class's text\n"
    "  function() class 'Latest' end,  -- a new class\n"
    "  function() pending_class(Later) end,  -- a class's base\n"
    "}\n"
    "function ffi_chain(round)\n"
    "  return gc(function()\n"
    "    local calls = {function() return engine_answer(round) end, GetScreenX,\n"
    "                   function() return b2.Vec2(1, 2).x end,\n"
    "                   function() return TextFrame_Make('late'):GetText() end,\n"
    "                   function() return Later(3).n end}\n"
    "    if round == 10 then\n"
    "      for _, call in ipairs(leftovers) do calls[#calls + 1] = call end\n"
    "    end\n"
    "    local answers = {}\n"
    "    for i, call in ipairs(calls) do\n"
    "      local ok, answer = pcall(call)\n"
    "      answers[i] = tostring(answer):gsub('^.*: ', '')\n"
    "    end\n"
    "    print('ffi round ' .. round .. ': ' .. table.concat(answers, ' / '))\n"
    "    -- What the engine gives without its binding library answers on.\n"
    "    gl.Enable('FOG')\n"
    "    math.randomseed(7)\n"
    "    print(string.format('ffi round %d without the binding: %s %s %d', round,\n"
    "                        gl.GetError(), type(toaddress({})), math.random(1)))\n"
    "    ffi_chained = ffi_chain(round + 1)\n"
    "  end)\n"
    "end\n"
    "cdata = ffi.gc(ffi.new('char[1]'), function() ffi_chained = ffi_chain(2) end)\n";

TEST_F(Dovrik, GameEndUserdataMadeByAnFfiFinaliserUseTheEngine) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGcGame + kFinaliserChain + kFfiFinaliserChain +
                                  "label = 'exit'\n"
                                  "function UI_Loop() TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (int round = 2; round <= 9; ++round) {
    EXPECT_THAT(run.err, HasSubstr("ffi round " + std::to_string(round) +
                                   ": 2 5 2 1024 / 1024 / 1 / late / 3\n"));
  }
  EXPECT_THAT(run.err, HasSubstr("exit round 10: 2 5 2 1024\n"));
  std::string refusals = "the game is closing";
  for (int call = 2; call <= 5 + 9; ++call) refusals += " / the game is closing";
  EXPECT_THAT(run.err, ContainsRegex("destroyed unfinalised\n(.|\n)*ffi round 10: " + refusals +
                                     "\n(.|\n)*lua closed\n(.|\n)*exiting\n"))
      << run.err;
  EXPECT_THAT(run.err, HasSubstr("ffi round 10 without the binding: NO_ERROR string 1\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("ffi round 11")));
}

TEST_F(Dovrik, GameEndExitFromAFinaliserOfTheCloseSkipsTheRest) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGcGame + kFinaliserChain +
                                  "label = 'exit'\n"
                                  "function UI_Loop()\n"
                                  "  last = gc(function() print('leaving') os.exit(6, true) end)\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("lua closing\n(.|\n)*leaving\n(.|\n)*exiting with status 6"));
  EXPECT_THAT(run.err, Not(HasSubstr("exit round")));
  EXPECT_THAT(run.err, Not(HasSubstr("lua closed")));
}

// Each finaliser that fails at the close is logged with its error (its file
// and line where the message has them; else where the finaliser was
// defined) and ends alone: the close goes on with the next one. FFI
// finalisers run first, then the newest userdata.
TEST_F(Dovrik, GameEndFinaliserErrorsAtTheCloseAreLogged) {
  REQUIRE_DISPLAY();
  const int first = LinesOf(kGcGame.c_str()) + 1;
  game_.File("data/wrap.lua", kGcGame +
                                  "progress = {level = 3}\n"
                                  "older = gc(function() print('the close went on') end)\n"
                                  "saver = gc(function()\n"
                                  "  local file = io.open('save.txt', 'w')\n"
                                  "  file:write(progress.levle, '\\n')\n"
                                  "  file:close()\n"
                                  "end)\n"
                                  "valued = gc(function() error({}) end)\n"
                                  "numbered = gc(function() error(42, 0) end)\n"
                                  "local ffi = require('ffi')\n"
                                  "cdata = ffi.gc(ffi.new('int[1]'), function() error('ffi') end)\n"
                                  "chunk = gc(loadstring('error(nil)', '=unloaded'))\n"
                                  "callable = gc(setmetatable({}, {__call = function() "
                                  "error(true) end}))\n"
                                  "function UI_Loop() TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string failed = "\\] lua close: a finaliser failed: ";
  EXPECT_THAT(run.err, ContainsRegex("lua closing\n(.|\n)*" + failed + "data/wrap.lua:" +
                                     std::to_string(first + 10) + ": ffi\n(.|\n)*" + failed +
                                     "\\(error object is a boolean value\\); the finaliser is a "
                                     "table value\n(.|\n)*" + failed +
                                     "\\(error object is a nil value\\); the finaliser is the "
                                     "main chunk of unloaded\n(.|\n)*" + failed +
                                     "42; the finaliser was defined at data/wrap.lua:" +
                                     std::to_string(first + 8) + "\n(.|\n)*" + failed +
                                     "\\(error object is a table value\\); the finaliser was "
                                     "defined at data/wrap.lua:" + std::to_string(first + 7) +
                                     "\n(.|\n)*" + failed +
                                     "data/wrap.lua:" + std::to_string(first + 4) +
                                     ": bad argument #1 to 'write' \\(string expected, got nil\\)\n"
                                     "(.|\n)*the close went on\n(.|\n)*lua closed\n(.|\n)*exiting\n"))
      << run.err;
  EXPECT_EQ(ReadFile(game_.Path("save.txt")), "");
}

// An error of a finaliser that a collector step inside a destructor would
// raise: the step must not happen there.
TEST_F(Dovrik, GameEndFinaliserErrorsNeverLeaveThroughADestructor) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             kGcGame +
                 "function UI_Loop() TriggerExit() end\n"
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local def, done, errors = b2.BodyDef(), 0, 0\n"
                 "  -- Any allocation may run a step, and the step a failing finaliser:\n"
                 "  -- nothing allocates outside the protected call.\n"
                 "  local function play()\n"
                 "    while done < 3000 do\n"
                 "      done = done + 1\n"
                 "      gc(function() error('finaliser') end)\n"
                 "      local body = world:CreateBody(def)\n"
                 "      local y = body.position.y\n"
                 "      world:DestroyBody(body)\n"
                 "    end\n"
                 "  end\n"
                 "  collectgarbage('setpause', 1)\n"
                 "  while done < 3000 do\n"
                 "    if not pcall(play) then errors = errors + 1 end\n"
                 "  end\n"
                 "  while not pcall(collectgarbage) do errors = errors + 1 end\n"
                 "  collectgarbage('setpause', 200)\n"
                 "  print('destroyed 3000 bodies; errors ' .. tostring(errors > 0))\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("destroyed 3000 bodies; errors true\n"));
}

TEST_F(Dovrik, GameEndFinaliserErrorsDuringTheFailureLeaveByTheFailureRoad) {
  REQUIRE_DISPLAY();
  // Every allocation may now run a failing finaliser, those of the
  // failure road itself included.
  game_.File("data/wrap.lua",
             kGcGame +
                 "function fuckshit() print('snapshot asked') return '' end\n"
                 "function UI_Loop()\n"
                 "  collectgarbage('setpause', 1)\n"
                 "  for i = 1, 200 do gc(function() error('finaliser ' .. i) end) end\n"
                 "  for i = 1, 2000 do local t = {i} end\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Crash\n"));
  EXPECT_THAT(run.err, HasSubstr("snapshot asked"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("PANIC")));
}

// Lua: arm() leaves a failing finaliser pending and makes every allocation
// run a whole collection, so that the next allocation, the engine's own
// included, raises the finaliser's error.
constexpr char kArm[] =
    "function arm()\n"
    "  collectgarbage('setpause', 0)\n"
    "  collectgarbage('setstepmul', 1000000)\n"
    "  collectgarbage()\n"
    "  gc(function() error('finaliser fails', 0) end)\n"
    "end\n";

// Each place where the engine allocates in the state between script calls:
// the error ends the game by the failure road, never in a Lua panic.
TEST_F(Dovrik, GameEndAFinaliserFailingWhereTheEngineAllocatesTakesTheFailureRoad) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* place;
    std::string game;
    const char* expected;  // regex on the log
  };
  const Case cases[] = {
      {"the call's error handler", "function UI_Loop() arm() end\n",
       "Crash\n(.|\n)*finaliser fails\n(.|\n)*Error at Orvane/core:[0-9]+ - 0\n"},
      {"the arguments at the start", "arm()\n",
       "Error at Orvane/core:[0-9]+ - 0\n(.|\n)*finaliser fails\n"},
      {"a snapshot that is a number", "function fuckshit() arm() return 12 end\n"
                                      "function UI_Loop() TriggerExit() end\n",
       "Error at Orvane/core:[0-9]+ - 0\n(.|\n)*finaliser fails\n"},
      // The script's error is the one reported, not the finaliser's.
      {"the failure road's message", "function UI_Loop() arm() error(42, 0) end\n",
       "Crash\n(.|\n)*\\] 42\n(.|\n)*Error at Orvane/core:[0-9]+ - 0\n"},
      // The events of keys typed at once reach the script in one frame: the
      // first arms, the next one's names are the next allocation.
      {"a key's name",
       "frames = 0\n"
       "function UI_Key() arm() end\n"
       "function UI_Loop()\n"
       "  frames = frames + 1\n"
       "  if frames == 2 then\n"
       "    local pid = io.open('/proc/self/stat'):read('*n')\n"
       "    os.execute('pid=' .. pid .. [[; " +
           FindOwnWindow() +
           "until xdotool windowfocus --sync $w; do sleep 0.02; done; "
           "until xdotool key --delay 0 a b c d e f; do sleep 0.02; done]])\n"
       "  end\n"
       "end\n",
       "finaliser fails\n(.|\n)*Error at Orvane/core:[0-9]+ - 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    game_.File("data/wrap.lua", kGcGame + kArm + c.game);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, ContainsRegex(c.expected)) << run.err;
    for (const char* fault : {"PANIC", "malloc", "AddressSanitizer", "runtime error:"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(fault))) << run.err;
    }
  }
}

// The making of a text frame runs no collector step inside the constructor:
// a failing finaliser left for the collector (stopped here, so that only an
// explicit step could run it) neither reaches the constructor nor loses its
// message; collected afterwards, its error reaches the script whole.
TEST_F(Dovrik, GameEndNoFinaliserRunsInsideATextFramesConstructor) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGcGame +
                                  "function UI_Loop()\n"
                                  "  collectgarbage('setstepmul', 1000000)\n"
                                  "  for _, make in ipairs({TextFrame_Make, FancyTextFrame_Make}) do\n"
                                  "    collectgarbage('stop')\n"
                                  "    gc(function() error('finaliser fails', 0) end)\n"
                                  "    print('made', pcall(make, 'a frame'))\n"
                                  "    collectgarbage('restart')\n"
                                  "    print('collected', pcall(collectgarbage))\n"
                                  "  end\n"
                                  "  collectgarbage('setstepmul', 200)\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("made\ttrue\t[^\n]*\n(.|\n)*collected\tfalse\tfinaliser fails\n"
                                     "(.|\n)*made\ttrue\t[^\n]*\n(.|\n)*"
                                     "collected\tfalse\tfinaliser fails\n"))
      << run.err;
  for (const char* fault : {"Unknown C++ exception", "PANIC", "AddressSanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(fault)));
  }
}

// A failing finaliser run by the collector step at the exit of a loop LuaJIT
// has compiled: its error reaches the script's protection around the loop,
// however it is protected, and the game goes on; unprotected, it ends the
// game as an error of UI_Loop. Each frame arms a new finaliser first. This is
// what tools/luajit-trace-exit-gc.patch makes true. Later LuaJIT raises no
// finaliser's error where the collector step ran: it prints the error and
// goes on. On such a LuaJIT this test fails, and what the guide says of an
// error in a __gc outside the close no longer holds.
TEST_F(Dovrik, GameEndAFinaliserFailingInsideACompiledLoopReachesTheProtectionAroundIt) {
  REQUIRE_DISPLAY();
  const std::string fill =
      "local t = {}\n"
      "function fill() for i = 1, 3e5 do t[i % 100] = {i} end end\n"
      "local ffi = require('ffi')\n"
      "function cdata_gc(f) return ffi.gc(ffi.new('int[4]'), f) end\n";
  struct Case {
    const char* protection;
    const char* frame;  // Lua: one frame's run of fill
    int status;
    const char* expected;  // once in each of the five frames when the game goes on
  };
  const Case cases[] = {
      {"pcall", "gc(fails) print('caught', pcall(fill))", 0, "caught\tfalse\tfinaliser fails\n"},
      {"xpcall with a traceback", "gc(fails) print('caught', xpcall(fill, debug.traceback))", 0,
       "caught\tfalse\tfinaliser fails\nstack traceback:\n"},
      {"a coroutine", "gc(fails) print('caught', coroutine.resume(coroutine.create(fill)))", 0,
       "caught\tfalse\tfinaliser fails\n"},
      {"pcall, an FFI finaliser", "cdata_gc(fails) print('caught', pcall(fill))", 0,
       "caught\tfalse\tfinaliser fails\n"},
      {"nothing", "gc(fails) fill()", 1,
       "Crash\n(.|\n)*\\] finaliser fails\n(.|\n)*Error at Orvane/core:[0-9]+ - 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protection);
    game_.File("data/wrap.lua", kGcGame + fill +
                                    "function fails() error('finaliser fails', 0) end\n"
                                    "frames = 0\n"
                                    "function UI_Loop()\n"
                                    "  frames = frames + 1\n"
                                    "  if frames < 3 then return end\n"
                                    "  " + c.frame + "\n"
                                    "  if frames == 7 then TriggerExit() end\n"
                                    "end\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      int caught = 0;
      for (size_t at = run.err.find(c.expected); at != std::string::npos;
           at = run.err.find(c.expected, at + 1)) {
        ++caught;
      }
      EXPECT_EQ(caught, 5) << run.err;
      EXPECT_THAT(run.err, HasSubstr("lua closed\n"));
    } else {
      EXPECT_THAT(run.err, ContainsRegex(c.expected)) << run.err;
    }
    for (const char* fault : {"Error at Orvane/os", "PANIC", "AddressSanitizer", "runtime error:"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(fault))) << run.err;
    }
  }
}

// Collections, steps and text frames in every round of the close: the rounds
// keep their order, and the engine answers in each.
TEST_F(Dovrik, GameEndCollectionsInsideFinalisersOfTheCloseKeepEveryRound) {
  REQUIRE_DISPLAY();
  for (const char* label : {"exit", "reload"}) {
    SCOPED_TRACE(label);
    game_.File("data/wrap.lua",
               kGcGame + kFinaliserChain +
                   "local answer = engine_answer\n"
                   "function engine_answer(round)\n"
                   "  collectgarbage()\n"
                   "  collectgarbage('step')\n"
                   "  TextFrame_Make(string.rep('x', 2000))\n"
                   "  FancyTextFrame_Make(string.rep('y', 2000))\n"
                   "  collectgarbage('restart')\n"
                   "  for i = 1, 1000 do local t = {i} end\n"
                   "  return answer(round)\n"
                   "end\n" +
                   ReloadOnceThenExit(label));
    std::filesystem::remove(game_.path() + "/runs");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int round = 1; round <= 10; ++round) {
      EXPECT_THAT(run.err, ContainsRegex(std::string(label) + " round " + std::to_string(round) +
                                         ": 2 5 2 1024\n"));
    }
    EXPECT_THAT(run.err, Not(HasSubstr(std::string(label) + " round 11")));
    EXPECT_THAT(run.err, Not(HasSubstr("AddressSanitizer")));
  }
}

// Lua: a snapshot that saves, then fails when the game says so.
constexpr char kSavingSnapshot[] =
    "function fuckshit()\n"
    "  local file = io.open('saved.txt', 'w') file:write('saved') file:close()\n"
    "  print('snapshot asked')\n"
    "  if snapshot_fails then error('the snapshot fails') end\n"
    "  return 'state'\n"
    "end\n";

// The X server goes away under a running game: Xlib's own answer would be
// exit() with the window, GL and sound in use. The script saves as before a
// failure, and the game ends with the status of its own, nothing torn down;
// also when the snapshot fails after saving.
TEST_F(Dovrik, GameEndTheDisplayLostMidGame) {
  for (const char* fails : {"false", "true"}) {
    SCOPED_TRACE(std::string("snapshot fails: ") + fails);
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "no Xvfb";
    game_.File("data/wrap.lua",
               kGcGame + kSavingSnapshot + "snapshot_fails = " + fails + "\n" +
                   "frames = 0\n"
                   "function UI_Loop()\n"
                   "  frames = frames + 1\n"
                   "  PlaySound_Core('blip', 1)\n"
                   "  if frames == 5 then\n"
                   "    os.execute('kill -9 ' .. os.getenv('GAME_X_SERVER'))\n"
                   "    print('server gone')\n"
                   "  end\n"
                   "end\n");
    game_.File("data/blip.wav", SilentWav());
    unlink(game_.Path("saved.txt").c_str());
    Outcome run;
    {
      OnOwnDisplay display(server);
      run = Start({"--noreport"});
    }
    EXPECT_EQ(run.status, StatusesOfTheGuide().display_lost) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("server gone\n(.|\n)*Lost the connection to the display\n"
                                       "(.|\n)*snapshot asked\n"));
    EXPECT_EQ(ReadFile(game_.Path("saved.txt")), "saved");
    for (const char* never : {"XIO", "lua closing", "exiting", "Error at", "Sanitizer"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(never)));
    }
  }
}

// Another program destroys the game's window, as `xdotool windowclose`
// does: the server then refuses the game's next requests on it. Xlib's own
// answer was exit() from inside the frame, whose exit hooks tore the frame
// tree down under it. The game ends as when the display is lost: the script
// saves, status 3, nothing torn down; on each driver, whose requests differ.
// A game that went on would end at frame 60; one stuck in a teardown fails
// the case at once, not by the test's timeout.
TEST_F(Dovrik, GameEndTheWindowDestroyedByAnotherProgram) {
  REQUIRE_DISPLAY();
  cues_ = {{"window destroyed", [](pid_t) {}, "Lost the connection to the display"}};
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    gl_driver_ = driver;
    game_.File("data/wrap.lua", kGcGame + kSavingSnapshot + DestroyOwnWindow() +
                                    "frames = 0\n"
                                    "function UI_Loop()\n"
                                    "  frames = frames + 1\n"
                                    "  if frames == 3 then\n"
                                    "    destroy_own_window()\n"
                                    "    print('window destroyed')\n"
                                    "  elseif frames == 60 then\n"
                                    "    print('the game went on')\n"
                                    "    TriggerExit()\n"
                                    "  end\n"
                                    "end\n");
    unlink(game_.Path("saved.txt").c_str());
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, StatusesOfTheGuide().display_lost) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("window destroyed\n(.|\n)*"
                                       "The window is gone, destroyed by another program: X error "
                                       "of request [^\n]*: Bad(Window|Drawable) [^\n]*\n(.|\n)*"
                                       "Lost the connection to the display\n(.|\n)*snapshot asked\n"))
        << run.err;
    EXPECT_EQ(ReadFile(game_.Path("saved.txt")), "saved");
    for (const char* never : {"X Error of failed request", "the game went on", "malloc",
                              "lua closing", "exiting", "Error at", "Sanitizer", "runtime error:"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
    }
  }
}

// Lua: provoke(request) runs request, which sends a request that the X
// server refuses on the game's own connection to it (SDL's, which draws the
// window: display), then waits for the answer; window is the game's X
// window.
constexpr char kProvokeXErrors[] =
    "local ffi = require('ffi')\n"
    "ffi.cdef[[\n"
    "typedef struct {\n"
    "  uint8_t major, minor, patch;\n"
    "  int subsystem;\n"
    "  union { struct { void *display; unsigned long window; } x11; uint8_t dummy[64]; } info;\n"
    "} WmInfo;\n"
    "void *SDL_GL_GetCurrentWindow(void);\n"
    "int SDL_GetWindowWMInfo(void *window, WmInfo *info);\n"
    "int XChangeProperty(void *display, unsigned long window, unsigned long property,\n"
    "                    unsigned long type, int format, int mode, const char *data, int count);\n"
    "int XMapWindow(void *display, unsigned long window);\n"
    "int XSync(void *display, int discard);\n"
    "]]\n"
    "local x = ffi.C\n"
    "function provoke(request)\n"
    "  local info = ffi.new('WmInfo', {major = 2})\n"
    "  assert(x.SDL_GetWindowWMInfo(x.SDL_GL_GetCurrentWindow(), info) == 1)\n"
    "  display, window = info.info.x11.display, tonumber(info.info.x11.window)\n"
    "  request()\n"
    "  x.XSync(display, 0)\n"
    "end\n";

// Other errors on that connection are no reason to end the game: each kind
// is logged once, with its request and code, and the game goes on.
TEST_F(Dovrik, GameEndOtherXErrorsOfTheWindowsConnectionAreLoggedOnce) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* request;  // Lua, inside provoke
    const char* logged;   // regex, once in the log
  };
  const Case cases[] = {
      // A property of the game's own window in a format that does not exist.
      {"x.XChangeProperty(display, window, 39, 31, 7, 0, 'x', 1)",
       "X error of request X_ChangeProperty \\(18\\.0\\): BadValue \\([^\n]*\\), code 2, value 0x7; "
       "ignored\n"},
      // An XID of the game's own range that nothing uses: BadWindow, but not
      // about the game's window.
      {"x.XMapWindow(display, window - window % 0x200000 + 0x1ffff0)",
       "X error of request X_MapWindow \\(8\\.0\\): BadWindow \\([^\n]*\\), code 3, resource "
       "0x[0-9a-f]+; ignored\n"},
  };
  std::string each_frame;
  for (const Case& c : cases) {
    each_frame += std::string("    provoke(function() ") + c.request + " end)\n";
  }
  game_.File("data/wrap.lua", kGcGame + kProvokeXErrors +
                                  "frames = 0\n"
                                  "function UI_Loop()\n"
                                  "  frames = frames + 1\n"
                                  "  if frames == 3 or frames == 4 then\n"
                                  "    print('provoking')\n" +
                                  each_frame +
                                  "  elseif frames == 8 then\n"
                                  "    print('the game went on')\n"
                                  "    TriggerExit()\n"
                                  "  end\n"
                                  "end\n");
  // A game stuck in a teardown fails the case at once, not by the test's
  // timeout.
  cues_ = {{"provoking", [](pid_t) {}, "the game went on"}};
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::regex logged(c.logged);
    EXPECT_EQ(std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), logged),
                            std::sregex_iterator()),
              1)
        << run.err;
  }
  EXPECT_THAT(run.err, ContainsRegex("the game went on\n(.|\n)*lua closed\n(.|\n)*exiting\n"));
  for (const char* never : {"X Error of failed request", "Lost the connection", "malloc", "Error at",
                            "Sanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// An environment variable set, or unset, for the games started meanwhile.
class WithEnvironment {
 public:
  WithEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* outer = getenv(name)) outer_ = outer;
    setenv(name, value.c_str(), 1);
  }
  explicit WithEnvironment(const char* name) : name_(name) {
    if (const char* outer = getenv(name)) outer_ = outer;
    unsetenv(name);
  }
  ~WithEnvironment() {
    if (outer_) {
      setenv(name_, outer_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  WithEnvironment(const WithEnvironment&) = delete;
  WithEnvironment& operator=(const WithEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> outer_;
};

// The X server dies the moment SDL has opened its connection, before SDL's
// first request on it (a preloaded XOpenDisplay kills it): the loss ends
// the start as it ends a game. Xlib's own I/O handler would end the process
// with "XIO: fatal IO error" and status 1 there, so the engine's must be in
// place before SDL connects.
TEST_F(Dovrik, GameEndTheDisplayLostAsSdlConnects) {
  game_.File("data/wrap.lua", kGcGame + kSavingSnapshot);
  OwnXServer server;
  ASSERT_FALSE(server.display().empty()) << "no Xvfb";
  Outcome run;
  {
    WithEnvironment preload("LD_PRELOAD", LOSE_DISPLAY_ON_CONNECT_PATH);
    // A preloaded library comes before the sanitizers' run time.
    const char* options = getenv("ASAN_OPTIONS");
    WithEnvironment sanitizer("ASAN_OPTIONS", std::string(options ? options : "") +
                                                  ":verify_asan_link_order=0");
    OnOwnDisplay display(server);
    run = Start({"--noreport"});
  }
  EXPECT_EQ(run.status, StatusesOfTheGuide().display_lost) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("the display's server killed as SDL connected\n(.|\n)*"
                                     "Lost the connection to the display\n"));
  for (const char* never : {"XIO", "Error at", "snapshot asked", "Sanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// A game started where no session bus is known (no address, no socket in a
// runtime folder), as on a bare X server: SDL's video start asks for one all
// the same, and the game ends as any, keeping nothing of that try that the
// sanitizer build would report. What the try keeps shows only there, as a
// leak: the plain build passes with or without the bus address that makes
// the try fail at once.
TEST_F(Dovrik, GameEndWithoutASessionBus) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGcGame + "function UI_Loop() TriggerExit() end\n");
  Outcome run;
  {
    WithEnvironment no_address("DBUS_SESSION_BUS_ADDRESS");
    WithEnvironment no_runtime_folder("XDG_RUNTIME_DIR");
    run = Start({"--noreport"});
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("exiting\n"));
  for (const char* never : {"Error at", "Sanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
  }
}

// The X server goes away at some moment of the start: before dovrik
// connects, the game starts as one without a display; from then on, while
// the window and its GL context are made or in the first frames, the loss
// ends it as in the game, never by Xlib's exit(), a fault or SIGPIPE. The
// moments are a spread, not aimed: each outcome is checked as right for the
// moment it met, so a slow machine only moves the moments.
TEST_F(Dovrik, GameEndTheDisplayLostWhileTheGameStarts) {
  game_.File("data/wrap.lua", kGcGame + kSavingSnapshot + "snapshot_fails = true\n");
  int lost = 0;
  for (int delay_ms : {0, 80, 250, 600, 1200}) {
    SCOPED_TRACE("killed after " + std::to_string(delay_ms) + " ms");
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "no Xvfb";
    const pid_t killer = fork();
    if (killer == 0) {
      usleep(static_cast<useconds_t>(delay_ms) * 1000);
      kill(server.pid(), SIGKILL);
      _exit(0);
    }
    ASSERT_GT(killer, 0);
    Outcome run;
    {
      OnOwnDisplay display(server);
      run = Start({"--noreport"});
    }
    waitpid(killer, nullptr, 0);
    if (run.status == StatusesOfTheGuide().display_lost) {
      ++lost;
      // A library may fault on what the dead server no longer sends: the
      // line then says so.
      EXPECT_THAT(run.err, ContainsRegex("Lost the connection to the display(\n|, then a fault: )"));
      EXPECT_THAT(run.err, Not(HasSubstr("Error at")));
    } else {
      // No connection made: the start of a game without a display.
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_THAT(run.err, ContainsRegex("Video unavailable(.|\n)*Error at Orvane/core:[0-9]+ - "
                                         "window\\(\\)->Create"))
          << run.err;
    }
    for (const char* never : {"XIO", "lua closing", "exiting", "Sanitizer", "runtime error:"}) {
      EXPECT_THAT(run.err, Not(HasSubstr(never))) << run.err;
    }
  }
  RecordProperty("display losses", lost);
}

// The random game of tests/engine/exit_roads.lua: each of its eight roads
// once, four of them after a reload (the seed picks both; more seeds by
// hand with EXIT_SEED).
class GameEndRoads : public Dovrik, public testing::WithParamInterface<int> {};

TEST_P(GameEndRoads, EndsAsItsRoadSays) {
  REQUIRE_DISPLAY();
  const std::string game = SourceFile("tests/engine/exit_roads.lua");
  ASSERT_FALSE(game.empty());
  game_.File("data/pic.png", picturetest::Png(30, 20, {200, 100, 50, 255}));
  game_.File("data/wrap.lua", "SEED = " + std::to_string(GetParam()) + "\n" + CloseOwnWindow() +
                                  DestroyOwnWindow() + PressF12Function() + game);
  Outcome run = Start({"--noreport"});
  std::smatch road;
  const std::regex kRoad("exit roads: seed [0-9]+ state [0-9]+ road ([a-z-]+) status ([0-9]+)\n");
  std::string last_road;
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), kRoad);
       it != std::sregex_iterator(); ++it) {
    last_road = (*it)[0];
    road = *it;
  }
  ASSERT_FALSE(last_road.empty()) << run.err;
  SCOPED_TRACE(last_road);
  EXPECT_EQ(run.status, std::stoi(road[2])) << run.err;
  if (run.status == 0) {
    EXPECT_THAT(run.err, ContainsRegex("lua closed\n(.|\n)*exiting\n")) << run.err;
  }
  if (run.status == 1) {
    // The errors' road: the error, then the failure report.
    EXPECT_THAT(run.err, ContainsRegex("fails(.|\n)*Error at Orvane/core:[0-9]+ - 0\n")) << run.err;
  } else {
    EXPECT_THAT(run.err, Not(HasSubstr("Error at"))) << run.err;
  }
  if (road[1] == "window-destroyed") {
    EXPECT_THAT(run.err, ContainsRegex("The window is gone[^\n]*\n(.|\n)*"
                                       "Lost the connection to the display\n"))
        << run.err;
  }
  for (const char* fault : {"mismatch", "no reload", "did not fail", "terminate called",
                            "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(fault))) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GameEndRoads, testing::Range(1, 9));

// The random game of tests/engine/finaliser_storm.lua: finalisers that
// collect, step, make text frames and fail, in the game and in every round
// of the closes, and engine objects collected deep in recursion through C
// functions (the seed picks the road; more seeds by hand with STORM_SEED).
class GameEndStorm : public Dovrik, public testing::WithParamInterface<int> {};

TEST_P(GameEndStorm, EndsAsItsRoadSays) {
  REQUIRE_DISPLAY();
  const std::string game = SourceFile("tests/engine/finaliser_storm.lua");
  ASSERT_FALSE(game.empty());
  game_.File("data/wrap.lua", "SEED = " + std::to_string(GetParam()) + "\n" + PressF12Function() + game);
  game_.File("data/storm.png", picturetest::Png(4, 4, {200, 40, 40, 255}));
  Outcome run = Start({"--noreport"});
  std::smatch road;
  const std::regex kRoad("storm: seed [0-9]+ state [0-9]+ road ([a-z-]+) status ([0-9]+)\n");
  ASSERT_TRUE(std::regex_search(run.err, road, kRoad)) << run.err;
  EXPECT_EQ(run.status, std::stoi(road[2])) << run.err;
  if (run.status == 0) {
    EXPECT_THAT(run.err, ContainsRegex("lua closed\n(.|\n)*exiting\n")) << run.err;
    if (road[1] == "reload-exit") {
      EXPECT_THAT(run.err, HasSubstr("state 2")) << run.err;
    }
  } else {
    // The one left for the engine, or one that garbage of the game's last
    // collection left over.
    EXPECT_THAT(run.err, ContainsRegex("Crash\n(.|\n)*(left for the engine|fails|value\\))\n(.|\n)*"
                                       "Error at Orvane/core:[0-9]+ - 0\n"))
        << run.err;
  }
  for (const char* fault : {"mismatch", "no reload", "PANIC", "terminate called", "malloc",
                            "Error in crash handling", "AddressSanitizer", "LeakSanitizer",
                            "runtime error:"}) {
    EXPECT_THAT(run.err, Not(HasSubstr(fault))) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GameEndStorm, testing::Range(1, 7));

}  // namespace
