// The physics module b2 in a Lua state made the engine's way: what scripts
// compute and print, how the bodies move, the wrapper maps across the
// deletion of worlds and states, the listed checks, and the refusals of
// what Box2D would assert on.
#include <gmock/gmock.h>
#include <luabind/luabind.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Orvane/LuaFixture.h"
#include "Orvane/b2/box2d.h"
#include "Orvane/b2/box2d_guards.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::MatchesRegex;

// Helpers the cases below build their scenes with.
constexpr char kScene[] = R"(
function NewWorld() return b2.World(b2.Vec2(0, -10), true) end
function NewBody(world, x, y, kind)
  local def = b2.BodyDef()
  def.type = kind or b2.BodyDef.dynamicBody
  def.position = b2.Vec2(x, y)
  return world:CreateBody(def)
end
function Box(hx, hy, center)
  local s = b2.PolygonShape()
  if center then s:SetAsBox(hx, hy, center, 0) else s:SetAsBox(hx, hy) end
  return s
end
function Ground(world)
  local g = NewBody(world, 0, 0, b2.BodyDef.staticBody)
  g:CreateFixture(Box(20, 0.5, b2.Vec2(0, -0.5)), 0)
  return g
end
function Simulate(world, seconds) for i = 1, seconds * 60 do world:Step(1 / 60, 8, 3) end end
function Square(array, half)
  local corners = {{-half, -half}, {half, -half}, {half, half}, {-half, half}}
  for i, c in ipairs(corners) do array:element(i).x, array:element(i).y = c[1], c[2] end
  return array
end
)";

// Every test starts a fresh state and runs kScene first. The helpers NewWorld, NewBody, Box,
// Ground, Simulate and Square then exist as globals for the chunks.
class Box2d : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    Start();
    // kScene only defines functions and returns nothing, and Run reports that as "nil". Any other
    // text would mean the helpers failed to load.
    ASSERT_EQ(Run(kScene), "nil");
  }

  // What the chunk raises, caught by pcall in the script; "no error" when
  // it runs through.
  static std::string Caught(const std::string& chunk) {
    // pcall keeps the error inside the script, so the state stays usable for the next case. `ok
    // and 'no error' or e` yields the error message only on failure.
    return Run("local ok, e = pcall(function() " + chunk + " end) return ok and 'no error' or e");
  }

  template <class T>
  static T* Global(const char* name) {
    // Reads a global and casts it to the C++ type it wraps. This lets a test inspect the Box2D
    // object behind a script handle directly.
    return luabind::object_cast<T*>(luabind::globals(L)[name]);
  }
};
using Box2dDeathTest = Box2d;

// expected is exact text, a regex or a substring, depending on the test that uses the table.
struct Case {
  const char* chunk;
  const char* expected;
};

