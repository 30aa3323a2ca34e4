// Every Lua example of the guide (docs/*.md and README.md), run by dovrik as
// a game or inside one. A block is named by the HTML comment
// "<!-- example: NAME -->" on the line above it; the table below says, per
// name, what the test puts around the block, what it does to the running
// game and what the run must show. The document keeps the block as the
// reader sees it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "engine/DovrikFixture.h"

namespace {

using testing::ContainsRegex;

struct LuaBlock {
  std::string file;  // relative to the source tree
  int line = 0;      // of the opening fence
  std::string name;  // from the marker above it; empty without one
  std::string code;
};

// The name that a marker line gives, or the empty string.
std::string MarkedName(const std::string& line) {
  static const std::string kOpen = "<!-- example: ", kClose = " -->";
  if (line.size() <= kOpen.size() + kClose.size() || line.compare(0, kOpen.size(), kOpen) != 0 ||
      line.compare(line.size() - kClose.size(), kClose.size(), kClose) != 0) {
    return "";
  }
  return line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
}

// The ```lua blocks of a markdown text, each with the name its marker gives.
std::vector<LuaBlock> LuaBlocks(const std::string& file, const std::string& text) {
  std::vector<LuaBlock> blocks;
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```lua") continue;
    LuaBlock block{file, int(i) + 1, "", ""};
    size_t above = i;
    while (above > 0 && lines[above - 1].empty()) --above;
    if (above > 0) block.name = MarkedName(lines[above - 1]);
    for (++i; i < lines.size() && lines[i] != "```"; ++i) block.code += lines[i] + "\n";
    blocks.push_back(block);
  }
  return blocks;
}

// Every Lua block of the guide, in document order.
std::vector<LuaBlock> GuideBlocks() {
  std::vector<std::string> files = {"README.md"};
  if (DIR* docs = opendir(SourcePath("docs").c_str())) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(docs)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) names.push_back(name);
    }
    closedir(docs);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.push_back("docs/" + name);
  }
  std::vector<LuaBlock> blocks;
  for (const std::string& file : files) {
    for (LuaBlock& block : LuaBlocks(file, SourceFile(file))) blocks.push_back(block);
  }
  return blocks;
}

// Where the block stands in the game.
enum class Setting {
  kWholeGame,    // the block is all of wrap.lua
  kInAGame,      // after a game that defines every function the engine calls, doing nothing
  kInAFunction,  // the same, with the block as a function's body (a module's chunk)
  kAtTheTop,     // first in wrap.lua, so that its lines keep their numbers; the game after it
};

// Sounds the game plays are logged, so that a run can be checked.
constexpr char kLoggedSounds[] =
    "local play_sound = PlaySound_Core\n"
    "function PlaySound_Core(name, volume)\n"
    "  print('played', name, volume)\n"
    "  return play_sound(name, volume)\n"
    "end\n";

struct Pixel {
  int x, y;
  picturetest::Rgba rgba;
};

// A rectangle of the screenshot in which something other than black shows.
struct Lit {
  int x1, y1, x2, y2;
};

