// A game author's common mistakes: the engine ends the game as before, but
// first logs a line that names the mistake in the author's terms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Each ends the game; the named mistake comes before the engine's own lines.
TEST_F(Dovrik, AMissingCallbackIsNamedBeforeTheError) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* script;
    const char* named;      // the line that names the mistake
    const char* then;       // the engine's own line after it
  };
  const Case cases[] = {
      {"UI_Loop = nil\nfunction UI_loop() end\n",
       "The script's global UI_Loop is nil, not a function: dovrik calls it every frame; the "
       "script has UI_loop, and names differ in letter case\n",
       "] Crash\n"},
      {"generic_wrap = 5\n",
       "The script's global generic_wrap is number, not a function: dovrik calls it around every "
       "call into the script\n",
       "Error at Orvane/core:"},
      {"function Render() end render = nil\n",
       "The script's global render is nil, not a function: dovrik calls it every frame, to draw "
       "it; the script has Render, and names differ in letter case\n",
       "attempt to call"},
  };
  for (const Case& c : cases) {
    game_.File("data/wrap.lua", std::string(kQuietGame) + c.script);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << c.script;
    const size_t named = run.err.find(c.named);
    ASSERT_NE(named, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.then, named), std::string::npos) << run.err;
  }
}

// The kept state goes to de_fuckshit after F12; a script without it ends
// there, and is told why.
TEST_F(Dovrik, AReloadWithoutDeFuckshitIsNamed) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kQuietGame) +
                 "function fuckshit() return 'kept' end\n"
                 "frames = 0\n"
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  if frames % 10 == 3 and frames < 60 then\n" +
                 TypeOnItsWindow({"F12"}) +
                 "  end\n"
                 "  if frames == 70 then TriggerExit() end\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("lua closed\n.*The script's global de_fuckshit is nil, not a "
                                     "function: dovrik calls it after an F12 reload, with what "
                                     "fuckshit returned\n.*Error at Orvane/core:[0-9]+ - 0\n"));
}

// A file not found names every path tried and the folder they are in.
TEST_F(Dovrik, AFileNotFoundNamesThePathsTried) {
  REQUIRE_DISPLAY();
  const std::string folder = " in " + game_.path();
  game_.File("data/wrap.lua", std::string(kQuietGame) +
                                  "function UI_Loop()\n"
                                  "  print('texture ' .. tostring(Texture('hero')))\n"
                                  "  PlaySound_Core('boom', 1)\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_THAT(run.err, HasSubstr("Texture(\"hero\") gives nil: no picture in data/hero.png, "
                                 "data/hero.jpg, hero.png and hero.jpg" + folder + "\n"));
  EXPECT_THAT(run.err, HasSubstr("texture nil\n"));
  EXPECT_THAT(run.err, ContainsRegex("No sound file for boom: tried data/boom.caf, data/boom.ogg, "
                                     "data/boom.wav and data/boom.flac" + folder +
                                     "\n.*Cannot find sound effect boom\n"));

  remove(game_.Path("data/Zuror.ttf").c_str());
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("No GUI font: tried Zuror.ttf and data/Zuror.ttf" + folder +
                                     ", the folder dovrik was started in; start it in the game's "
                                     "folder, the one that holds data/\n"
                                     ".*Error at Orvane/core:[0-9]+ - font\n"));
}

// luabind names no argument and no line; the log line before the engine's
// own does.
TEST_F(Dovrik, AnEngineCallWithWrongArgumentsNamesTheArgumentAndTheLine) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* call;
    const char* named;
  };
  const Case cases[] = {
      {"ShowMouseCursor(1)", "bad argument #1 to 'ShowMouseCursor' (boolean expected, got number)"},
      {"PlaySound_Core('boom', 'loud')",
       "bad argument #2 to 'PlaySound_Core' (number expected, got string)"},
      {"b2.World(b2.Vec2(0, 0), true):Step('x', 8, 3)",
       "bad argument #1 to 'Step' (number expected, got string)"},
      {"b2.World(b2.Vec2(0, 0), true):CreateBody(b2.Vec2())",
       "bad argument #1 to 'CreateBody' (BodyDef or nil expected, got Vec2)"},
      {"b2.Vec2('x', 8)", "bad argument #1 to '__init' (number expected, got string)"},
      {"GetScreenX(5)", "'GetScreenX' takes 0 argument(s), not 1"},
  };
  for (const Case& c : cases) {
    game_.File("data/wrap.lua", std::string(kQuietGame) + "function UI_Loop()\n  " + c.call +
                                    "\nend\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << c.call;
    const std::string line = std::to_string(LinesOf(kQuietGame) + 2);
    const size_t named = run.err.find("] data/wrap.lua:" + line + ": " + c.named + "\n");
    ASSERT_NE(named, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("] Crash\n", named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No matching overload found", named), std::string::npos) << run.err;
  }
}

}  // namespace
