// The dovrik executable run as a player would run it: from a folder that
// holds a small game in data/, written by each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "RunProgram.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

TEST_F(Dovrik, HelpListsTheFlagsWithoutOpeningAWindow) {
  const char kHelp[] =
      "note: CLI help does not really exist in any meaningful enduser fashion, sorry, but that's "
      "OK 'cause there aren't really any usable enduser parameters\n"
      "addrline: Call addr2line for stack traces\n"
      "help: Get help\n"
      "report: Attempt to report errors\n";
  Outcome from_command_line = Start({"--help"}, false);
  EXPECT_EQ(from_command_line.status, 0);
  EXPECT_EQ(from_command_line.out, kHelp);
  EXPECT_THAT(from_command_line.err, HasSubstr("] help: Get help\n"));

  game_.File("Orvane/settings", "# from the settings file\nhelp\n");
  Outcome from_settings = Start({}, false);
  EXPECT_EQ(from_settings.status, 0);
  EXPECT_EQ(from_settings.out, kHelp);
}

TEST_F(Dovrik, RunsTheGameUntilItAsksToExit) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGame);
  Outcome run = Start({"--noreport", "extra", "--not-a-flag"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Flags are gone; what follows the first plain argument stays.
  EXPECT_THAT(run.err, HasSubstr("init cygwin " DOVRIK_PATH " extra --not-a-flag\n"));
  EXPECT_THAT(run.err, ContainsRegex("gcstep of the last frame\n.*snapshot asked\n"
                                     ".*lua closing\n.*lua closed\n"
                                     ".*\\(sys uninit\\) .*exiting\n$"));
}

// LeakSanitizer's tracer crashing as dovrik exits ends the test with that as
// its only failure, so that the sanitizer run can run the test once more;
// any report beside it, or another status, leaves the run to the test.
TEST_F(Dovrik, TracerCrashAtExitEndsTheTestAlone) {
  const std::string tracer =
      "Tracer caught signal 11: addr=0x7f00 pc=0x7f01 sp=0x7f02\n"
      "==7==LeakSanitizer has encountered a fatal error.\n";
  struct Case {
    const char* what;
    int status;
    std::string err;
    bool crashed;
  };
  const int sanitizer = kSanitizerStatus;
  const Case cases[] = {
      {"the tracer alone", sanitizer, "frame 3\n" + tracer, true},
      {"another status", 3, tracer, false},
      {"the engine's failure status", 1, tracer, false},
      {"no fatal error after it", sanitizer, "Tracer caught signal 11\n", false},
      {"a leak report", sanitizer, "==7==ERROR: LeakSanitizer: detected memory leaks\n" + tracer,
       false},
      {"an AddressSanitizer report", sanitizer, "==7==ERROR: AddressSanitizer: SEGV\n" + tracer,
       false},
      {"an undefined-behaviour report", sanitizer,
       "a.cpp:3:5: runtime error: overflow\n" + tracer, false},
  };
  for (const Case& c : cases) {
    Outcome run;
    run.status = c.status;
    run.err = c.err;
    EXPECT_EQ(TracerCrashedAtExit(run), c.crashed) << c.what;
  }
  // A real report of the sanitizer build, from a planted signed overflow,
  // with the tracer's crash after it.
  if (kIsSanitizerBuild) {
    Outcome overflow;
    overflow.status = RunProgramForOutput({SIGNED_OVERFLOW_PATH, "1"}, &overflow.err);
    EXPECT_EQ(overflow.status, StatusesOfTheGuide().sanitizer_report) << overflow.err;
    EXPECT_THAT(overflow.err, HasSubstr("runtime error: signed integer overflow"));
    overflow.err += tracer;
    EXPECT_FALSE(TracerCrashedAtExit(overflow)) << overflow.err;
  }

  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", "io.stderr:write([[" + tracer + "]]) os.exit(" +
                                 std::to_string(kSanitizerStatus) + ")\n");
  try {
    Start({"--noreport"});
    ADD_FAILURE() << "the run did not end the test";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(),
                testing::StartsWith(std::string(kTracerCrashedInDovrik) + ":\n" + tracer));
  }
}