struct Example {
  const char* name;
  Setting setting = Setting::kInAGame;
  const char* before = "";  // the name of a block that runs first, in the same game
  // Lua run after the block, before the driver starts.
  const char* setup = "";
  // The milliseconds the driver hands the block's UI_Loop: a Lua expression
  // of `frame` (counting from 1 in each Lua state) and the real `ms`.
  const char* ms = "ms";
  // Lua that the driver runs in every frame after the block's UI_Loop.
  const char* each_frame = "";
  // xdotool key names typed on the window, separated by blanks, one entry
  // per Lua state: the first in the first state, the next after F12
  // reloaded it, and so on.
  std::vector<const char*> typed = {};
  int frames = 5;  // the driver ends the game after this many frames
  int status = 0;
  const char* log = "";     // a regex that the log must contain
  const char* absent = "";  // and one that it must not
  // Of a screenshot taken in the last frame.
  std::vector<Pixel> pixels = {};
  std::vector<Lit> lit = {};
  // Files of the game folder: a path and what it holds, where "block:NAME"
  // stands for the Lua block of that name.
  std::vector<std::pair<const char*, std::string>> files = {};
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The driver, after the block: it counts the frames of each Lua state,
// types the state's keys on the window once, and ends the game after a
// number of frames, or, where it types, a few frames after the last of the
// state's keys came and went (a state whose keys end with F12 goes on in
// the next). The states of a run are counted in a file, as F12 starts the
// script afresh.
std::string Driver(const Example& example) {
  std::string typing, releases = "{";
  for (size_t i = 0; i < example.typed.size(); ++i) {
    const std::vector<std::string> keys = Words(example.typed[i]);
    typing += std::string(i ? "  elseif" : "  if") + " driver_state == " + std::to_string(i + 1) +
              " then\n" + TypeOnItsWindow(keys);
    releases += std::to_string(std::count_if(keys.begin(), keys.end(),
                                             [](const std::string& k) { return k != "F12"; })) +
                ",";
  }
  if (!typing.empty()) typing += "  end\n";
  releases += "}";
  const bool shot = !example.pixels.empty() || !example.lit.empty();
  const int frames = example.typed.empty() ? example.frames : -1;
  return std::string("\n-- The test's driver.\n") + example.setup +
         "\n"
         "local states = io.open('driver-states')\n"
         "driver_state = (states and states:read('*n') or 0) + 1\n"
         "if states then states:close() end\n"
         "states = io.open('driver-states', 'w') states:write(driver_state) states:close()\n"
         "local frame, released, last, block_loop, block_key = 0, 0, nil, UI_Loop, UI_Key\n"
         "local releases_due = (" + releases + ")[driver_state] or 0\n"
         "function UI_Key(k, c, e)\n"
         "  if e == 'release' then released = released + 1 end\n"
         "  return block_key(k, c, e)\n"
         "end\n"
         "local function type_keys()\n" +
         typing +
         "end\n"
         "function UI_Loop(ms)\n"
         "  frame = frame + 1\n"
         "  ms = " +
         example.ms +
         "\n"
         "  block_loop(ms)\n" +
         example.each_frame +
         "\n"
         "  if frame == 3 then type_keys() end\n"
         "  if not last and releases_due > 0 and released >= releases_due then last = frame end\n"
         "  if frame == " +
         std::to_string(frames) + " or frame == (last or -10) + 5 then\n" +
         (shot ? "    print('driver: screenshot', ScreenshotTo('shot.png'))\n" : "") +
         "    TriggerExit()\n"
         "  end\n"
         "end\n";
}

std::string WrapLua(const Example& example, const std::string& before, const std::string& block) {
  const std::string game = std::string(kQuietGame) + kLoggedSounds + before;
  switch (example.setting) {
    case Setting::kWholeGame:
      return block + Driver(example);
    case Setting::kInAGame:
      return game + block + Driver(example);
    case Setting::kInAFunction:
      return game + "local chunk = (function()\n" + block + "end)()\n" + Driver(example);
    case Setting::kAtTheTop:
      return block + game + Driver(example);
  }
  return "";
}

const picturetest::Rgba kCrateBlue{40, 160, 220, 255};

const Example kExamples[] = {
    {.name = "first-game",
     .setting = Setting::kWholeGame,
     .typed = {"F12", "Escape"},
     .log = "started on cygwin\n(.|\n)*lua closing\n(.|\n)*started on cygwin\n"
            "(.|\n)*back after [0-9.]+ s\n(.|\n)*lua closed\n(.|\n)*exiting\n$",
     .absent = "Error at"},
    // Five frames of 5 ms, one of 50, one of a second and one of 10: the
    // steps follow the time, and the second is cut to a quarter.
    {.name = "fixed-steps",
     .before = "b2-world",
     .setup = "local real_world, steps = world, 0\n"
              "world = { Step = function(self, ...) steps = steps + 1 "
              "return real_world:Step(...) end }\n",
     .ms = "frame <= 5 and 5 or frame == 6 and 50 or frame == 7 and 1000 or 10",
     .each_frame = "  print('driver: frame', frame, 'steps', steps)",
     .frames = 8,
     .log = "frame\t5\tsteps\t1\n(.|\n)*frame\t6\tsteps\t4\n(.|\n)*frame\t8\tsteps\t19\n"},
    // The whole message, then a stack entry of the failing call's lines.
    {.name = "traceback-wrap",
     .each_frame = "  if frame == 2 then ShowMouseCursor(1) end",
     .status = 1,
     .log = "\\] No matching overload found, candidates:\nvoid ShowMouseCursor\\(bool\\)\n"
            "data/wrap\\.lua:[0-9]+: bad argument #1 to 'ShowMouseCursor' \\(boolean expected, "
            "got number\\)\nstack traceback:\n\t\\[C\\]: in function "
            "'ShowMouseCursor'\n\tdata/wrap\\.lua:[0-9]+: in function(.|\n)*"
            "Error at Orvane/core:[0-9]+ - 0\n+[^\n]*Stack entry:\n+[^\n]*\\]   script traceback:\n"
            "[^\n]*\\]     \\[C\\]: in function 'ShowMouseCursor'\n[^\n]*\\]     "
            "data/wrap\\.lua:[0-9]+: in function"},
    {.name = "failure-report",
     .setting = Setting::kAtTheTop,
     .status = 1,
     .log = "Error at Orvane/box2d:[0-9]+ - bwrap\n(.|\n)*Stack entry:\n+[^\n]*\\]   script "
            "traceback:\n[^\n]*\\]     \\[C\\]: in function 'DestroyBody'\n[^\n]*\\]     "
            "data/wrap\\.lua:3: in function (.|\n)*End of stack\n"},
    {.name = "error-report",
     .setting = Setting::kAtTheTop,
     .status = 1,
     .log = "Crash\n+[^\n]*data/wrap\\.lua:3: attempt to index local 'player' \\(a nil value\\)\n"
            "(.|\n)*Error at Orvane/core:[0-9]+ - 0\n+[^\n]*Stack entry:\n+[^\n]*\\]   script "
            "traceback:\n+[^\n]*\\]     data/wrap\\.lua:3: in function (.|\n)*End of stack\n"},
    {.name = "wrap-syntax-error",
     .setting = Setting::kWholeGame,
     .status = 1,
     .log = "data/wrap\\.lua:2: unexpected symbol near '='\n+[^\n]*Error at Orvane/core:[0-9]+ - 0\n+"
            "[^\n]*cannot open Orvane/wrap\\.lua: No such file or directory\n+[^\n]*Stack entry:\n+"
            "[^\n]*\\]   Orvane/wrap\\.lua was tried because data/wrap\\.lua failed with:\n+"
            "[^\n]*\\]     data/wrap\\.lua:2: unexpected symbol near '='\n+[^\n]*End of stack\n"},
    {.name = "exit-early",
     .setting = Setting::kAtTheTop,
     .status = 2,
     .log = "data/level.lua is missing\n(.|\n)*exiting with status 2 at the script's request\n",
     .absent = "lua closing|Error at"},
    {.name = "whole-numbers",
     .setting = Setting::kAtTheTop,
     .log = "false\tdata/wrap\\.lua:1: bad argument #1 to 'get_stack_entry' \\(number from "
            "-2147483648 to 2147483647 expected, got nan\\)\n"},
    // The second quick press is counted; it is a double press unless the
    // machine held xdotool back for longer than the double press lasts.
    {.name = "double-press",
     .typed = {"j j"},
     .log = "jump 1 \\(press\\)\n(.|\n)*jump 2 \\(press(_double)?\\)\n"},
    {.name = "key-queries",
     .typed = {"s"},
     .log = "played\tblip\t0.8\n",
     .absent = "played(.|\n)*played",
     .files = {{"data/blip.wav", SilentWav()}}},
    // The faces in three shades of the cube's colour: the top faces the
    // light most, the front less, the right not at all (the ambient fifth).
    {.name = "lit-cube",
     .pixels = {{500, 280, {182, 121, 40, 255}},
                {450, 420, {154, 103, 34, 255}},
                {650, 384, {46, 31, 10, 255}},
                {20, 20, {0, 0, 0, 255}}}},
    {.name = "3d-scene", .pixels = {{512, 384, {51, 204, 102, 255}}, {20, 20, {0, 0, 0, 255}}}},
    {.name = "circle-fan",
     .pixels = {{512, 384, {255, 204, 51, 255}}, {512, 420, {255, 204, 51, 255}},
                {512, 430, {0, 0, 0, 255}}}},
    {.name = "gl-objects", .frames = 4, .log = "\\] true\tfalse\n"},
    {.name = "textured-quad",
     .pixels = {{110, 110, kCrateBlue}, {100 + 28, 100 + 18, kCrateBlue}, {90, 90, {0, 0, 0, 255}}},
     .files = {{"data/crate.png", picturetest::Png(30, 20, kCrateBlue)}}},
    {.name = "text-frame", .lit = {{20, 20, 80, 50}}},
    {.name = "fancy-text", .lit = {{20, 60, 420, 110}}},
    {.name = "sounds",
     .log = "played\tblip\t1\n",
     .files = {{"data/blip.wav", SilentWav()}}},
    {.name = "level-module", .setting = Setting::kInAFunction},
    {.name = "require-level",
     .log = "floor at 1.5\n",
     .files = {{"data/level.lua", "block:level-module"}}},
    {.name = "b2-world", .log = "\\(1.60691e-08, 0.514931\\)\ttrue\n"},
    {.name = "b2-velocity", .log = "\\] 3.00 3.14\n"},
    {.name = "b2-restart", .log = "\\] \\(0, 4\\.91667\\)\n.*\\] \\(0, 10\\)\n"},
    // The crate rests on the ground, both in their colours; above it the
    // clear colour.
    {.name = "b2-draw",
     .pixels = {{512, 580, {255, 153, 51, 255}},
                {100, 620, {102, 102, 102, 255}},
                {512, 540, {0, 0, 0, 255}}}},
    {.name = "b2-bounce", .log = "\\] 5 hits, highest after the first 1.53 m\n"},
    {.name = "b2-refused",
     .log = "false\t[^\n]*b2.World:Step: timeStep must be a number from 0 to 10, not nan\n"},
    // The b2 example's crate, at rest, saved as the close begins.
    {.name = "save-at-close",
     .before = "b2-world",
     .log = "lua closing\n(.|\n)*saved 1.60691e-08 0.514931\n(.|\n)*lua closed\n"},
};

// Test names and messages show an example by its name.
void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

class GuideExample : public Dovrik, public testing::WithParamInterface<Example> {};

std::string TestName(const testing::TestParamInfo<Example>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

TEST_P(GuideExample, Runs) {
  REQUIRE_DISPLAY();
  const Example& example = GetParam();
  std::map<std::string, LuaBlock> blocks;
  for (const LuaBlock& block : GuideBlocks()) blocks[block.name] = block;
  auto found = blocks.find(example.name);
  ASSERT_TRUE(found != blocks.end()) << "no Lua block of the guide is marked as " << example.name;
  const LuaBlock& block = found->second;
  testing::ScopedTrace where(block.file.c_str(), block.line,
                             std::string("the guide's example ") + example.name);

  for (const auto& file : example.files) {
    const std::string& content = file.second;
    if (content.rfind("block:", 0) == 0) {
      auto other = blocks.find(content.substr(6));
      ASSERT_TRUE(other != blocks.end()) << "no Lua block of the guide is marked as " << content;
      game_.File(file.first, other->second.code);
    } else {
      game_.File(file.first, content);
    }
  }
  std::string before;
  if (*example.before) {
    auto first = blocks.find(example.before);
    ASSERT_TRUE(first != blocks.end()) << "no Lua block of the guide is marked as " << example.before;
    before = first->second.code;
  }
  game_.File("data/wrap.lua", WrapLua(example, before, block.code));
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, example.status) << run.err;
  if (*example.log) {
    EXPECT_THAT(run.err, ContainsRegex(example.log)) << run.err;
  }
  if (*example.absent) {
    EXPECT_THAT(run.err, testing::Not(ContainsRegex(example.absent))) << run.err;
  }
  if (!example.pixels.empty() || !example.lit.empty()) {
    picturetest::DecodedPng shot;
    ASSERT_TRUE(picturetest::DecodePng(ReadFile(game_.Path("shot.png")), &shot)) << run.err;
    for (const Pixel& want : example.pixels) {
      const picturetest::Rgba got = shot.At(want.x, want.y);
      EXPECT_TRUE(got.r == want.rgba.r && got.g == want.rgba.g && got.b == want.rgba.b)
          << "pixel (" << want.x << ", " << want.y << ") is " << got.r << "," << got.g << ","
          << got.b << ", not " << want.rgba.r << "," << want.rgba.g << "," << want.rgba.b;
    }
    for (const Lit& area : example.lit) {
      bool lit = false;
      for (int y = area.y1; y < area.y2 && !lit; ++y) {
        for (int x = area.x1; x < area.x2 && !lit; ++x) {
          const picturetest::Rgba p = shot.At(x, y);
          lit = p.r + p.g + p.b > 0;
        }
      }
      EXPECT_TRUE(lit) << "nothing shows from (" << area.x1 << ", " << area.y1 << ") to ("
                       << area.x2 << ", " << area.y2 << ")";
    }
  }
}

// Examples that type keys or take a screenshot are named apart: the focus
// must stay on their window, and no other window may cover the one whose
// front buffer is read. Each engine test has an X server of its own for it.
bool RunsAlone(const Example& example) {
  return !example.typed.empty() || !example.pixels.empty() || !example.lit.empty();
}

std::vector<Example> Examples(bool alone) {
  std::vector<Example> chosen;
  for (const Example& example : kExamples) {
    if (RunsAlone(example) == alone) chosen.push_back(example);
  }
  return chosen;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExample, testing::ValuesIn(Examples(false)), TestName);
INSTANTIATE_TEST_SUITE_P(GuideAlone, GuideExample, testing::ValuesIn(Examples(true)), TestName);

// The guide's generic_wrap with a traceback keeps where the game failed:
// in the message, and in the report's stack entry, which would otherwise
// name the wrapper's own line that raised the error anew; after a stack
// overflow too, for a failed check of an engine function, and for a yield.
TEST_F(Dovrik, TheGuidesTracebackWrapKeepsTheFailingLine) {
  REQUIRE_DISPLAY();
  std::string wrap;
  for (const LuaBlock& block : GuideBlocks()) {
    if (block.name == "traceback-wrap") wrap = block.code;
  }
  ASSERT_FALSE(wrap.empty()) << "no Lua block of the guide is marked as traceback-wrap";
  const std::string head = wrap + kQuietGame + "local function deep(n) return 1 + deep(n + 1) end\n";
  const std::string deep = std::to_string(LinesOf(head.c_str()));
  const std::string loop = std::to_string(LinesOf(head.c_str()) + 1);
  const std::string line = std::to_string(LinesOf(head.c_str()) + 2);
  const std::string in_loop = "data/wrap\\.lua:" + line + ": in function <data/wrap\\.lua:" + loop + ">";
  const std::string in_deep = "data/wrap\\.lua:" + deep + ": in function 'deep'";
  struct Case {
    const char* call;
    std::string message;  // a regex of the Lua error's message, if there is one
    std::vector<std::string> entry;  // the stack entry's first lines
  };
  const Case cases[] = {
      {"local player = nil print(player.x)",
       "data/wrap\\.lua:" + line + ": attempt to index local 'player' \\(a nil value\\)\n"
       "stack traceback:\n\t",
       {in_loop}},
      {"deep(1)", "data/wrap\\.lua:" + deep + ": stack overflow\nstack traceback:\n\t",
       {in_deep, in_deep}},
      {"b2.World(b2.Vec2(0, -10), true):DestroyBody(nil)", "",
       {"\\[C\\]: in function 'DestroyBody'", in_loop}},
      // A yield has no coroutine of the script's own to leave.
      {"coroutine.yield()",
       "data/wrap\\.lua:" + line + ": attempt to yield across C-call boundary\nstack traceback:\n\t",
       {"\\[C\\]: in function 'yield'", in_loop}},
  };
  for (const Case& c : cases) {
    game_.File("data/wrap.lua", head + "function UI_Loop(ms)\n  " + c.call + "\nend\n");
    Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, 1) << c.call;
    if (!c.message.empty()) {
      EXPECT_THAT(run.err, ContainsRegex("\\] Crash\n+[^\n]*\\] " + c.message)) << run.err;
    }
    std::string entry = "Stack entry:\n+[^\n]*\\]   script traceback:";
    for (const std::string& level : c.entry) entry += "\n[^\n]*\\]     " + level;
    EXPECT_THAT(run.err, ContainsRegex(entry + "\n")) << run.err;
  }
}

