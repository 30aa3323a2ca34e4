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
                 "  if frames == 3 then\n" +
                 TypeOnItsWindow({"F12"}) +
                 "  end\n"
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

// A file that is there but cannot be used is named with the reason, not as
// missing: a picture of a kind no reader takes, a sound the device cannot
// play (which still ends the game), a GUI font FreeType refuses.
TEST_F(Dovrik, AFileThereButRefusedIsNamedWithTheReason) {
  REQUIRE_DISPLAY();
  // An 18-byte header of a greyscale TGA, 1 by 1 pixel, and its pixel.
  std::string grey_tga(18, '\0');
  grey_tga[2] = 3, grey_tga[12] = 1, grey_tga[14] = 1, grey_tga[16] = 8;
  game_.File("data/grey.png", grey_tga + '\x80');
  game_.File("data/boom.wav", SilentWav(3));
  game_.File("data/wrap.lua", std::string(kQuietGame) +
                                  "function UI_Loop()\n"
                                  "  print('texture ' .. tostring(Texture('grey')))\n"
                                  "  PlaySound_Core('boom', 1)\n"
                                  "  TriggerExit()\n"
                                  "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Texture(\"grey\"): data/grey.png is a greyscale TGA (image type "
                                 "3); the TGA reader takes true-colour ones (types 2 and 10) "
                                 "only; not loaded\n"));
  EXPECT_THAT(run.err, HasSubstr("Texture(\"grey\") gives nil: no picture it can read in "));
  EXPECT_THAT(run.err, ContainsRegex("Sound file for boom: data/boom.wav cannot be played: 3 "
                                     "channels, which the device does not play\n"
                                     ".*Cannot find sound effect boom\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("No sound file")));

  // Cut, libsndfile names what it found; not a sound at all, what it did not.
  for (const char* content : {"cut", "not"}) {
    const std::string wav = SilentWav();
    game_.File("data/boom.wav", content == std::string("cut") ? wav.substr(0, 30) : "noise");
    run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, ContainsRegex("Sound file for boom: data/boom.wav cannot be played: "
                                       "[A-Z][^\n]+\n.*Cannot find sound effect boom\n"))
        << content;
  }

  // Bitmaps only: FreeType opens it, but it cannot be scaled.
  game_.File("data/Zuror.ttf",
             "STARTFONT 2.1\nFONT -misc-test-medium-r-normal--8-80-75-75-c-80-iso8859-1\n"
             "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
             "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
             "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
             "FF\nENDCHAR\nENDFONT\n");
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("No GUI font: data/Zuror.ttf is no font dovrik can use: it holds "
                                 "bitmaps only, no outlines to scale\n"));
  // Cut short: FreeType's own reason.
  game_.File("data/Zuror.ttf", ReadFile(kFontFile).substr(0, 100));
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("No GUI font: data/Zuror.ttf is no font dovrik can use: "
                                     "FreeType: [^\n]+\n.*Error at Orvane/core:[0-9]+ - font\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("start it in the game's folder")));
}