TEST_F(Dovrik, GuiFontFromTheWorkingFolderElseFromData) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", kGame);
  remove(game_.Path("data/Zuror.ttf").c_str());
  game_.File("Zuror.ttf", ReadFile(kFontFile));
  EXPECT_EQ(Start({"--noreport"}).status, 0);

  remove(game_.Path("Zuror.ttf").c_str());
  game_.File("data/Zuror.ttf", "not a font");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("Error at Orvane/core:[0-9]+ - font\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("init cygwin")));
}

TEST_F(Dovrik, WindowCarriesTheProgramIcon) {
  REQUIRE_DISPLAY();
  // The game asks the X server about its own window; every dovrik window
  // has the same title and the same icon.
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "function UI_Loop() os.execute('xprop -name Dovrik _NET_WM_ICON > icon.txt') "
                 "TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFile(game_.Path("icon.txt")), HasSubstr("Icon (32 x 32)"));
}

TEST_F(Dovrik, KeysReachUIKeyAndF12ReloadsTheScriptOnce) {
  REQUIRE_DISPLAY();
  // The game focuses its own window (found by its process id) and types on
  // it.
  game_.File("data/wrap.lua",
             std::string(kQuietGame) +
             "function wrap_init() print('state started') end\n"
             "function fuckshit() return 'frames=' .. frames end\n"
             "function de_fuckshit(s) reloaded = true print('restored ' .. s) end\n"
             "function UI_Key(k, c, e) print('key', k, c, e) end\n"
             "frames = 0\n"
             "function UI_Loop()\n"
             "  frames = frames + 1\n"
             "  if not reloaded and frames == 3 then\n" +
             TypeOnItsWindow({"a", "F12"}) +
             "  end\n"
             "  if reloaded and frames == 5 then TriggerExit() end\n"
             "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("key\ta\ta\tpress\n.*key\ta\ta\trelease\n"
                                     ".*lua closing\n.*lua closed\n.*state started\n"
                                     ".*restored frames=[0-9]+\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("key\tnil\tnil")));  // F12 has no name
  EXPECT_THAT(run.err, testing::Not(ContainsRegex("restored.*restored")));
}

TEST_F(Dovrik, ScreenshotIsTheLastFrameShownUpright) {
  REQUIRE_DISPLAY();
  // A pixel-pack buffer that the script left bound must not take the picture.
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "function render() return true end\n"  // the engine's test board
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  if frames == 3 then\n"
                 "    print('no folder', ScreenshotTo('no/such/folder/shot.png'))\n"
                 "    print('shot', ScreenshotTo('shot.png'))\n"
                 "    local buffer = gl.GenBuffers(1)[1]\n"
                 "    gl.BindBuffer('PIXEL_PACK_BUFFER', buffer)\n"
                 "    gl.BufferData('PIXEL_PACK_BUFFER', 'UNSIGNED_BYTE', {0}, 'STREAM_READ')\n"
                 "    print('packed shot', ScreenshotTo('packed.png'))\n"
                 "    TriggerExit()\n"
                 "  end\n"
                 "end\n");
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    gl_driver_ = driver;
    game_.File("shot.png", "an older file");
    game_.File("packed.png", "an older file");
    Outcome run = Start({"--noreport"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("no folder\tfalse\n.*screeny 1024x768\n.*shot\ttrue\n"
                                       ".*packed shot\ttrue\n"));

    for (const char* file : {"shot.png", "packed.png"}) {
      SCOPED_TRACE(file);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, game_.Path(file).c_str()));
      EXPECT_EQ(image.width, 1024u);
      EXPECT_EQ(image.height, 768u);
      EXPECT_EQ(image.format, unsigned(PNG_FORMAT_RGBA));
      image.format = PNG_FORMAT_RGBA;
      std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
      auto pixel = [&](int x, int y) {
        const unsigned char* p = &pixels[(size_t(y) * 1024 + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
               "," + std::to_string(p[3]);
      };
      // The board's top left cell is red, the one right of it white; the
      // window's top rows are above the board.
      EXPECT_EQ(pixel(258, 283), "255,0,0,255");
      EXPECT_EQ(pixel(310, 283), "255,255,255,255");
      EXPECT_EQ(pixel(310, 334), "255,0,0,255");
      EXPECT_EQ(pixel(258, 10), "0,0,0,255");
    }
  }
}

