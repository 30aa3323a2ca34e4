// The engine's own standard functions and its global module as a script
// sees them.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>

#include "Orvane/LuaFixture.h"
#include "Orvane/base/os.h"
#include "Orvane/script/lua_random.h"

namespace {

using CoreFunctions = LuaFixture;
using CoreFunctionsDeathTest = LuaFixture;

// The minimal standard sequence by plain 64-bit arithmetic, independent of
// the generator's overflow-free method.
std::vector<double> SeedValues(int64_t seed, int count) {
  std::vector<double> values;
  int64_t z = seed;
  for (int j = 0; j < count; ++j) {
    // z stays below 2^31 and 16807 is below 2^15, so the product stays under 2^46 and fits in
    // int64 without the generator's overflow-free method; seed 1 gives 16807 first.
    z = z * 16807 % 2147483647;
    // Subtracting one and dividing by 2147483646 maps states 1 to 2147483646 onto 0 to 1, so seed
    // 1 yields 16806 / 2147483646.
    values.push_back(static_cast<double>(z - 1) / 2147483646.0);
  }
  return values;
}

// Runs the chunk, reads its top value as a number and resets the stack to its height before the
// call, so repeated calls never leave results piled on the stack; a failing chunk's message is
// printed with the failed expectation.
double Number(const std::string& chunk) {
  int top = lua_gettop(L);
  EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
  double value = lua_tonumber(L, -1);
  lua_settop(L, top);
  return value;
}

TEST_F(CoreFunctions, RandomAfterSeedOneGivesTheRefilledFirstValue) {
  Start();
  std::vector<double> x = SeedValues(1, 4188);
  // These pin the helper itself: 16807 cubed mod 2147483647 is 1622650073, the third state, so its
  // value is that minus one over 2147483646.
  EXPECT_EQ(x[0], 16806 / 2147483646.0);
  EXPECT_EQ(x[2], 1622650072 / 2147483646.0);
  // The first draw after seeding is expected to be the first seeded value plus the 4188th, taken
  // mod 1, so a sum of 1.3 would give 0.3.
  double expected = x[0] + x[4187];
  if (expected >= 1) expected -= 1;
  EXPECT_EQ(Number("math.randomseed(1) return math.random()"), expected);
}

TEST_F(CoreFunctions, RandomArgumentsAndErrors) {
  Start();
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"math.random(1)", "1"},
      {"math.random(5, 5)", "5"},
      {"math.random(0)", "bad argument #1 to 'random' (interval is empty)"},
      {"math.random(6, 5)", "bad argument #2 to 'random' (interval is empty)"},
      {"math.random(1, 2, 3)", "wrong number of arguments"},
      {"math.random('x')", "bad argument #1 to 'random' (number expected, got string)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Reseeding before each case makes every case start from the same state, which the replay
    // below depends on.
    Run("math.randomseed(7)");
    // Not a tail call, so the error can name the function.
    EXPECT_THAT(Run(std::string("local r = ") + c.call + " return r"), testing::EndsWith(c.result));
    // Every call, failed or not, used up one number.
    double second = Number("return math.random()");
    // The number drawn after the case matches seed 7's second draw only if the case used exactly
    // one draw, whether it returned or raised an error.
    EXPECT_EQ(Number("math.randomseed(7) math.random() return math.random()"), second);
  }
  // Two hundred draws must each be an integer in the closed range, both ends included.
  for (int i = 0; i < 200; ++i) {
    double v = Number("return math.random(-3, 4)");
    EXPECT_TRUE(v >= -3 && v <= 4 && v == std::floor(v)) << v;
  }
}