TEST(GuideExamples, EveryLuaBlockIsNamedOnceAndRun) {
  std::map<std::string, int> runs;
  for (const Example& example : kExamples) ++runs[example.name];
  std::map<std::string, int> seen;
  const std::vector<LuaBlock> blocks = GuideBlocks();
  ASSERT_FALSE(blocks.empty()) << "the guide has no Lua blocks in " << SourcePath("docs");
  for (const LuaBlock& block : blocks) {
    if (block.name.empty()) {
      ADD_FAILURE_AT(block.file.c_str(), block.line)
          << "a Lua block without a line \"<!-- example: NAME -->\" above it";
    } else if (runs[block.name] != 1) {
      ADD_FAILURE_AT(block.file.c_str(), block.line)
          << "the Lua block " << block.name << " has no entry of its own in the examples' table";
    } else if (++seen[block.name] > 1) {
      ADD_FAILURE_AT(block.file.c_str(), block.line)
          << "a second Lua block is marked as " << block.name;
    }
  }
  for (const auto& run : runs) {
    EXPECT_EQ(seen[run.first], 1) << "the example " << run.first << " has no block in the guide";
  }
}

// The source the guide quotes for the lines of `print` is the one they carry.
TEST_F(Dovrik, TheGuidesPrintSourceIsTheLogs) {
  REQUIRE_DISPLAY();
  const std::string guide = SourceFile("docs/scripting.md");
  std::smatch quoted;
  ASSERT_TRUE(std::regex_search(guide, quoted, std::regex("\\(as in\\s+`(core: +[0-9]+)`\\)")))
      << "docs/scripting.md quotes no source of print's lines";
  game_.File("data/wrap.lua", std::string(kQuietGame) +
                                  "function UI_Loop() print('printed') TriggerExit() end\n");
  Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, testing::HasSubstr(quoted.str(1) + "] printed\n")) << run.err;
}

}  // namespace