// A gl.Begin left open makes OpenGL draw nothing of what the engine draws
// next, and a list left open takes what the script draws: the log says so
// once, with the line of the call that entered it or opened the list, and
// the game goes on as before.
TEST_F(Dovrik, ABeginOrListLeftOpenIsNamedOnceWithItsLine) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* render;  // its body
    const char* named;   // the line logged once, or "" for none
  };
  const char* const kLeftOpen[] = {"with no gl.End yet", "with no gl.EndList yet"};
  const Case cases[] = {
      {"gl.Begin('QUADS') text:Render()",
       "A text frame was drawn inside the Begin entered by gl.Begin at data/wrap.lua:LINE, with "
       "no gl.End yet: OpenGL draws none of its text"},
      {"gl.Begin('QUADS') FancyTextFrame_Make('fancy'):Render()",
       "A text frame was drawn inside the Begin entered by gl.Begin at data/wrap.lua:LINE, with "
       "no gl.End yet: OpenGL draws none of its text"},
      {"gl.Begin('LINES') gl.Vertex(0, 0)",
       "render returned inside the Begin entered by gl.Begin at data/wrap.lua:LINE, with no "
       "gl.End yet: OpenGL draws nothing else until one comes, text frames and the frame-time "
       "bars included"},
      // A list that holds a Begin without its End leaves OpenGL inside it.
      {"if not list then list = gl.GenLists(1) gl.NewList(list, 'COMPILE') "
       "gl.Begin('TRIANGLES') gl.EndList() end gl.CallList(list)",
       "render returned inside the Begin entered by gl.CallList at data/wrap.lua:LINE, with no "
       "gl.End yet: OpenGL draws nothing else until one comes, text frames and the frame-time "
       "bars included"},
      {"gl.NewList(5000, 'COMPILE') gl.Rect(0, 0, 9, 9)",
       "render returned inside list 5000, opened by gl.NewList at data/wrap.lua:LINE, with no "
       "gl.EndList yet: what the script draws goes into the list, and OpenGL draws none of it, "
       "until one comes"},
      {"gl.NewList(5000, 'COMPILE_AND_EXECUTE') gl.Rect(0, 0, 9, 9)",
       "render returned inside list 5000, opened by gl.NewList at data/wrap.lua:LINE, with no "
       "gl.EndList yet: what the script draws goes into the list as well, which grows every "
       "frame until one comes"},
      {"gl.Begin('QUADS') gl.End() text:Render()", ""},
      {"gl.NewList(5000, 'COMPILE') text:Render() gl.EndList()", ""},
  };
  const std::string head = std::string(kQuietGame) +
                           "local text = TextFrame_Make('hello')\n"
                           "text:UpdateSize(200, 40) text:SetPosition(10, 10, 0, 0, 1023, 767)\n"
                           "local list, frames = nil, 0\n"
                           "function render()\n";
  const std::string line = std::to_string(LinesOf(head.c_str()) + 1);
  for (const Case& c : cases) {
    // UI_Loop ends each frame's Begin: the same mistake, every frame.
    game_.File("data/wrap.lua", head + "  " + c.render +
                                    "\nend\n"
                                    "function UI_Loop()\n"
                                    "  gl.End() frames = frames + 1\n"
                                    "  if frames == 4 then print('frames drawn') TriggerExit() end\n"
                                    "end\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 0) << c.render << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr("frames drawn\n"));
    std::string named = c.named;
    if (!named.empty()) named.replace(named.find("LINE"), 4, line);
    const size_t at = run.err.find("] " + named + "\n");
    if (named.empty()) {
      for (const char* left_open : kLeftOpen) {
        EXPECT_THAT(run.err, testing::Not(HasSubstr(left_open))) << c.render;
      }
    } else {
      ASSERT_NE(at, std::string::npos) << c.render << "\n" << run.err;
      for (const char* left_open : kLeftOpen) {
        EXPECT_EQ(run.err.find(left_open, at + named.size()), std::string::npos)
            << c.render << "\n" << run.err;
      }
    }
  }
}

