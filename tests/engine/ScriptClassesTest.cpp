// What every class a script can construct shares: its constructor runs once
// per object. A second run used to build a new object over the first one and
// leak it (the sanitizer build reports such a leak at exit).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// For each class: its name, how to make one, and a look at the object that
// shows whether it is still the first one. The arguments are those of the
// first construction, so a second one would succeed if let through.
const std::string kClassesGame = std::string(kQuietGame) + R"lua(
local function vec(v) return v.x .. ',' .. v.y end
local classes = {
  {'GlListID', GlListID, {}, function(o) return o:get() end},
  {'GlShader', GlShader, {'VERTEX_SHADER'}, function(o) return o:get() end},
  {'GlProgram', GlProgram, {}, function(o) return o:get() end},
  {'GlFramebuffer', GlFramebuffer, {}, function(o) return o:get() end},
  {'GlRenderbuffer', GlRenderbuffer, {}, function(o) return o:get() end},
  {'GlTexture', GlTexture, {}, function(o) return o:get() end},
  {'TextFrame_Make', TextFrame_Make, {'first'}, function(o) return o:GetText() end},
  {'FancyTextFrame_Make', FancyTextFrame_Make, {'first'}, function(o) return o:GetText() end},
  {'Perfbar_Init', Perfbar_Init, {1, 0, 0}, tostring},
  {'b2.Vec2', b2.Vec2, {1, 2}, vec},
  {'b2.Vec2Array', b2.Vec2Array, {2}, function(o) return vec(o:element(2)) end},
  {'b2.World', b2.World, {b2.Vec2(0, -10), true}, tostring},
  {'b2.BodyDef', b2.BodyDef, {}, function(o) return o.type end},
  {'b2.PolygonShape', b2.PolygonShape, {}, tostring},
  {'b2.CircleShape', b2.CircleShape, {}, function(o) return o.m_radius end},
  {'b2.FixtureDef', b2.FixtureDef, {}, function(o) return o.density end},
  {'b2.RevoluteJointDef', b2.RevoluteJointDef, {}, tostring},
}

-- Every class with a constructor is in the table above.
local listed = {}
for _, c in ipairs(classes) do listed[c[1]] = true end
local function check_listed(prefix, t)
  for name, value in pairs(t) do
    if type(value) == 'userdata' then
      local ok, init = pcall(function() return value.__init end)
      if ok and init and not listed[prefix .. name] then print('not listed', prefix .. name) end
    end
  end
end
check_listed('', _G)
check_listed('b2.', b2)

for _, c in ipairs(classes) do
  local name, class, args, look = c[1], c[2], c[3], c[4]
  local object = class(unpack(args))
  local before = look(object)
  local ok, message = pcall(class.__init, object, unpack(args))
  print('again', name, ok, message)
  ok, message = pcall(function() object:__init(unpack(args)) end)
  print('as method', name, ok, message)
  print('kept', name, look(object) == before)
  if name == 'Perfbar_Init' then object:Destroy() end
end

-- Nothing but a new object of the class is constructed.
for _, case in ipairs({{'a number', 1}, {'a table', {}}, {'a file', io.stdout},
                       {'another class', b2.Vec2()}, {'the class', GlTexture}}) do
  print('not an object', case[1], pcall(GlTexture.__init, case[2]))
end

-- A Lua class derived from a bound one constructs its C++ part once.
class 'NamedTexture' (GlTexture)
function NamedTexture:__init(name)
  GlTexture.__init(self)
  self.name = name
end
local named = NamedTexture('stone')
print('derived', named.name, named:get() > 0, pcall(GlTexture.__init, named))

frames = 0
function UI_Loop()
  frames = frames + 1
  collectgarbage()
  if frames == 2 then TriggerExit() end
end
)lua";

TEST_F(Dovrik, ConstructorsRefuseAnObjectThatIsAlreadyConstructed) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kClassesGame);
  Outcome run = Start({"--noreport"});
  // The sanitizer build fails the run on a leak.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("LeakSanitizer")));
  EXPECT_THAT(run.err, Not(HasSubstr("not listed")));
  for (const char* name :
       {"GlListID", "GlShader", "GlProgram", "GlFramebuffer", "GlRenderbuffer", "GlTexture",
        "TextFrame_Make", "FancyTextFrame_Make", "Perfbar_Init", "b2.Vec2", "b2.Vec2Array",
        "b2.World", "b2.BodyDef", "b2.PolygonShape", "b2.CircleShape", "b2.FixtureDef",
        "b2.RevoluteJointDef"}) {
    SCOPED_TRACE(name);
    const std::string bare = std::string(name).substr(std::string(name).rfind('.') + 1);
    const std::string refused = bare + ".__init: the object is already constructed\n";
    EXPECT_THAT(run.err, HasSubstr(std::string("again\t") + name + "\tfalse\t" + refused));
    // The message names the line of a call from the script.
    EXPECT_THAT(run.err, ContainsRegex(std::string("as method\t") + name +
                                       "\tfalse\tdata/wrap.lua:[0-9]+: " + refused));
    EXPECT_THAT(run.err, HasSubstr(std::string("kept\t") + name + "\ttrue\n"));
  }
  for (const char* what : {"a number", "a table", "a file", "another class", "the class"}) {
    EXPECT_THAT(run.err, HasSubstr(std::string("not an object\t") + what +
                                   "\tfalse\tGlTexture.__init: the first argument is not a new "
                                   "GlTexture object\n"));
  }
  EXPECT_THAT(run.err, HasSubstr("derived\tstone\ttrue\tfalse\t"
                                 "GlTexture.__init: the object is already constructed\n"));
}

}  // namespace