TEST_F(Dovrik, LuaErrorInTheFrameLoopEndsWithStatusOne) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kGame) + "function UI_Loop(ms) error('loop broke') end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("core: *[0-9]+\\] Crash\n.*wrap.lua:8: loop broke\n"
                                     ".*snapshot asked\n.*Error at Orvane/core:[0-9]+ - 0\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("lua closing")));
}

TEST_F(Dovrik, ErrorInStartUpScriptReportsTheCheckFirst) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua", std::string(kGame) + "function wrap_init() error('no init') end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("Error at Orvane/core:[0-9]+ - 0\n.*wrap.lua:8: no init\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("snapshot asked")));
}

TEST_F(Dovrik, SampleGameRunsAndItsErrorsCarryATraceback) {
  REQUIRE_DISPLAY();
  const std::string wrap = SampleGame();
  ASSERT_FALSE(wrap.empty());
  game_.File("data/wrap.lua", wrap);
  Outcome run = Start({"--noreport", "quit-after=5"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Dovrik sample on cygwin, screen 1024x768\n"));
  EXPECT_THAT(run.err, ContainsRegex("leaving after 5 frames\n.*exiting\n$"));

  game_.File("data/wrap.lua", wrap + "function game:update() error('bad update') end\n");
  run = Start({"--noreport"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, ContainsRegex("Crash\n.*bad update\nstack traceback:\n"
                                     "(\t[^\n]*\n)*\t[^\n]*in function 'update' in frame \\(game\\)"));
}

TEST_F(Dovrik, SampleGameShowsItsTextureEchoesKeysAndKeepsThemOverAReload) {
  REQUIRE_DISPLAY();
  // The sample game as shipped, with a driver that types on its window:
  // three keys to echo, the first twice quickly (the second a double press),
  // the bars' toggle, then F12.
  const std::string wrap =
      SampleGame("  if self.reloads == 0 and self.frames == 3 then\n" +
                 TypeOnItsWindow({"q", "q", "Up", "space", "b", "F12"}) +
                 "  end\n"
                 "  if self.reloads == 1 then TriggerExit() end\n");
  ASSERT_FALSE(wrap.empty());
  game_.File("data/crate.png",
             picturetest::Png(30, 20, [](int x, int y) { return picturetest::Rgba{x, y, 7, 200}; }));
  game_.File("data/wrap.lua", wrap);
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Texture <texture \"crate\">: 30x20, stored as 32x32, "
                                 "top left pixel #000007c8\n"));
  EXPECT_THAT(run.err, ContainsRegex("keys: q\n.*keys: q q\n.*keys: q q arrow_up\n"
                                     ".*keys: q q arrow_up ' '\n"
                                     ".*keys: q q arrow_up ' ' b\n.*frame-time bars on\n"
                                     ".*lua closing\n.*lua closed\n"
                                     ".*reloaded at frame [0-9]+ \\(reload 1\\), "
                                     "keys kept: q q arrow_up ' ' b\n"));
  EXPECT_THAT(run.err, testing::Not(ContainsRegex("keys: [^\n]*F12")));
}

TEST_F(Dovrik, SampleGameTurnsItsTextureOverTheTextThroughGl) {
  REQUIRE_DISPLAY();
  // The screenshot that the P key takes.
  const std::string wrap = SampleGame(
      "  if self.frames == 4 then self:screenshot() TriggerExit() end\n");
  ASSERT_FALSE(wrap.empty());
  game_.File("data/crate.png", picturetest::Png(30, 20, {40, 160, 220, 255}));
  game_.File("data/wrap.lua", wrap);
  for (const char* driver : kGlDrivers) {
    SCOPED_TRACE(driver);
    gl_driver_ = driver;
    Outcome run = Start({"--noreport"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(run.err, saved, std::regex("screenshot saved to ([^\n]+)\n")))
        << run.err;
    picturetest::DecodedPng shot;
    ASSERT_TRUE(picturetest::DecodePng(ReadFile(saved[1]), &shot));
    EXPECT_EQ(remove(saved[1].str().c_str()), 0);
    auto pixel = [&shot](int x, int y) {
      const picturetest::Rgba p = shot.At(x, y);
      return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    };
    // The crate turns about its middle, on the right half way down: the
    // middle is the crate's colour at any angle, and 60 pixels out is beyond
    // any of its corners (45 by 30 from the middle).
    EXPECT_EQ(pixel(1024 - 240, 384), "40,160,220");
    EXPECT_EQ(pixel(1024 - 240 + 60, 384 + 60), "0,0,0");
  }
}

TEST_F(Dovrik, TexturesAndGlObjectsOfTheScript) {
  REQUIRE_DISPLAY();
  auto pixel = [](int x, int y) { return picturetest::Rgba{x, y, 7, 200}; };
  game_.File("data/stone.png", picturetest::Png(30, 20, pixel));
  game_.File("data/pebble.jpg", picturetest::Png(8, 8, pixel));
  game_.File("pebble.png", picturetest::Png(4, 4, pixel));
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "function UI_Loop()\n"
                 "  frames = frames + 1\n"
                 "  local t = Texture('stone')\n"
                 "  if frames == 1 then\n"
                 "    print(t:GetWidth(), t:GetHeight(), t:GetInternalWidth(), "
                 "t:GetInternalHeight(), tostring(t))\n"
                 "    print(string.format('%.0f', t:GetPixel(29, 19)), "
                 "Texture('pebble'):GetWidth(), Texture('missing'))\n"
                 "  end\n"
                 "  t:SetTexture()\n"
                 "  SetNoTexture()\n"
                 "  -- a new object of each kind every frame, dropped at once\n"
                 "  local objects = { GlListID(), GlShader('VERTEX_SHADER'), "
                 "GlShader('FRAGMENT_SHADER'), GlProgram(), GlFramebuffer(), "
                 "GlRenderbuffer(), GlTexture() }\n"
                 "  if frames == 10 then TriggerExit() end\n"
                 "end\n"
                 "function gcstep() collectgarbage() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("] 30\t20\t32\t32\t<texture \"stone\">\n"));
  EXPECT_THAT(run.err, HasSubstr("] " + std::to_string(29 + 256 * 19 + 65536 * 7 +
                                                      16777216LL * 200) +
                                 "\t8\tnil\n"));
  EXPECT_THAT(run.err, ContainsRegex("(core_glutil: *[0-9]+\\] Orvane texid [0-9]+\n\n(.|\n)*){10}"));
}