// "not enough memory" carries no position of its own: the log adds the
// script's line, and the call dovrik made. The game limits its own address
// space a little above what it holds, then asks for far more: at once in
// its main chunk, and from a compiled loop in UI_Loop.
TEST_F(Dovrik, RunningOutOfMemoryNamesTheScriptsLine) {
  REQUIRE_DISPLAY();
  if (kIsSanitizerBuild) GTEST_SKIP() << "the sanitizer's allocator ends the process instead";
  const std::string head =
      std::string(kQuietGame) +
      "local new = require('table.new')\n"
      "function limit()\n"
      "  local pid, size = io.open('/proc/self/stat'):read('*n')\n"
      "  for line in io.lines('/proc/self/status') do\n"
      "    size = size or tonumber(line:match('^VmSize:%s*(%d+)'))\n"
      "  end\n"
      "  local as = (size + 256 * 1024) * 1024\n"
      "  assert(os.execute(('prlimit --pid %d --as=%d'):format(pid, as)) == 0)\n"
      "end\n";
  const int line = LinesOf(head.c_str()) + 1;
  struct Case {
    std::string script;
    std::string named;
    const char* then;  // the engine's own line after it
  };
  const Case cases[] = {
      {"limit() local t = new(2^27, 0)\n",
       "not enough memory (at data/wrap.lua:" + std::to_string(line) + ")",
       "Error at Orvane/core:"},
      {"function UI_Loop()\n"
       "  limit()\n"
       "  for i = 1, 100 do last = new(1 + math.floor(i / 90) * 2^26, 0) end\n"
       "end\n",
       "not enough memory (at data/wrap.lua:" + std::to_string(line + 2) +
           ", in dovrik's call of UI_Loop)",
       "Error at Orvane/core:"},
  };
  for (const Case& c : cases) {
    game_.File("data/wrap.lua", head + c.script);
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << c.script << run.err;
    const size_t named = run.err.find("] " + c.named + "\n");
    ASSERT_NE(named, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.then, named), std::string::npos) << run.err;
  }
}

// A call no overload takes raises luabind's list of candidates, then Lua's
// own argument error naming the argument and the script's line, whichever
// generic_wrap passes it on: the one-line one, or the guide's with a
// traceback.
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
      {"b2.World(b2.Vec2(0, 0), true):CreateJoint('not a joint def')",
       "bad argument #1 to 'CreateJoint' (JointDef or nil expected, got string)"},
      // A constructor is named as the script called it.
      {"b2.Vec2('1', '2')", "bad argument #1 to 'b2.Vec2' (number expected, got string)"},
      {"TextFrame_Make(42)", "bad argument #1 to 'TextFrame_Make' (string expected, got number)"},
      {"FancyTextFrame_Make(3.5)",
       "bad argument #1 to 'FancyTextFrame_Make' (string expected, got number)"},
      {"TextFrame_Make('a'):SetText(5)", "bad argument #1 to 'SetText' (string expected, got number)"},
      {"GetScreenX(5)", "'GetScreenX' takes 0 argument(s), not 1"},
  };
  const std::string traceback_wrap =
      "function generic_wrap(f, ...)\n"
      "  local co = coroutine.create(f)\n"
      "  local results = { coroutine.resume(co, ...) }\n"
      "  if not results[1] then error(debug.traceback(co, results[2]), 0) end\n"
      "  if coroutine.status(co) ~= \"dead\" then\n"
      "    error(debug.traceback(co, \"attempt to yield from outside a coroutine\"), 0)\n"
      "  end\n"
      "  return unpack(results, 2, table.maxn(results))\n"
      "end\n";
  for (const std::string& wrap : {std::string(), traceback_wrap}) {
    for (const Case& c : cases) {
      const std::string head = wrap + kQuietGame;
      game_.File("data/wrap.lua", head + "function UI_Loop()\n  " + c.call + "\nend\n");
      Outcome run = Start({"--noreport"});
      EXPECT_EQ(run.status, 1) << c.call;
      const std::string line = std::to_string(LinesOf(head.c_str()) + 2);
      const size_t crash = run.err.find("] Crash\n");
      ASSERT_NE(crash, std::string::npos) << run.err;
      // The message's first line, the forms on lines of their own, then the
      // description.
      const size_t first = run.err.find("] No matching overload found, candidates:\n", crash);
      ASSERT_NE(first, std::string::npos) << run.err;
      const size_t named = run.err.find("\ndata/wrap.lua:" + line + ": " + c.named + "\n", first);
      ASSERT_NE(named, std::string::npos) << run.err;
      EXPECT_EQ(run.err.substr(first, named - first).find("\n["), std::string::npos) << run.err;
    }
  }
}

}  // namespace