TEST_F(Box2d, VectorsComputeAndPrintAsScriptsExpect) {
  // Normalize returns the old length and normalises in place. For the zero vector it returns 0 and
  // leaves (0, 0). Vec2Array counts elements from 1. Two Vec2 with equal coordinates still compare
  // unequal, because == compares the objects themselves.
  const Case cases[] = {
      {"return b2.maxPolygonVertices", "8"},
      {"return b2.Vec2()", "(0, 0)"},
      {"return b2.Vec2(1.5, -2)", "(1.5, -2)"},
      {"return b2.Vec2(1 / 3, 1e10)", "(0.333333, 1e+10)"},
      {"return b2.Vec2(3, 4):Length()", "5"},
      {"return b2.Vec2(3, 4):LengthSquared()", "25"},
      {"local v = b2.Vec2(3, 4) return v:Normalize() .. ' ' .. tostring(v)", "5 (0.6, 0.8)"},
      {"local v = b2.Vec2(0, 0) return v:Normalize() .. ' ' .. tostring(v)", "0 (0, 0)"},
      {"local v = b2.Vec2() v.x, v.y = 2, -1 return v", "(2, -1)"},
      {"local a = b2.Vec2Array(3) return tostring(a:element(1)) .. tostring(a:element(3))",
       "(0, 0)(0, 0)"},
      {"local a = b2.Vec2Array(2) a:element(2).y = 7 return a:element(2)", "(0, 7)"},
      {"return b2.BodyDef.staticBody .. b2.BodyDef.kinematicBody .. b2.BodyDef.dynamicBody",
       "012"},
      {"return b2.BodyDef().type", "0"},
      {"return b2.FixtureDef().shape", "nil"},
      {"local f = b2.FixtureDef() return f.density .. ' ' .. f.filter.maskBits", "0 65535"},
      {"return b2.Vec2(1, 2) == b2.Vec2(1, 2)", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
}

// Wrapped objects print a label and their address. A body destroyed through its world prints
// address 0.
TEST_F(Box2d, ObjectsPrintTheirLabelAndAddress) {
  const Case cases[] = {
      {"return NewWorld()", "\\[b2World 0x[0-9a-f]+\\]"},
      {"return b2.BodyDef()", "\\[b2BodyDef 0x[0-9a-f]+\\]"},
      {"return b2.PolygonShape()", "\\[b2PolygonShape 0x[0-9a-f]+\\]"},
      {"return b2.CircleShape()", "\\[b2CircleShape 0x[0-9a-f]+\\]"},
      {"return b2.FixtureDef()", "\\[b2FixtureDef 0x[0-9a-f]+\\]"},
      {"return b2.RevoluteJointDef()", "\\[b2RevoluteJointDef 0x[0-9a-f]+\\]"},
      {"w = NewWorld() return NewBody(w, 0, 0)", "\\[b2BodyWrapper 0x[0-9a-f]+\\]"},
      {"return NewBody(w, 0, 0):CreateFixture(Box(1, 1))", "\\[b2FixtureWrapper 0x[0-9a-f]+\\]"},
      {"local b = NewBody(w, 0, 0) w:DestroyBody(b) return b", "\\[b2BodyWrapper 0\\]"},
      // A definition's shape reads as its own class, without a copy.
      {"local s, d = Box(1, 1), b2.FixtureDef() d.shape = s "
       "return tostring(d.shape) == tostring(s) and tostring(d.shape)",
       "\\[b2PolygonShape 0x[0-9a-f]+\\]"},
      // Classes without a text form print as luabind prints any object.
      {"return b2.Vec2Array(1)", "Vec2Array object: 0x[0-9a-f]+"},
  };
  // MatchesRegex must match the whole string, so no extra text may come before or after the label.
  for (const Case& c : cases) EXPECT_THAT(Run(c.chunk), MatchesRegex(c.expected)) << c.chunk;
}

// After 60 steps of 1/60 s, y = 10 − 10·(1/60)²·(1+…+60) = 10 − 18300/3600 ≈ 4.91667. The view p
// follows the body, while v was copied at rest and stays (0, 0).
TEST_F(Box2d, ViewsFollowTheirObjectAndCopiesDoNot) {
  const Case cases[] = {
      // A body's position follows the body; its velocity is a copy. A
      // dynamic body falls even without a fixture, as in Box2D 2.1.
      {"w = NewWorld() b = NewBody(w, 0, 10) p, v = b.position, b.linearvelocity "
       "Simulate(w, 1) return tostring(p) .. tostring(v) .. tostring(rawequal(p, b.position))",
       "(0, 4.91667)(0, 0)true"},
      {"return tostring(b.position) .. tostring(b.linearvelocity)", "(0, 4.91667)(0, -10)"},
      {"return b.position:Length() > 4", "true"},
      // A body definition's members write the definition; a Vec2 is copied in.
      {"d = b2.BodyDef() d.position.x = 2 local v = b2.Vec2(5, 6) d.position = v v.x = 0 "
       "return d.position", "(5, 6)"},
      {"local f = b2.FixtureDef() f.filter.maskBits = 3 f.filter.groupIndex = -2 "
       "return f.filter.maskBits .. ' ' .. f.filter.groupIndex", "3 -2"},
      // The centre view keeps its circle alive.
      {"local c = b2.CircleShape() c.m_radius = 0.5 m = c.m_p c = nil "
       "collectgarbage() collectgarbage() m.x = 3 return m", "(3, 0)"},
      // Own fields of a body stay beside the kept position.
      {"b.name = 'crate' return b.name .. ' ' .. tostring(b.position)", "crate (0, 4.91667)"},
      {"b.awake = false return tostring(b.awake) .. tostring(b.linearvelocity)",
       "false(0, 0)"},
      {"b.angularvelocity = 2 return tostring(b.awake) .. b.angularvelocity", "true2"},
  };
  // The chunks share globals and run in order. Later cases rely on w, b and d from the earlier
  // ones.
  for (const Case& c : cases) EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
  // Both assignments of a position view are refused.
  EXPECT_THAT(Run("b.position = b2.Vec2()"), HasSubstr("property 'position' is read only"));
  EXPECT_THAT(Run("b.position.x = 1"),
              HasSubstr("bad value for property 'x' (Vec2 expected, got read-only Vec2)"));
}

TEST_F(Box2d, AFreeFallMatchesTheIntegrator) {
  // A 1×1 box starting at (1, 20) falls freely for 60 steps.
  Run("w = NewWorld() b = NewBody(w, 1, 20) b:CreateFixture(Box(0.5, 0.5), 1) Simulate(w, 1)");
  // Box2D's semi-implicit Euler steps in floats.
  const float h = static_cast<float>(1.0 / 60);
  // The loop repeats Box2D's float operations in the same order. That makes exact equality a fair
  // test for both the body and the value the script reads.
  float v = 0, y = 20;
  for (int step = 0; step < 60; ++step) {
    v = v + h * -10.0f;
    y = y + h * v;
  }
  BodyWrapper* body = Global<BodyWrapper>("b");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->body->GetPosition().y, y);
  EXPECT_EQ(body->body->GetLinearVelocity().y, v);
  // Nine significant digits let a float survive the round trip through text, so the script's value
  // must equal y exactly.
  EXPECT_EQ(static_cast<float>(std::stod(Run("return string.format('%.9g', b.position.y)"))), y);
  EXPECT_EQ(Run("return b.position.x .. ' ' .. b.angle"), "1 0");
}

TEST_F(Box2d, AStackOfBoxesComesToRestStanding) {
  // The ground's top face is at y = 0, and each box of half-size 0.5 starts exactly on the one
  // below, at i − 0.5.
  Run("w = NewWorld() Ground(w) boxes = {} "
      "for i = 1, 5 do boxes[i] = NewBody(w, 0, i - 0.5) boxes[i]:CreateFixture(Box(0.5, 0.5), 1) end "
      "Simulate(w, 6)");
  for (int i = 1; i <= 5; ++i) {
    const std::string box = "boxes[" + std::to_string(i) + "]";
    SCOPED_TRACE(box);
    // After 6 s every box must have gone to sleep. Each must also still stand close to where it
    // started.
    EXPECT_EQ(Run("return " + box + ".awake"), "false");
    EXPECT_NEAR(std::stod(Run("return " + box + ".position.x")), 0, 0.01);
    EXPECT_NEAR(std::stod(Run("return " + box + ".position.y")), i - 0.5, 0.05);
    EXPECT_NEAR(std::stod(Run("return " + box + ".angle")), 0, 0.01);
  }
}

TEST_F(Box2d, APolygonFromAVec2ArrayLandsOnItsSide) {
  // Square fills the four elements with the corners of a 2×2 square. Resting on the ground at y =
  // 0, its centre settles at y = 1.
  Run("w = NewWorld() Ground(w) s = b2.PolygonShape() s:Set(Square(b2.Vec2Array(4), 1)) "
      "b = NewBody(w, 0, 3) f = b:CreateFixture(s, 1) Simulate(w, 3)");
  FixtureWrapper* fixture = Global<FixtureWrapper>("f");
  ASSERT_NE(fixture, nullptr);
  ASSERT_EQ(fixture->fixture->GetType(), b2Shape::e_polygon);
  // The polygon keeps all four vertices after Set; none were dropped or merged.
  EXPECT_EQ(static_cast<const b2PolygonShape*>(fixture->fixture->GetShape())->m_count, 4);
  EXPECT_NEAR(std::stod(Run("return b.position.y")), 1, 0.02);
  // The script's shape may go: the fixture holds Box2D's copy.
  Run("s = nil collectgarbage() collectgarbage() Simulate(w, 1)");
  EXPECT_NEAR(std::stod(Run("return b.position.y")), 1, 0.02);
}

TEST_F(Box2d, FixturesTakeTheirDensityFromTheCall) {
  // Without a density argument, CreateFixture uses 0. A FixtureDef passes on both its density and
  // its friction.
  Run("w = NewWorld() b = NewBody(w, 0, 0) "
      "zero, one = b:CreateFixture(Box(1, 1)), b:CreateFixture(Box(1, 1), 1) "
      "local d = b2.FixtureDef() d.shape, d.density, d.friction = Box(1, 1), 2.5, 0.75 "
      "from_def = b:CreateFixture(d)");
  EXPECT_EQ(Global<FixtureWrapper>("zero")->fixture->GetDensity(), 0);
  EXPECT_EQ(Global<FixtureWrapper>("one")->fixture->GetDensity(), 1);
  EXPECT_EQ(Global<FixtureWrapper>("from_def")->fixture->GetDensity(), 2.5f);
  EXPECT_EQ(Global<FixtureWrapper>("from_def")->fixture->GetFriction(), 0.75f);
}

// As in Box2D 2.1, a dynamic body whose fixtures add no mass has a mass of
// 1, after whatever changed its fixtures, and so falls.
TEST_F(Box2d, ADynamicBodyWithoutMassFromItsFixturesWeighsOne) {
  struct MassCase {
    const char* fixtures;  // on body b, made dynamic at height 10
    float mass;
  };
  const MassCase cases[] = {
      {"", 1},
      {"b:CreateFixture(Circle(0), 1)", 1},
      {"b:CreateFixture(Circle(1e-25), 1)", 1},
      {"b:CreateFixture(Circle(0, b2.Vec2(3, 1)), 5)", 1},
      {"local d = b2.FixtureDef() d.shape, d.density = Circle(0), 2 b:CreateFixture(d)", 1},
      {"b:CreateFixture(Circle(0))", 1},
      {"b:CreateFixture(Box(1, 1))", 1},
      {"b:CreateFixture(Box(1, 1), 2)", 8},
      {"b:CreateFixture(Box(1, 1), 2) b:CreateFixture(Circle(0), 1)", 8},
      {"b:DestroyFixture(b:CreateFixture(Box(1, 1), 2))", 1},
      {"b:DestroyFixture(b:CreateFixture(Box(1, 1), 2)) b:CreateFixture(Circle(1e-25), 3)", 1},
      {"local gone = b:CreateFixture(Box(1, 1), 2) b:CreateFixture(Circle(0), 1) "
       "b:DestroyFixture(gone)", 1},
  };
  // Circle builds a circle of the given radius, optionally moving its centre.
  Run("function Circle(radius, center) local c = b2.CircleShape() c.m_radius = radius "
      "if center then c.m_p = center end return c end");
  for (const MassCase& c : cases) {
    SCOPED_TRACE(c.fixtures);
    // Each case makes a new world and body under the same globals. A case is never affected by an
    // earlier one.
    ASSERT_EQ(Run(std::string("w = NewWorld() b = NewBody(w, 0, 10) ") + c.fixtures), "nil");
    b2Body* body = Global<BodyWrapper>("b")->body;
    // A 2×2 box at density 2 has area 4, so mass 8. Every other case ends with nothing adding
    // mass, which reads as 1: none of them has a positive-density box left on the body.
    EXPECT_EQ(body->GetMass(), c.mass);
    Run("Simulate(w, 1)");
    // Whatever the mass, the body falls like the free fall above, ending at about 4.91667 after
    // one second.
    EXPECT_NEAR(std::stod(Run("return b.position.y")), 4.91667, 1e-5);
  }
  // Static and kinematic bodies have no mass.
  for (const char* kind : {"staticBody", "kinematicBody"}) {
    SCOPED_TRACE(kind);
    Run(std::string("w = NewWorld() b = NewBody(w, 0, 10, b2.BodyDef.") + kind + ") " +
        "b:CreateFixture(Circle(0), 1)");
    // Even with a density-1 fixture, these bodies report mass 0.
    EXPECT_EQ(Global<BodyWrapper>("b")->body->GetMass(), 0);
  }
}

TEST_F(Box2d, AJointHoldsTwoBodiesTogether) {
  // A static body at (0, 5) is pinned by a revolute joint to a small box at (2, 5), so the
  // pendulum's length is 2.
  Run("w = NewWorld() Ground(w) a = NewBody(w, 0, 5, b2.BodyDef.staticBody) "
      "b = NewBody(w, 2, 5) b:CreateFixture(Box(0.2, 0.2), 1) "
      "local j = b2.RevoluteJointDef() j:Initialize(a, b, b2.Vec2(0, 5)) w:CreateJoint(j) "
      "Simulate(w, 2)");
  // The pendulum swings around the anchor, never further than its length.
  EXPECT_NEAR(std::stod(Run("local p = b.position return b2.Vec2(p.x, p.y - 5):Length()")), 2, 0.05);
  // Dropping below 4.9 shows the box swung down under gravity instead of staying level.
  EXPECT_LT(std::stod(Run("return b.position.y")), 4.9);
}

// Each refused with a Lua error that the script can catch, nothing changed.
TEST_F(Box2d, WhatBox2DWouldAssertOnIsALuaError) {
  // nan and inf are made in Lua as 0/0 and 1/0, so the checks see the IEEE values scripts can
  // actually produce.
  Run("w = NewWorld() g = Ground(w) b = NewBody(w, 0, 2) b:CreateFixture(Box(0.5, 0.5), 1) "
      "nan, inf = 0 / 0, 1 / 0");
  const Case cases[] = {
      {"b2.World(b2.Vec2(0, nan), true)", "gravity must have coordinates"},
      {"b2.World(b2.Vec2(1e7, 0), true)", "gravity must have coordinates"},
      {"w:Step(nan, 8, 3)", "timeStep must be a number from 0 to 10, not"},
      {"w:Step(-1 / 60, 8, 3)", "timeStep must be"},
      {"w:Step(inf, 8, 3)", "timeStep must be"},
      {"w:Step(1e-7, 8, 3)", "timeStep must be 0 or at least 1e-05"},
      {"w:Step(1 / 60, 0, 3)", "velocityIterations must be a whole number from 1 to 1000"},
      {"w:Step(1 / 60, 8, 2.5)", "positionIterations must be a whole number"},
      {"w:Step(1 / 60, 8, 1e9)", "positionIterations must be a whole number"},
      {"b2.Vec2Array(-1)", "n must be a whole number from 0 to 65536, not -1"},
      {"b2.Vec2Array(2 ^ 40)", "n must be a whole number"},
      {"b2.Vec2Array(nan)", "n must be a whole number"},
      {"b2.Vec2Array(4):element(0)", "i must be a whole number from 1 to 4, not 0"},
      {"b2.Vec2Array(4):element(5)", "i must be a whole number from 1 to 4, not 5"},
      {"b2.Vec2Array(0):element(1)", "i must be a whole number"},
      {"b2.PolygonShape():Set(b2.Vec2Array(9))", "a polygon needs 3 to 8 vertices"},
      {"b2.PolygonShape():Set(b2.Vec2Array(2))", "a polygon needs 3 to 8 vertices"},
      {"b2.PolygonShape():Set(b2.Vec2Array(4))", "fewer than 3 distinct vertices"},
      {"local a = b2.Vec2Array(3) a:element(2).x = 1 a:element(3).x = 2 "
       "b2.PolygonShape():Set(a)", "collinear"},
      {"local a = Square(b2.Vec2Array(4), 1) a:element(3).x = nan b2.PolygonShape():Set(a)",
       "vertex coordinates must be numbers"},
      {"local a = b2.Vec2Array(3) a:element(2).x = 0.01 a:element(3).x, a:element(3).y = 0.005, 1e-5 "
       "b2.PolygonShape():Set(a)", "the polygon's area is too small"},
      {"b2.PolygonShape():SetAsBox(0, 1)", "hx must be a number above 0"},
      {"b2.PolygonShape():SetAsBox(1, -1)", "hy must be a number above 0"},
      {"b2.PolygonShape():SetAsBox(nan, 1)", "hx must be"},
      {"b2.PolygonShape():SetAsBox(1, 1, b2.Vec2(inf, 0), 0)", "center must have coordinates"},
      {"b2.PolygonShape():SetAsBox(1, 1, b2.Vec2(), nan)", "angle must be"},
      {"b2.BodyDef().type = 3", "type must be a whole number from 0 to 2"},
      {"b2.BodyDef().type = 1.5", "type must be a whole number"},
      {"local d = b2.BodyDef() d.position.x = nan w:CreateBody(d)",
       "the definition's position must have coordinates"},
      {"b:CreateFixture(b2.PolygonShape())", "the PolygonShape has no vertices yet"},
      {"b:CreateFixture(Box(1, 1), -1)", "density must be a number from 0 to 1e+06"},
      {"b:CreateFixture(Box(1, 1), nan)", "density must be"},
      {"local d = b2.FixtureDef() d.shape, d.density = Box(1, 1), inf b:CreateFixture(d)",
       "density must be"},
      {"local d = b2.FixtureDef() d.shape, d.friction = Box(1, 1), -1 b:CreateFixture(d)",
       "friction must be"},
      {"local c = b2.CircleShape() c.m_radius = -1 b:CreateFixture(c, 1)", "m_radius must be"},
      {"local c = b2.CircleShape() c.m_radius = nan b:CreateFixture(c, 1)", "m_radius must be"},
      {"local c = b2.CircleShape() c.m_p.y = inf b:CreateFixture(c, 1)", "m_p must have"},
      {"b:CreateFixture(Box(1e-5, 1e-5), 1)", "a polygon with a density needs a larger area"},
      {"NewBody(NewWorld(), 0, 0):CreateFixture(Box(0.01, 0.01, b2.Vec2(1e4, 0)), 1)",
       "the body's fixtures lie too far from its origin for their size"},
      {"local c = b2.CircleShape() c.m_radius = 1e-20 NewBody(NewWorld(), 0, 0):CreateFixture(c, 1)",
       "the body's mass would be too small"},
      {"local far = NewBody(NewWorld(), 0, 0) local big = far:CreateFixture(Box(1, 1), 1) "
       "far:CreateFixture(Box(0.001, 0.001, b2.Vec2(100, 0)), 1) far:DestroyFixture(big)",
       "DestroyFixture: the body's fixtures lie too far"},
      {"b.linearvelocity = b2.Vec2(inf, 0)", "linearvelocity must have coordinates"},
      {"b.angularvelocity = nan", "angularvelocity must be"},
      {"b2.RevoluteJointDef():Initialize(g, b, b2.Vec2(nan, 0))", "anchor must have"},
      {"local j = b2.RevoluteJointDef() j:Initialize(b, b, b2.Vec2()) w:CreateJoint(j)",
       "a joint needs two different bodies"},
  };
  for (const Case& c : cases) {
    const std::string error = Caught(c.chunk);
    EXPECT_THAT(error, HasSubstr(c.expected)) << c.chunk;
    EXPECT_THAT(error, ContainsRegex("^\\[string \"[^\"]*\"\\]:1: b2\\.")) << c.chunk;
  }
  // The world steps on as before.
  Run("Simulate(w, 2)");
  // The box that started at y = 2 still settles on the ground at 0.5. None of the refused calls
  // changed the world.
  EXPECT_NEAR(std::stod(Run("return b.position.y")), 0.5, 0.02);
}

TEST_F(Box2d, ABodyOrFixtureOfAnotherMatchIsNoOverload) {
  // Only the overload resolution of luabind stands between these and Box2D.
  const Case cases[] = {
      {"NewWorld():CreateBody(b2.FixtureDef())",
       ":1: bad argument #1 to 'CreateBody' (BodyDef or nil expected, got FixtureDef)"},
      {"NewWorld():Step('1', 8, 3)", ":1: bad argument #1 to 'Step' (number expected, got string)"},
      {"b2.Vec2('x', 1)", ":1: bad argument #1 to 'b2.Vec2' (number expected, got string)"},
      {"local w = NewWorld() NewBody(w, 0, 0):CreateFixture(nil)", "Ambiguous"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Caught(c.chunk), HasSubstr(c.expected)) << c.chunk;
  }
}

// Each ends the process through the failed check with that condition text.
TEST_F(Box2dDeathTest, UsesOfMissingOrDestroyedObjectsFailTheirCheck) {
  // gone and gone_fixture outlive their destroyed body. elsewhere belongs to a second world, w2.
  Run("w = NewWorld() b = NewBody(w, 0, 0) f = b:CreateFixture(Box(1, 1), 1) p = b.position "
      "other = NewBody(w, 3, 0) gone = NewBody(w, 5, 0) gone_fixture = gone:CreateFixture(Box(1, 1)) "
      "w:DestroyBody(gone) w2 = NewWorld() elsewhere = NewBody(w2, 0, 0)");
  const Case cases[] = {
      // The listed checks.
      {"return gone.position", "body"},
      {"return gone.angle", "body"},
      {"gone.awake = true", "body"},
      {"gone.linearvelocity = b2.Vec2()", "body"},
      {"gone:CreateFixture(Box(1, 1))", "body->body"},
      {"w:DestroyBody(gone)", "bwrap->body"},
      {"gone:DestroyFixture(gone_fixture)", "bwrap->body"},
      {"b:DestroyFixture(f) b:DestroyFixture(f)", "fwrap->fixture"},
      {"b2.RevoluteJointDef():Initialize(gone, b, b2.Vec2())", "a->body"},
      {"b2.RevoluteJointDef():Initialize(b, gone, b2.Vec2())", "b->body"},
      {"w:CreateBody(nil)", "def"},
      {"local create = w.CreateBody create(nil, b2.BodyDef())", "world"},
      {"local create = b.CreateFixture create(nil, Box(1, 1))", "body"},
      // Missing arguments.
      {"w:DestroyBody(nil)", "bwrap"},
      {"b:DestroyFixture(nil)", "fwrap"},
      {"b2.RevoluteJointDef():Initialize(nil, b, b2.Vec2())", "a"},
      {"b2.RevoluteJointDef():Initialize(b, nil, b2.Vec2())", "b"},
      {"b2.PolygonShape():Set(nil)", "array"},
      {"w:CreateJoint(nil)", "def"},
      {"b:CreateFixture(b2.FixtureDef())", "def->Shape\\(\\)"},
      {"local d = b2.FixtureDef() d.shape = Box(1, 1) collectgarbage() collectgarbage() "
       "b:CreateFixture(d)", "def->Shape\\(\\)"},
      // Objects of another body or world.
      {"other:DestroyFixture(f)", "fixture->GetBody\\(\\) == bwrap->body"},
      {"w:DestroyBody(elsewhere)", "body->GetWorld\\(\\) == &world->world\\(\\)"},
      {"local j = b2.RevoluteJointDef() j:Initialize(elsewhere, NewBody(w2, 1, 0), b2.Vec2()) "
       "w:CreateJoint(j)",
       "jdef->bodyA->GetWorld\\(\\) == &world->world\\(\\) && .*"},
      // Joint definitions never initialised, or whose bodies went since.
      {"w:CreateJoint(b2.RevoluteJointDef())", "jdef->BodiesExist\\(\\)"},
      {"local j = b2.RevoluteJointDef() j:Initialize(b, other, b2.Vec2()) w:DestroyBody(other) "
       "w:CreateJoint(j)", "jdef->BodiesExist\\(\\)"},
      // Views whose object went.
      {"w:DestroyBody(b) return p.x", "body"},
      {"local a = b2.Vec2Array(2) local e = a:element(1) a = nil collectgarbage() "
       "collectgarbage() return e.x", "array"},
      {"local d = b2.FixtureDef() d.shape = Box(1, 1) local s = d.shape collectgarbage() "
       "collectgarbage() return tostring(s)", "shape"},
      {"local d = b2.FixtureDef() d.shape = b2.CircleShape() local c = d.shape.m_p "
       "collectgarbage() collectgarbage() return c.x", "shape"},
      // A world collected with its bodies' wrappers alive.
      {"w = nil collectgarbage() collectgarbage() return b.angle", "body"},
      {"w = nil collectgarbage() collectgarbage() return p.y", "body"},
      {"w = nil collectgarbage() collectgarbage() b:DestroyFixture(f)", "bwrap->body"},
  };
  for (const Case& c : cases) {
    // Each expected condition is a regex, so literal parentheses in it are escaped. The process
    // must end with code 1 after printing exactly that condition.
    EXPECT_EXIT(Run(c.chunk), testing::ExitedWithCode(1),
                std::string("Error at Orvane/box2d:[0-9]+ - ") + c.expected + "\n")
        << c.chunk;
  }
}

TEST_F(Box2dDeathTest, ASecondWrapperForAFixtureFailsWithTheCount) {
  Run("w = NewWorld() b = NewBody(w, 0, 0) f = b:CreateFixture(Box(1, 1))");
  // No script can make this: a stray entry for the next fixture's address.
  auto stray_entry_then_create = [this] {
    b2Body* body = Global<BodyWrapper>("b")->body;
    b2PolygonShape shape;
    shape.SetAsBox(1, 1);
    b2Fixture* probe = body->CreateFixture(&shape, 0);
    body->DestroyFixture(probe);
    // operator[] inserts a default entry under the freed fixture's address.
    fwrapper_owned[probe];
    Run("b:CreateFixture(Box(1, 1))");
  };
  // The message must name the count check. A later line of the output must end with "] 0".
  EXPECT_EXIT(stray_entry_then_create(), testing::ExitedWithCode(1),
              "Error at Orvane/box2d:[0-9]+ - !fwrapper_owned.count\\(newfixt\\)\n.*\\] 0\n");
}

// Collecting a world must clear both wrapper maps and zero the pointers of wrappers still held by
// the script.
TEST_F(Box2d, ACollectedWorldLeavesNoWrapperBehind) {
  Run("w = NewWorld() b = NewBody(w, 0, 0) f = b:CreateFixture(Box(1, 1), 1) p = b.position "
      "old = tostring(w) old_body = tostring(b)");
  EXPECT_EQ(bwrapper_owned.size(), 1u);
  EXPECT_EQ(fwrapper_owned.size(), 1u);
  Run("w = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(bwrapper_owned.empty());
  EXPECT_TRUE(fwrapper_owned.empty());
  EXPECT_EQ(Run("return tostring(b) .. tostring(f)"), "[b2BodyWrapper 0][b2FixtureWrapper 0]");

  // A new world, in practice where the old one was, makes bodies and
  // fixtures where the old ones were without tripping over stale entries.
  Run("w = NewWorld() b2_ = NewBody(w, 0, 0) f2 = b2_:CreateFixture(Box(1, 1), 1) Simulate(w, 1)");
  EXPECT_EQ(bwrapper_owned.size(), 1u);
  EXPECT_EQ(fwrapper_owned.size(), 1u);
  // Reusing the old addresses is not guaranteed, so a different address is only logged, not
  // failed.
  if (Run("return tostring(w) == old and tostring(b2_) == old_body") != "true")
    GTEST_LOG_(INFO) << "the new world or body got another address";
  // There is no ground in this world, so after one second the body has fallen below 0.
  EXPECT_EQ(Run("return b2_.position.y < 0"), "true");
}

// Each scene leaves wrappers in a different state when the state closes. Both maps must be empty
// after every one.
TEST_F(Box2d, EveryCloseOfTheStateLeavesBothMapsEmpty) {
  const char* const scenes[] = {
      // Everything alive at the close.
      "w = NewWorld() b = NewBody(w, 0, 0) f = b:CreateFixture(Box(1, 1), 1) p = b.position "
      "j = b2.RevoluteJointDef() j:Initialize(b, NewBody(w, 1, 0), b2.Vec2()) w:CreateJoint(j)",
      // Wrappers dropped, the world alive.
      "w = NewWorld() NewBody(w, 0, 0):CreateFixture(Box(1, 1)) collectgarbage()",
      // The world dropped, wrappers alive.
      "local w = NewWorld() b = NewBody(w, 0, 0) f = b:CreateFixture(Box(1, 1)) w = nil "
      "collectgarbage()",
      // Two worlds, one stepped, views and own fields everywhere.
      "w1, w2 = NewWorld(), NewWorld() for i = 1, 20 do local b = NewBody(i % 2 == 0 and w1 or w2, i, i) "
      "b:CreateFixture(Box(0.5, 0.5), 1) b.tag = i _G['p' .. i] = b.position end Simulate(w1, 1)",
  };
  for (const char* scene : scenes) {
    SCOPED_TRACE(scene);
    Run(scene);
    // As the F12 reload does it.
    SnapshotLuaState();
    // The close follows the snapshot, so a snapshot taken with wrappers alive must not keep
    // entries in the maps.
    CloseLua();
    EXPECT_TRUE(bwrapper_owned.empty());
    EXPECT_TRUE(fwrapper_owned.empty());
    // The next scene needs a new state with the helpers installed again.
    Start();
    ASSERT_EQ(Run(kScene), "nil");
  }
  // After four closes and restarts, a new world still steps normally.
  EXPECT_EQ(Run("local w = NewWorld() local b = NewBody(w, 0, 3) Simulate(w, 1) "
                "return b.position.y < 3"),
            "true");
}

// ---- The checks against Box2D's assertions, on random input ----
// A fault found where Box2D would not assert only refuses a request; Box2D
// asserting where no fault was found ends this test program.

TEST(Box2dGuards, PolygonsPassedToBox2DNeverAssert) {
  // The fixed seed makes every run test the same polygons.
  std::mt19937 random(17);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_int_distribution<int> count(1, 10);
  std::uniform_int_distribution<int> shape_kind(0, 3);
  int accepted = 0;
  for (int round = 0; round < 100000; ++round) {
    std::vector<b2Vec2> points(count(random));
    // unit lies in [−1, 1), so the exponent ranges over [−4, 4). The whole point set is scaled
    // together, from tiny to large.
    const float scale = std::pow(10.0f, unit(random) * 4);  // 1e-4 to 1e4
    for (b2Vec2& p : points) {
      // Plain random points, points almost on one line, points almost on the first vertex, and
      // points on a grid of −2..2. The grid gives frequent duplicates and collinear sets.
      switch (shape_kind(random)) {
        case 0: p.Set(unit(random), unit(random)); break;
        case 1: p.Set(unit(random), 0.5f * unit(random) * 1e-4f); break;    // nearly on a line
        case 2: p.Set(points[0].x, points[0].y + unit(random) * 1e-3f); break;  // near a vertex
        default: p.Set(std::round(unit(random) * 2), std::round(unit(random) * 2)); break;
      }
      p *= scale;
    }
    // Whatever PolygonFault refuses is skipped. Everything it lets through goes to Box2D, and an
    // assertion there ends the program.
    if (PolygonFault(points.data(), static_cast<int>(points.size()))) continue;
    b2PolygonShape polygon;
    polygon.Set(points.data(), static_cast<int>(points.size()));
    ++accepted;
  }
  // More than a tenth of the 100000 rounds must pass the check, so the check is not simply
  // refusing everything.
  EXPECT_GT(accepted, 10000);
}

TEST(Box2dGuards, MassesPassedToBox2DNeverAssert) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> unit(-1, 1);
  b2World world(b2Vec2(0, -10));
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    std::vector<b2Fixture*> fixtures;
    for (int i = 0; i < 4; ++i) {
      const float size = std::pow(10.0f, unit(random) * 4);
      // The centre's x can lie up to about 1e5 from the body origin. This tests mass far from the
      // origin at every size.
      const b2Vec2 center(unit(random) * std::pow(10.0f, unit(random) * 5), unit(random));
      // About half the fixtures get density 0. Those are created without the mass check.
      const float density = unit(random) > 0 ? std::pow(10.0f, unit(random) * 6) : 0;
      b2PolygonShape box;
      b2CircleShape circle;
      b2Shape* shape = &box;
      if (unit(random) > 0) {
        box.SetAsBox(size, size * (1.5f + unit(random)), center, unit(random));
      } else {
        circle.m_radius = size;
        circle.m_p = center;
        shape = &circle;
      }
      // Only fixtures with positive density are checked before creation. A refused one is simply
      // not created.
      if (density > 0 && MassFault(*body, shape, density, nullptr)) continue;
      fixtures.push_back(body->CreateFixture(shape, density));
      ++accepted;
    }
    for (b2Fixture* fixture : fixtures) {
      // A destruction is done only when MassFault, given the fixture to remove, finds nothing.
      // Refused fixtures stay until the body is destroyed.
      if (!MassFault(*body, nullptr, 0, fixture)) body->DestroyFixture(fixture);
    }
    world.DestroyBody(body);
  }
  // Each of the 5000 rounds tries four fixtures. More than a quarter of them must pass.
  EXPECT_GT(accepted, 5000);
}