// The key queries in the frames in which xdotool's keys arrive: pressed is
// true exactly in the frames in which UI_Key got a press of that name, not
// while the key is held and repeats, and both queries know every name that
// UI_Key gives ("delete" is the Delete key, not D). The game types on its own
// window in the background, holding Delete and s until they repeat.
TEST_F(Dovrik, KeyQueriesFollowThePressesUIKeyGets) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kQuietGame) +
             "function fuckshit() return 'state' end\n"
             "names = {'delete', 'f2', 's'}\n"
             "pressed_now, pressed_frames, released = {}, {}, {}\n"
             "function UI_Key(k, c, e)\n"
             "  if not k then return end\n"
             "  if e == 'press' or e == 'press_double' then\n"
             "    pressed_now[k] = true\n"
             "    if not (IsKeyDownFrame(k) and WasKeyPressed_Frame(k)) then\n"
             "      print('press not seen', k)\n"
             "    end\n"
             "  elseif e == 'release' then\n"
             "    released[k] = true\n"
             "  end\n"
             "end\n"
             "frames = 0\n"
             "function UI_Loop(ms)\n"
             "  frames = frames + 1\n"
             "  for _, n in ipairs(names) do\n"
             "    if WasKeyPressed_Frame(n) ~= (pressed_now[n] == true) then\n"
             "      print('pressed differs', n, frames)\n"
             "    end\n"
             "    if pressed_now[n] then pressed_frames[n] = (pressed_frames[n] or 0) + 1 end\n"
             "  end\n"
             "  if IsKeyDownFrame('d') or IsKeyDownFrame('f') then print('a letter is down') end\n"
             "  pressed_now = {}\n"
             "  if released.delete and released.f2 and released.s then\n"
             "    print('pressed frames', pressed_frames.delete, pressed_frames.f2, "
             "pressed_frames.s)\n"
             "    TriggerExit()\n"
             "  end\n"
             "  if frames == 3 then\n" +
             TypeOnItsWindow({"Delete", "F2", "s"}, {"Delete", "s"}) +
             "  end\n"
             "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, ContainsRegex("pressed frames\t[1-9][0-9]*\t[1-9][0-9]*\t[1-9][0-9]*\n"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("press not seen")));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("pressed differs")));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("a letter is down")));
}

