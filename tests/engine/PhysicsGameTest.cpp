// Games that use the physics module b2, run by dovrik: a scene that settles,
// random bad input that Box2D never sees, random legal lifetimes of its
// objects across the closes of the state, and a destroyed body that ends the
// game through its check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Ends after the first frame; the physics runs in wrap_init.
const std::string kPhysicsGame = std::string(kQuietGame) + "function UI_Loop() TriggerExit() end\n";

TEST_F(Dovrik, PhysicsGameSettlesItsBoxesAndDropsAWorld) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kPhysicsGame) +
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local ground = world:CreateBody(b2.BodyDef())\n"
                 "  local floor = b2.PolygonShape()\n"
                 "  floor:SetAsBox(10, 0.5, b2.Vec2(0, -0.5), 0)\n"
                 "  ground:CreateFixture(floor, 0)\n"
                 "  local def, box = b2.BodyDef(), b2.PolygonShape()\n"
                 "  def.type = b2.BodyDef.dynamicBody\n"
                 "  box:SetAsBox(0.5, 0.5)\n"
                 "  local boxes = {}\n"
                 "  for i = 1, 3 do\n"
                 "    def.position = b2.Vec2(0, 2 * i)\n"
                 "    boxes[i] = world:CreateBody(def)\n"
                 "    boxes[i]:CreateFixture(box, 1)\n"
                 "  end\n"
                 "  for step = 1, 300 do world:Step(1 / 60, 8, 3) end\n"
                 "  for i, b in ipairs(boxes) do\n"
                 "    local p = b.position\n"
                 "    print(string.format('box %d at height %.1f, upright %s, awake %s', i, p.y, "
                 "tostring(math.abs(p.x) < 0.01 and math.abs(b.angle) < 0.01), tostring(b.awake)))\n"
                 "  end\n"
                 "  local p = boxes[1].position\n"
                 "  world = nil\n"
                 "  collectgarbage() collectgarbage()\n"
                 "  print('after the world: ' .. tostring(boxes[1]))\n"
                 "  print(pcall(function() return b2.World(b2.Vec2(0, 0 / 0), true) end))\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* box : {"box 1 at height 0.5", "box 2 at height 1.5", "box 3 at height 2.5"})
    EXPECT_THAT(run.err, HasSubstr(std::string(box) + ", upright true, awake false\n"));
  EXPECT_THAT(run.err, HasSubstr("after the world: [b2BodyWrapper 0]\n"));
  EXPECT_THAT(run.err, ContainsRegex("false\tdata/wrap.lua:[0-9]+: b2.World: gravity must have "
                                     "coordinates from -1e\\+06 to 1e\\+06, not \\(0, "));
}

TEST_F(Dovrik, PhysicsNeverPassesRandomBadNumbersToBox2D) {
  REQUIRE_DISPLAY();
  const std::string fuzz = SourceFile("tests/engine/physics_fuzz.lua");
  ASSERT_FALSE(fuzz.empty());
  game_.File("data/wrap.lua", fuzz);
  Outcome run = Start({"--noreport"});
  // An assertion of Box2D would abort the process (status -1 here).
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("fuzz: [0-9]{5,} calls, [0-9]{4,} refused, 0 unexpected\n"));
}

TEST_F(Dovrik, PhysicsUseOfADestroyedBodyEndsTheGameInItsCheck) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kPhysicsGame) +
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local body = world:CreateBody(b2.BodyDef())\n"
                 "  world:DestroyBody(body)\n"
                 "  print('destroyed: ' .. tostring(body))\n"
                 "  print(body.position)\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("destroyed: \\[b2BodyWrapper 0\\]\n"
                                     "(.|\n)*Error at Orvane/box2d:[0-9]+ - body\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("lua closing")));
}

// Reading a position keeps the body's own member table weakly; once Lua
// collects a body's object that entry goes, and must never be taken for the
// entry of a body made later.
TEST_F(Dovrik, PhysicsPositionsReadOfCollectedBodiesLeaveTheOthersIntact) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kPhysicsGame) +
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local P = world:CreateBody(b2.BodyDef())\n"
                 "  local p = P.position\n"
                 "  do\n"
                 "    local A = world:CreateBody(b2.BodyDef())\n"
                 "    local a = A.position\n"
                 "  end\n"
                 "  collectgarbage() collectgarbage()\n"
                 "  local B = world:CreateBody(b2.BodyDef())\n"
                 "  B.tag = 'b'\n"
                 "  local b = B.position\n"
                 "  print('B reads ' .. tostring(B.position) .. ' ' .. B.tag)\n"
                 "  world:DestroyBody(P) world:DestroyBody(B)\n"
                 "  world, P, B, p, b = nil\n"
                 "  collectgarbage() collectgarbage()\n"
                 "  print('world collected')\n"
                 "  world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  kept = world:CreateBody(b2.BodyDef())\n"
                 "  kept_view = kept.position\n"
                 "end\n");
  // The state closes with a body and its view alive.
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("B reads \\(0, 0\\) b\n(.|\n)*world collected\n"
                                     "(.|\n)*lua closed\n"));
}