// 0, 2147483647 and -2147483647 are all multiples of 2147483647, so the multiplicative sequence
// would stay at 0; they must act as seed 1. -1 and -2147483648 are not multiples, so they must
// differ.
TEST_F(CoreFunctions, SeedsWithoutAMinimalStandardStateBehaveLikeSeedOne) {
  Start();
  double one = Number("math.randomseed(1) return math.random()");
  for (const char* seed : {"0", "2147483647", "-2147483647"}) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(Number(std::string("math.randomseed(") + seed + ") return math.random()"), one);
  }
  EXPECT_NE(Number("math.randomseed(-1) return math.random()"), one);
  EXPECT_NE(Number("math.randomseed(-2147483648) return math.random()"), one);
}

TEST_F(CoreFunctions, TheSequenceContinuesInTheNextState) {
  Start();
  double second = Number("math.randomseed(3) math.random() return math.random()");
  // Leaves the generator one draw past seed 3, without starting another state.
  Number("math.randomseed(3) return math.random()");
  // Closing and restarting does not reseed: the new state's first draw must equal seed 3's second,
  // so the generator state outlives the Lua state.
  CloseLua();
  Start();
  EXPECT_EQ(Number("return math.random()"), second);
}

TEST_F(CoreFunctions, RandomKeepsWorkingAcrossManyRefills) {
  LaggedFibonacci generator(42);
  double sum = 0;
  // Five long-lag lengths of draws run through several refills, each draw checked to lie in [0, 1)
  // and the mean checked to stay within 0.01 of one half.
  for (int i = 0; i < 5 * LaggedFibonacci::kLongLag; ++i) {
    double v = generator.Next();
    ASSERT_TRUE(v >= 0 && v < 1) << v;
    sum += v;
  }
  EXPECT_NEAR(sum / (5 * LaggedFibonacci::kLongLag), 0.5, 0.01);
}

TEST_F(CoreFunctions, PrintLogsOneTabSeparatedLine) {
  Start();
  messages_.clear();
  Run("print('a', 1, nil, true)");
  Run("print()");
  EXPECT_EQ(messages_, (std::vector<std::string>{"a\t1\tnil\ttrue", ""}));
  // Replacing the global tostring changes what print uses on its next call, so print looks
  // tostring up when it runs, and a non-string result raises this error.
  EXPECT_THAT(Run("tostring = function() return {} end print(1)"),
              testing::EndsWith("'tostring' must return a string to 'print'"));
}

TEST_F(CoreFunctions, ToAddressMatchesTheAddressInTostring) {
  Start();
  // toaddress gives just the address part of tostring's text, without the type prefix.
  EXPECT_EQ(Run("local t = {} return 'table: ' .. toaddress(t) == tostring(t)"), "true");
  EXPECT_EQ(Run("local f = function() end return 'function: ' .. toaddress(f) == tostring(f)"),
            "true");
}

TEST_F(CoreFunctionsDeathTest, ToAddressNeedsExactlyOneValue) {
  Start();
  // A wrong argument count does not raise a Lua error; the engine check on lua_gettop fails and
  // the process exits with status 1.
  for (const char* call : {"toaddress()", "toaddress(1, 2)"}) {
    EXPECT_EXIT(Run(call), testing::ExitedWithCode(1),
                "Error at Orvane/core:[0-9]+ - lua_gettop\\(L\\) == 1");
  }
}

TEST_F(CoreFunctions, StackEntryNamesTheFileLineAndFunction) {
  Start();
  // The file is loaded by dofile so its path becomes the chunk name; storing each result in a
  // local before returning keeps the call from being a tail call, so the frame keeps its name.
  tree_.File("data/f.lua",
             "function f()\n"
             "  local s = get_stack_entry(1) return s\n"
             "end\n"
             "local function g() local s = get_stack_entry(1) return s end\n"
             "a, b, c = f(), g(), get_stack_entry(1)\n");
  Run("dofile('data/f.lua')");
  EXPECT_EQ(Run("return a"), "data/f.lua:2: in function 'f'");
  EXPECT_EQ(Run("return b"), "data/f.lua:4: in function 'g'");
  EXPECT_EQ(Run("return c"), "data/f.lua:5: in main chunk");
}