// NaN reads "nan" whatever its sign bit, as in the whole-number refusals.
TEST_F(Box2d, EveryRefusalSpellsNaNTheSameWay) {
  Run("w = NewWorld() b = NewBody(w, 0, 0)");
  const Case cases[] = {
      {"w:Step(X, 8, 3)", "timeStep must be a number from 0 to 10, not nan"},
      {"b2.PolygonShape():SetAsBox(X, 1)", "hx must be a number above 0, at most 1e+06, not nan"},
      {"b2.Vec2Array(X)", "n must be a whole number from 0 to 65536, not nan"},
      {"b2.World(b2.Vec2(X, 1), true)", "gravity must have coordinates from -1e+06 to 1e+06, "
                                        "not (nan, 1)"},
      {"b.angularvelocity = X", "angularvelocity must be a number from -1e+06 to 1e+06, not nan"},
      {"local f = b2.FixtureDef().filter f.groupIndex = X", "expected, got nan"},
  };
  // The second NaN is the first one negated, which differs only in its sign bit. Every message
  // must still read "nan".
  for (const char* nan : {"(0 / 0)", "(-(0 / 0))"}) {
    for (const Case& c : cases) {
      std::string chunk = c.chunk;
      // The chunks use X as the place for the NaN expression. Only its first occurrence is
      // replaced.
      chunk.replace(chunk.find('X'), 1, nan);
      EXPECT_THAT(Caught(chunk), HasSubstr(c.expected)) << chunk;
    }
  }
}