// A body's first position read allocates, and a collector step there may run
// a finaliser that reads the same position: both reads must give one view.
TEST_F(Dovrik, PhysicsPositionReadInsideItsOwnFirstReadGivesOneView) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kPhysicsGame) +
                 "function wrap_init()\n"
                 "  local world = b2.World(b2.Vec2(0, -10), true)\n"
                 "  local def = b2.BodyDef()\n"
                 "  def.position = b2.Vec2(3, 4)\n"
                 "  -- Short collector cycles, so that many first reads see a step.\n"
                 "  collectgarbage('setpause', 50)\n"
                 "  collectgarbage('setstepmul', 400)\n"
                 "  local reading, wrong = nil, 0\n"
                 "  for i = 1, 3000 do\n"
                 "    newproxy(true)\n"
                 "    local p = newproxy(true)\n"
                 "    getmetatable(p).__gc = function()\n"
                 "      if reading and reading.position.x ~= 3 then wrong = wrong + 1 end\n"
                 "    end\n"
                 "    p = nil\n"
                 "    reading = world:CreateBody(def)\n"
                 "    local position = reading.position\n"
                 "    if position.y ~= 4 or reading.position ~= position then wrong = wrong + 1 end\n"
                 "    reading = nil\n"
                 "  end\n"
                 "  collectgarbage()\n"
                 "  print('position reads wrong: ' .. wrong)\n"
                 "  TriggerExit()\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("position reads wrong: 0\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("Error at")));
}

// A random but legal use of b2's objects, played to the end by each of
// these seeds through an F12 reload and the exit; each close of the state
// finds whatever the game left.
class DovrikPhysicsLifetimes : public Dovrik, public testing::WithParamInterface<int> {};

TEST_P(DovrikPhysicsLifetimes, ARandomLegalGameEndsCleanlyAndReadsWhatItKnows) {
  REQUIRE_DISPLAY();
  const std::string game = SourceFile("tests/engine/physics_lifetimes.lua");
  ASSERT_FALSE(game.empty());
  game_.File("data/wrap.lua", "SEED = " + std::to_string(GetParam()) +
                                  "\n" + PressF12Function() +
                                  game);
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Each state does every kind of thing, several times, and finds nothing amiss.
  const std::string counts =
      "[0-9]+ refused, [0-9]+ world, [0-9]{2,} body, [0-9]{2,} fixture, "
      "[0-9]{2,} fixture destroyed, [0-9]{2,} body destroyed, [0-9]{2,} wrapper dropped, "
      "[0-9]{2,} position read, [0-9]{2,} joint, [0-9]{2,} step, [0-9]+ world dropped, "
      "[0-9]{2,} collect, [0-9]{2,} orphan read, 0 mismatches\n";
  const std::string seed = std::to_string(GetParam());
  EXPECT_THAT(run.err, ContainsRegex("lifetimes: state 1, seed " + seed + ": " + counts +
                                     "(.|\n)*lua closing\n(.|\n)*lua closed\n"
                                     "(.|\n)*lifetimes: state 2, seed " + seed + ": " + counts +
                                     "(.|\n)*lua closed\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("mismatch: ")));
}

INSTANTIATE_TEST_SUITE_P(Seeds, DovrikPhysicsLifetimes, testing::Values(1, 2, 3, 4, 5, 6));

TEST_F(Dovrik, SampleGameDropsItsBoxesOnTheFloorAtTheSameSpeedAtAnyFrameRate) {
  REQUIRE_DISPLAY();
  const std::string wrap = SampleGame();
  ASSERT_FALSE(wrap.empty());
  // The game is handed frames of one length instead of the real ones: 50
  // frames a second, then 20. Two and a half seconds of play either way; the
  // boxes come to rest after the same steps, the same time of play.
  int steps_at_50_fps = -1;
  for (int ms : {20, 50}) {
    SCOPED_TRACE(std::to_string(ms) + " ms a frame");
    game_.File("data/wrap.lua", wrap + "function UI_Loop() game:update(" + std::to_string(ms) +
                                    ") end\n");
    const std::string frames = std::to_string(2500 / ms);
    Outcome run = Start({"--noreport", "quit-after=" + frames});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string kRest = "6 boxes came to rest on the floor after ";
    const size_t at = run.err.find(kRest);
    ASSERT_NE(at, std::string::npos) << run.err;
    int steps = 0, frame = 0;
    ASSERT_EQ(sscanf(run.err.c_str() + at + kRest.size(), "%d steps (%*f s), in frame %d", &steps,
                     &frame),
              2)
        << run.err;
    // The frame in which the time of play reached those steps.
    EXPECT_LE(std::abs(frame * ms - steps * 1000 / 60), ms) << run.err;
    if (steps_at_50_fps < 0) {
      steps_at_50_fps = steps;
    } else {
      EXPECT_EQ(steps, steps_at_50_fps);
    }
    EXPECT_THAT(run.err, HasSubstr("leaving after " + frames + " frames\n"));
  }
}

}  // namespace