TEST_F(CoreFunctionsDeathTest, StackEntryBeyondTheStackFails) {
  Start();
  // A level past the top of the stack fails the engine check on lua_getstack instead of returning
  // an empty entry.
  EXPECT_EXIT(Run("get_stack_entry(100)"), testing::ExitedWithCode(1),
              "Error at Orvane/core:[0-9]+ - lua_getstack\\(L, level, &ar\\)");
}

// Lines of a traceback made levels deep (the main chunk included).
std::vector<std::string> TracebackAtDepth(int levels) {
  // rec recurses levels - 1 times and the main chunk adds one more frame; each result goes through
  // a local, so no call is a tail call.
  std::string text = LuaFixture::Run(
      "local function rec(n)\n"
      "  if n == 1 then local s = debugstack_annotated() return s end\n"
      "  local s = rec(n - 1) return s\n"
      "end\n"
      "local s = rec(" + std::to_string(levels - 1) + ") return s");
  std::vector<std::string> lines;
  size_t start = 0;
  // The header stands before the first "\n\t" and each frame after one, so "stack
  // traceback:\n\tA\n\tB" splits into three lines; the last piece is added after the loop.
  for (size_t tab; (tab = text.find("\n\t", start)) != std::string::npos; start = tab + 2)
    lines.push_back(text.substr(start, tab - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST_F(CoreFunctions, TracebackKeepsHeadAndTailOfDeepStacks) {
  Start();
  std::vector<std::string> deep = TracebackAtDepth(30);
  // The header, 11 head frames, the "..." line and 10 tail frames: 23 lines, with "..." at index
  // 12.
  ASSERT_EQ(deep.size(), 1u + 11 + 1 + 10);
  EXPECT_EQ(deep[0], "stack traceback:");
  EXPECT_EQ(deep[12], "...");
  EXPECT_THAT(deep.back(), testing::HasSubstr("in main chunk"));
  // 22 frames are shown whole; from 23 on the middle is cut, so the cut traceback also has 23
  // lines.
  EXPECT_EQ(TracebackAtDepth(22).size(), 1u + 22);
  EXPECT_EQ(TracebackAtDepth(23).size(), 1u + 11 + 1 + 10);
}

TEST_F(CoreFunctions, TracebackNamesTheFrameOfAMethod) {
  Start();
  std::string text = Run(
      "local ship = { __name = 'ship' }\n"
      "function ship:update() local s = debugstack_annotated() return s end\n"
      "local hull = { __name = 7 }\n"
      "function hull.update(self) local s = ship:update() return s end\n"
      "local s = hull:update() return s");
  // The frame name is read from the __name field of the method's receiver; hull's numeric __name 7
  // shows as "(7)" too.
  EXPECT_THAT(text, testing::HasSubstr(" in function 'update' in frame (ship)\n"));
  EXPECT_THAT(text, testing::HasSubstr(" in function 'update' in frame (7)\n"));
}

TEST_F(CoreFunctions, ModuleFunctionsAreGlobalsCheckedByKind) {
  Start();
  for (const char* name :
       {"gluPerspective", "WindowInFocus", "GetScreenY", "GetScreenX", "debugstack_annotated",
        "get_stack_entry", "MakeConfigDirectory", "GetConfigDirectory", "GetDesktopDirectory",
        "GetMidName", "ScreenshotTo", "ShowMouseCursor", "GetMouseY", "GetMouseX", "TriggerExit",
        "ControlSound_Core", "PlaySound_Core", "SetNoTexture", "Text_SetColor", "Texture",
        "WasKeyPressed_Frame", "IsKeyDownFrame"}) {
    EXPECT_EQ(Run(std::string("return type(") + name + ")"), "function") << name;
  }
  for (const char* name : {"SourceSource_Make", "FancyTextFrame_Make", "TextFrame_Make",
                           "WrappedTex_Internal"}) {
    // These names are classes, which a script sees as userdata rather than functions.
    EXPECT_EQ(Run(std::string("return type(") + name + ")"), "userdata") << name;  // a class
  }
  EXPECT_EQ(Run("return GetScreenX() .. 'x' .. GetScreenY()"), "1024x768");
  EXPECT_EQ(Run("return GetMidName()"), "Dovrik");
  EXPECT_EQ(Run("return GetConfigDirectory()"), GetConfigDirectory());
  // A tail call leaves no name: the function's own stands for it.
  EXPECT_EQ(Run("return get_stack_entry('1')"),
            "No matching overload found, candidates:\n"
            "std::string get_stack_entry(lua_State*,int)\n"
            "bad argument #1 to 'get_stack_entry' (number expected, got string)");
  // A refused call lists each candidate's signature, then the reason; an argument-count error
  // names the expected count.
  EXPECT_EQ(Run("return GetScreenX(1)"),
            "No matching overload found, candidates:\n"
            "int GetScreenX()\n"
            "'GetScreenX' takes 0 argument(s), not 1");

  // gExitRequested is process-wide, so it is cleared before the call to see TriggerExit's effect
  // alone and cleared again so later tests start unset.
  gExitRequested = false;
  Run("TriggerExit()");
  EXPECT_TRUE(gExitRequested);
  gExitRequested = false;
}

TEST_F(CoreFunctions, DumpLuaStackLogsEachSlotThenASeparator) {
  Start();
  lua_pushboolean(L, 1);
  lua_pushnumber(L, 1.5);
  lua_pushstring(L, "s");
  lua_newtable(L);
  messages_.clear();
  DumpLuaStack(L);
  lua_settop(L, 0);
  // Each slot is logged bottom to top, followed by a two-space separator: strings quoted with `',
  // tables by type name; a newline ends the dump.
  EXPECT_EQ(messages_, (std::vector<std::string>{"stackdump", "true", "  ", "1.5", "  ", "`s'",
                                                 "  ", "table", "  ", "\n"}));
}

TEST_F(CoreFunctions, LoadfileHookGetsThePath) {
  // CallLuaLoadfile hands the path to the script's core__loadfile, which here only stores it in a
  // global.
  Start(std::string(kPlainWrap) + "function core__loadfile(p) loaded = p end\n");
  CallLuaLoadfile(L, "data/x.lua");
  EXPECT_EQ(Run("return loaded"), "data/x.lua");
}

// The seed is 32 bits: a number beyond them is refused, not cut to its low
// bits (2^32 would seed as 0 did), and the sequence goes on untouched.
TEST_F(CoreFunctions, SeedsBeyondThirtyTwoBitsAreRefused) {
  Start();
  const std::string range = "bad argument #1 to 'randomseed' (number from -2147483648 to "
                            "2147483647 expected, got ";
  struct Case {
    const char* seed;
    const char* shown;
  };
  const Case cases[] = {
      {"2^31", "2147483648"},   {"2^32", "4294967296"},   {"2^32 + 1", "4294967297"},
      {"2^53", "9.007199254741e+15"}, {"-2^31 - 1", "-2147483649"}, {"0 / 0", "nan"},
  };
  // r is seed 5's first draw and the generator is reseeded with 5, so after the refused seeds the
  // next draw must still be r, which shows that a refused seed left the state alone.
  const double next = Number("math.randomseed(5) local r = math.random() math.randomseed(5) return r");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_THAT(Run(std::string("local ok, e = pcall(function() math.randomseed(") + c.seed +
                    ") end) return e"),
                testing::EndsWith(":1: " + range + c.shown + ")"));
  }
  EXPECT_EQ(Number("return math.random()"), next);
  // The ends of the range, and a fraction cut toward zero, seed as before.
  EXPECT_EQ(Number("math.randomseed(2147483646.5) return math.random()"),
            Number("math.randomseed(2147483646) return math.random()"));
  EXPECT_EQ(Number("math.randomseed(-2147483648) return math.random()"),
            Number("math.randomseed(-2147483648.9) return math.random()"));
}

}  // namespace