// A value no setter overload takes: the property and the script's line are
// named, as for an argument, and the object keeps its value.
TEST_F(Box2d, ASetterRefusingAValueNamesThePropertyAndTheLine) {
  Run("w = NewWorld() b = NewBody(w, 0, 0) d = b2.BodyDef()");
  const Case cases[] = {
      {"b.linearvelocity = 5", "linearvelocity' (Vec2 expected, got number)"},
      {"b.awake = 'yes'", "awake' (boolean expected, got string)"},
      {"d.position = {1, 2}", "position' (Vec2 expected, got table)"},
      {"d.type = b2.Vec2()", "type' (number expected, got Vec2)"},
  };
  for (const Case& c : cases) {
    // luabind's list first, the setter named by its property.
    const std::string property(c.expected, strchr(c.expected, '\'') - c.expected);
    EXPECT_THAT(Caught(c.chunk),
                testing::AllOf(
                    testing::StartsWith("No matching overload found, candidates:\nvoid " +
                                        property + "("),
                    testing::EndsWith(std::string("\"]:1: bad value for property '") + c.expected)))
        << c.chunk;
  }
  // After the refused assignments, the velocity, the awake flag and the definition's type all keep
  // their earlier values.
  EXPECT_EQ(Run("return tostring(b.linearvelocity) .. tostring(b.awake) .. d.type"), "(0, 0)true0");
}

}  // namespace