// A text's size is a fraction of the window's height: when the window is
// resized from outside, a frame whose size was set once follows it as one
// set every frame does, and a fancy frame follows at its own size. The game
// resizes its own window (found by its process id) and waits until the frame
// sized every frame shows the new height.
TEST_F(Dovrik, TextSizedOnceFollowsTheWindowHeight) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kQuietGame) +
             "local once, every = TextFrame_Make('Hj'), TextFrame_Make('Hj')\n"
             "local fancy = FancyTextFrame_Make('Hj')\n"
             "once:SetTextSize(0.3)\n"
             "local frames, first = 0, nil\n"
             "function render()\n"
             "  frames = frames + 1\n"
             "  every:SetTextSize(0.3)\n"
             "  for _, f in ipairs({once, every, fancy}) do\n"
             "    f:UpdateSize(GetScreenX(), GetScreenY())\n"
             "    f:Render()\n"
             "  end\n"
             "  local heights = once:GetHeight() .. ' ' .. every:GetHeight() .. ' ' .. "
             "fancy:GetHeight()\n"
             "  if frames == 3 then\n"
             "    first = every:GetHeight()\n"
             "    print('before ' .. heights)\n"
             "    local pid = io.open('/proc/self/stat'):read('*n')\n"
             "    os.execute('(pid=' .. pid .. [[; " +
             FindOwnWindow() +
             "until xdotool windowsize $w 800 600; do sleep 0.02; done) >/dev/null 2>&1 &]])\n"
             "  elseif first and every:GetHeight() ~= first then\n"
             "    print('after ' .. heights)\n"
             "    TriggerExit()\n"
             "  end\n"
             "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::smatch before, after;
  ASSERT_TRUE(std::regex_search(run.err, before, std::regex("before (\\d+) (\\d+) (\\d+)\n")))
      << run.err;
  ASSERT_TRUE(std::regex_search(run.err, after, std::regex("after (\\d+) (\\d+) (\\d+)\n")))
      << run.err;
  EXPECT_EQ(before[1], before[2]);
  EXPECT_EQ(after[1], after[2]) << "a size set once kept the old window's pixels";
  EXPECT_LT(std::stoi(after[2]), std::stoi(before[2]));
  EXPECT_LT(std::stoi(after[3]), std::stoi(before[3])) << "the fancy frame kept its pixels";
}

// Text frames placed at the ends of the int range draw without overflowing
// (the sanitizer build ends the game on an overflow).
TEST_F(Dovrik, TextFramesAtTheEndsOfTheIntRangeDraw) {
  REQUIRE_DISPLAY();
  game_.File("data/wrap.lua",
             std::string(kGame) +
                 "function wrap_init()\n"
                 "  text = TextFrame_Make('Far away')\n"
                 "  fancy = FancyTextFrame_Make('Far \\1U\\1away\\1/U\\1\\nand \\1S3\\1beyond')\n"
                 "  text:UpdateSize(1024, 768)\n"
                 "  fancy:UpdateSize(1024, 768)\n"
                 "end\n"
                 "local big, small = 2147483647, -2147483648\n"
                 "places = {{big, big, small, small, big, big},\n"
                 "          {small, small, small, small, big, big},\n"
                 "          {big, small, small, small, big, big},\n"
                 "          {small, big, small, small, big, big}}\n"
                 "function render()\n"
                 "  for _, p in ipairs(places) do\n"
                 "    text:SetPosition(unpack(p))\n"
                 "    text:Render()\n"
                 "    fancy:SetPosition(unpack(p))\n"
                 "    fancy:Render()\n"
                 "  end\n"
                 "  if frames == 2 then print('drawn at the ends') end\n"
                 "end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("drawn at the ends\n"));
}

}  // namespace
