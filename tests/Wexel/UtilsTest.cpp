/*
 * Checks the parsers that turn text into ints, shorts, doubles, floats, pointers, bools and chars,
 * mostly by table: each case states whether parsing succeeds and what value results. Where a test
 * pre-fills the output with a sentinel, a failed parse is shown to leave it untouched. The forms
 * that return the value directly are run in death tests. These install a stderr fatal handler and
 * expect exit code 255 with a message quoting the failed inner check.
 */
#include "Wexel/Utils.h"

#include <gtest/gtest.h>

#include <climits>

#include "Wexel/Base.h"

namespace {

// One parse of text in base with the leading-zero switch; value is only compared when ok is true.
struct IntCase {
  const char* text;
  int base;
  bool allow_leading_zeros;
  bool ok;
  int value;
};

TEST(Utils, ToIntTable) {
  // The rows cover both ends of int range and one past each, digits invalid for the base, a bare
  // sign, surrounding spaces and zeros. "007" needs the switch, but "-0" and "-07" fail even with
  // it. In base 36, "zz" is 35*36+35 = 1295.
  const IntCase cases[] = {
      {"2147483647", 10, true, true, INT_MAX},  {"2147483648", 10, true, false, 0},
      {"-2147483648", 10, true, true, INT_MIN}, {"-2147483649", 10, true, false, 0},
      {"ff", 16, true, true, 255},              {"FF", 16, true, true, 255},
      {"fg", 16, true, false, 0},               {"12", 2, true, false, 0},
      {"101", 2, true, true, 5},                {"007", 10, false, false, 0},
      {"007", 10, true, true, 7},               {"0", 10, false, true, 0},
      {"-0", 10, true, false, 0},               {"-0", 10, false, false, 0},
      {"-07", 10, true, false, 0},              {"", 10, true, false, 0},
      {"-", 10, true, false, 0},                {" 1", 10, true, false, 0},
      {"1 ", 10, true, false, 0},               {"-12", 10, true, true, -12},
      {"zz", 36, true, true, 35 * 36 + 35},     {"99999999999999999999", 10, true, false, 0},
  };
  for (const IntCase& c : cases) {
    // 12345 is a sentinel: a failing case must leave it unchanged, so ToInt writes only on
    // success.
    int value = 12345;
    EXPECT_EQ(c.ok, ToInt(c.text, &value, c.base, c.allow_leading_zeros)) << c.text;
    EXPECT_EQ(c.ok ? c.value : 12345, value) << c.text;
  }
}

TEST(Utils, ToShortRange) {
  short s = 1;
  // -32768 is the lowest short; 32768, one above the highest, fails and leaves s at the earlier
  // result.
  EXPECT_TRUE(ToShort("-32768", &s, 10, true));
  EXPECT_EQ(-32768, s);
  EXPECT_FALSE(ToShort("32768", &s, 10, true));
  EXPECT_EQ(-32768, s);
}

// The rows accept only plain decimals: an optional minus, digits and at most one point, either
// side of which may be empty, so "." reads as 0. Exponents, a plus sign, a leading zero before a
// digit ("05", "00") and negative zero are refused.
TEST(Utils, ToDoubleTable) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"-0.5", true, -0.5}, {"0.5", true, 0.5}, {"0", true, 0},      {"5.", true, 5},
      {".5", true, 0.5},    {".", true, 0},     {"12.25", true, 12.25}, {"-0", false, 0},
      {"-0.0", false, 0},   {"1e5", false, 0},  {"1.2.3", false, 0},  {"05", false, 0},
      {"00", false, 0},     {"", false, 0},     {"+1", false, 0},     {"0.1", true, 0.1},
  };
  for (const Case& c : cases) {
    double value = 99;
    EXPECT_EQ(c.ok, ToDouble(c.text, &value)) << c.text;
    // The value is compared only on success; unlike the int table, what a failure leaves in it is
    // not asserted.
    if (c.ok) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
  float f = 0;
  EXPECT_TRUE(ToFloat("0.05", &f));
  EXPECT_EQ(0.05f, f);
  // The unchecked form reads the leading number and ignores the text after it.
  EXPECT_EQ(2.5, ToDoubleUnchecked("2.5xyz"));
}

TEST(Utils, ToPointerBoolAndChar) {
  void* p = reinterpret_cast<void*>(1);
  // An empty string is accepted and gives a null pointer.
  EXPECT_TRUE(ToPointer("", &p));
  EXPECT_EQ(nullptr, p);
  // Hex digits are read in either case; the nine-digit string below is refused while this
  // eight-digit one is accepted.
  EXPECT_TRUE(ToPointer("DEADbeef", &p));
  EXPECT_EQ(reinterpret_cast<void*>(0xdeadbeefULL), p);
  EXPECT_FALSE(ToPointer("123456789", &p));
  EXPECT_FALSE(ToPointer("12x", &p));

  bool b = false;
  EXPECT_TRUE(ToBool("true", &b));
  EXPECT_TRUE(b);
  // Only lower-case "true" and "false" are accepted.
  EXPECT_FALSE(ToBool("True", &b));
  EXPECT_FALSE(ToBool(std::string("false")));

  char ch = 0;
  // A quoted form must hold exactly one character between single quotes. Other text is read as a
  // number in 0..255, so "65" gives 'A' while "256" and "-1" fail.
  EXPECT_TRUE(ToChar("'x'", &ch, true));
  EXPECT_EQ('x', ch);
  EXPECT_TRUE(ToChar("'\\'", &ch, true));  // a quoted backslash is itself
  EXPECT_EQ('\\', ch);
  EXPECT_FALSE(ToChar("'ab'", &ch, true));
  EXPECT_TRUE(ToChar("65", &ch, true));
  EXPECT_EQ('A', ch);
  EXPECT_FALSE(ToChar("256", &ch, true));
  EXPECT_FALSE(ToChar("-1", &ch, true));
  EXPECT_EQ('\t', ToChar("'\t'"));
}

TEST(UtilsDeathTest, AssertingFormsStopWithTheirLine) {
  // EXPECT_EXIT runs each statement in a child process, so the handler is installed inside it and
  // writes the fatal message to stderr, where the regex is matched.
  auto to_stderr = [](const std::string& m) { fprintf(stderr, "%s", m.c_str()); };
  // The asserting form fails through its checked counterpart, so the message quotes that call; the
  // trailing true shows that the asserting ToInt allows leading zeros.
  EXPECT_EXIT({ SetFatalErrorHandler(to_stderr, false); ToInt("x", 10); }, testing::ExitedWithCode(255),
              "line #110 of file Wexel/Utils:\n\nToInt\\(s, &result, base, true\\)\\.");
  EXPECT_EXIT({ SetFatalErrorHandler(to_stderr, false); ToBool("yes"); }, testing::ExitedWithCode(255),
              "line #15 of file Wexel/Utils:\n\nToBool\\(s, &result\\)\\.");
  EXPECT_EXIT({ SetFatalErrorHandler(to_stderr, false); ToPointer("q"); }, testing::ExitedWithCode(255),
              "line #169 of file Wexel/Utils");
  EXPECT_EXIT({ SetFatalErrorHandler(to_stderr, false); ToChar("300"); }, testing::ExitedWithCode(255),
              "line #37 of file Wexel/Utils:\n\nToChar\\(s, &result, true\\)\\.");
}

}  // namespace
