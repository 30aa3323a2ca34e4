// Whole numbers that scripts hand to the engine: every function that takes an
// integer refuses NaN, the infinities and numbers beyond the integer's range
// with a Lua error naming the argument, and takes everything else as before
// (a fraction cut toward zero).
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Orvane/WindowLuaFixture.h"
#include "PictureFiles.h"
#include "Orvane/script/script_frames.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

const std::vector<std::string> kBeyondInt = {"0/0", "1/0", "-1/0", "1e300", "2^31", "-2^31 - 1"};
const std::vector<std::string> kBeyondLuaInteger = {"0/0", "1/0", "-1e300", "2^63", "-2^64"};
const std::vector<std::string> kBeyondShort = {"0/0", "1/0", "65536", "-32769", "1e300"};
const std::vector<std::string> kBeyondSignedShort = {"0/0", "-1/0", "32768", "-32769"};

constexpr char kIntRange[] = "number from -2147483648 to 2147483647 expected, got ";
constexpr char kLuaIntegerRange[] =
    "number from -9223372036854775808 to 9223372036854775807 expected, got ";

class ScriptIntegers : public WindowLuaFixture {
 protected:
  ScriptIntegers() : WindowLuaFixture(320, 240, true) {}
  void SetUp() override {
    WindowLuaFixture::SetUp();
    if (!IsReady()) return;
    tree_.File("data/pic.png", picturetest::Png(4, 3, [](int x, int y) {
                 return picturetest::Rgba{x, y, 7, 200};
               }));
    Start();
    ASSERT_EQ(Run("pic = Texture('pic')\n"
                  "text, fancy = TextFrame_Make('a'), FancyTextFrame_Make('b')\n"
                  "filter = b2.FixtureDef().filter\n"
                  "return pic ~= nil"),
              "true");
  }

  // What the call raises inside a pcall, the chunk being this one line.
  static std::string Caught(const std::string& call) {
    return Run("local ok, e = pcall(function() " + call + " end) return ok and 'no error' or e");
  }
};

TEST_F(ScriptIntegers, NumbersNoIntegerHoldsAreRefused) {
  struct Case {
    const char* call;  // X stands for the bad number
    const std::vector<std::string>& values;
    const char* error;  // the text before the range
  };
  const Case cases[] = {
      {"get_stack_entry(X)", kBeyondInt, "bad argument #1 to 'get_stack_entry'"},
      {"pic:GetPixel(X, 0)", kBeyondInt, "bad argument #1 to 'GetPixel'"},
      {"pic:GetPixel(0, X)", kBeyondInt, "bad argument #2 to 'GetPixel'"},
      {"text:SetPosition(X, 0, 0, 0, 100, 100)", kBeyondInt, "bad argument #1 to 'SetPosition'"},
      {"text:SetPosition(0, 0, 0, 0, 100, X)", kBeyondInt, "bad argument #6 to 'SetPosition'"},
      {"text:UpdateSize(X, 10)", kBeyondInt, "bad argument #1 to 'UpdateSize'"},
      {"fancy:SetPosition(0, X, 0, 0, 100, 100)", kBeyondInt, "bad argument #2 to 'SetPosition'"},
      {"fancy:UpdateSize(10, X)", kBeyondInt, "bad argument #2 to 'UpdateSize'"},
      {"math.random(X)", kBeyondLuaInteger, "bad argument #1 to 'random'"},
      {"math.random(1, X)", kBeyondLuaInteger, "bad argument #2 to 'random'"},
      {"math.randomseed(X)", kBeyondLuaInteger, "bad argument #1 to 'randomseed'"},
      {"filter.maskBits = X", kBeyondShort, "number from -32768 to 65535 expected"},
      {"filter.categoryBits = X", kBeyondShort, "number from -32768 to 65535 expected"},
      {"filter.groupIndex = X", kBeyondSignedShort, "number from -32768 to 32767 expected"},
  };
  for (const Case& c : cases) {
    for (const std::string& value : c.values) {
      std::string call = c.call;
      call.replace(call.find('X'), 1, value);
      SCOPED_TRACE(call);
      const std::string error = Caught(call);
      // The script's own line comes first, as in Lua's errors.
      EXPECT_THAT(error, StartsWith("[string \"local ok, e = pcall(function() "));
      EXPECT_THAT(error, HasSubstr(c.error));
    }
  }
  // The number as Lua shows it, and the range of the parameter's type.
  EXPECT_THAT(Caught("pic:GetPixel(0/0, 0)"),
              HasSubstr(std::string(": bad argument #1 to 'GetPixel' (") + kIntRange + "nan)"));
  EXPECT_THAT(Caught("get_stack_entry(2^31)"),
              HasSubstr(std::string("(") + kIntRange + "2147483648)"));
  EXPECT_THAT(Caught("math.random(-1/0)"),
              HasSubstr(std::string("(") + kLuaIntegerRange + "-inf)"));
  // A property is named instead of an argument.
  EXPECT_THAT(Caught("filter.maskBits = 70000"),
              EndsWith(":1: bad value for property 'maskBits' (number from -32768 to 65535 "
                       "expected, got 70000)"));
  // Nothing was changed by the refused calls.
  EXPECT_EQ(Run("return text:GetX() .. ' ' .. filter.maskBits .. ' ' .. filter.groupIndex"),
            "0 65535 0");
}

TEST_F(ScriptIntegers, NumbersWithinRangeArriveAsBefore) {
  struct Case {
    const char* chunk;
    const char* expected;
  };
  const Case cases[] = {
      {"return pic:GetPixel(1.9, 2.99) == pic:GetPixel(1, 2)", "true"},
      {"return pic:GetPixel(-0.5, 0) == pic:GetPixel(0, 0)", "true"},  // cut toward zero
      {"text:SetPosition(2147483647.5, -2147483648, -2147483648, -2147483648, 2147483647, "
       "2147483647) return text:GetX() .. ' ' .. text:GetY() .. ' ' .. text:GetClipX2()",
       "2147483647 -2147483648 2147483647"},
      {"return get_stack_entry(1.5) == get_stack_entry(1)", "true"},
      {"filter.maskBits = -1 return filter.maskBits", "65535"},
      {"filter.maskBits = 65535 filter.categoryBits = -32768 "
       "return filter.maskBits .. ' ' .. filter.categoryBits",
       "65535 32768"},
      {"filter.groupIndex = -32768.5 return filter.groupIndex", "-32768"},
      {"return math.random(5, 5.7)", "5"},
      // A seed is cut toward zero.
      {"math.randomseed(5.9) local a = math.random() math.randomseed(5) "
       "return a == math.random()",
       "true"},
      {"return math.random(2^53) <= 2^53", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
}

}  // namespace
