/*
 * Tests the util helpers: StringPrintf, the hex text of a float's raw bytes, a short number
 * format, Roman numerals, relative comparison of floats, a modulo that is never negative, and
 * StreamToString. The death tests expect exit code 1 and the text of the check that failed.
 */
#include "Orvane/base/util.h"

#include <gtest/gtest.h>
#include <printf.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

testing::ExitedWithCode Failed() { return testing::ExitedWithCode(1); }

TEST(StringPrintf, FormatsAcrossEveryBufferSize) {
  EXPECT_EQ("", StringPrintf("%s", ""));
  // Lengths on both sides of each doubling and exact-resize boundary.
  for (int n = 0; n < 300; ++n) {
    std::string text(static_cast<size_t>(n), 'x');
    ASSERT_EQ(text + "!", StringPrintf("%s!", text.c_str())) << n;
  }
  std::string name(1000, 'n');
  EXPECT_EQ(name + " {\n", StringPrintf("%s {\n", name.c_str()));
  EXPECT_EQ("a 7 -1.50", StringPrintf("a %d %.2f", 7, -1.5));
}

TEST(StringPrintf, KeepsZeroBytesTheFormatProduces) {
  // "%c" with 0 writes a zero byte, which StringPrintf keeps, so the result is 3 bytes long.
  EXPECT_EQ(std::string("a\0b", 3), StringPrintf("a%cb", 0));
}

// A conversion whose output is itself made with StringPrintf.
int PrintNested(FILE* stream, const printf_info*, const void* const*) {
  std::string inner = StringPrintf("%d", 1);
  return fprintf(stream, "%s", inner.c_str());
}
// Declares that the conversion takes one int argument.
int NestedArgInfo(const printf_info*, size_t n, int* types, int*) {
  if (n > 0) types[0] = PA_INT;
  return 1;
}

// The nested call ends the process with "!inthread": StringPrintf refuses to be entered again on a
// thread that is already inside it.
TEST(StringPrintfDeathTest, RefusesReentry) {
  EXPECT_EXIT(
      {
        register_printf_specifier('W', PrintNested, NestedArgInfo);
        const char* format = "%W";
        StringPrintf(format, 0);
      },
      Failed(), "Error at Orvane/util:[0-9]+ - !inthread");
}

TEST(StringPrintfDeathTest, GivesUpOnAFormatThatAlwaysFails) {
  // A wide character with no narrow form in the C locale: vsnprintf says -1
  // whatever the buffer size.
  EXPECT_EXIT(StringPrintf("%ls", L"\x100"), Failed(), "failed_formats < kMaxFailedFormats");
}

// Eight lowercase hex digits of the float's bytes in memory order. The sign bit is compared as
// well, since -0.0f == 0.0f would pass anyway; NaN is checked with isnan because NaN never
// compares equal.
TEST(FloatText, RawBytesInMemoryOrder) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{1.0f, "0000803f"}, {-2.0f, "000000c0"}, {0.0f, "00000000"}, {-0.0f, "00000080"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, rawstrFromFloat(c.value));
    float back = floatFromRawstr(c.text);
    EXPECT_EQ(c.value, back);
    EXPECT_EQ(std::signbit(c.value), std::signbit(back)) << c.text;
  }
  EXPECT_TRUE(std::isnan(floatFromRawstr(rawstrFromFloat(NAN))));
}

TEST(FloatTextDeathTest, AcceptsOnlyTheExactForm) {
  // Uppercase digits are refused: the text must be exactly what rawstrFromFloat would write for
  // the value read back.
  EXPECT_EXIT(floatFromRawstr("0000803F"), Failed(), "rawstrFromFloat\\(rv\\) == x");
  EXPECT_EXIT(floatFromRawstr("0000803"), Failed(), "x.size\\(\\) == 8");
  EXPECT_EXIT(floatFromRawstr("000080zz"), Failed(), "sscanf");
  EXPECT_EXIT(floatFromRawstr("0000    "), Failed(), "v >= 0 && v < 256");
}

// The cases as shown: values below 10 get two decimals, below 100 one, and larger ones none, with
// commas every three digits. The digits are cut, not rounded (12.96 gives "12.9", 999.99 gives
// "999"), yet 9.999 gives "10.0".
TEST(FormatCompactNumber, CutsToFewCharactersAndGroupsThousands) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{3.14159f, "3.14"},  {0.5f, "0.50"},        {12.345f, "12.3"},   {12.96f, "12.9"},
               {123.456f, "123"},   {1234.5f, "1,234"},    {1234567, "1,234,567"},
               {-1.5f, "-1.5"},     {-123.4f, "-123"},     {-1234.5f, "-1,234"}, {9.999f, "10.0"},
               {999.99f, "999"},    {-123456, "-123,456"}, {0, "0.00"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, FormatCompactNumber(c.value)) << c.value;
}

// The index counts from zero: RomanNumeral(0) is "I" and RomanNumeral(38) is "XXXIX"; 39 and -1
// end the process.
TEST(RomanNumeral, NumbersFromZero) {
  const char* expected[] = {"I",     "II",     "III",     "IV",    "V",    "VI",    "VII",
                            "VIII",  "IX",     "X",       "XI",    "XII",  "XIII",  "XIV",
                            "XV",    "XVI",    "XVII",    "XVIII", "XIX",  "XX",    "XXI",
                            "XXII",  "XXIII",  "XXIV",    "XXV",   "XXVI", "XXVII", "XXVIII",
                            "XXIX",  "XXX",    "XXXI",    "XXXII", "XXXIII", "XXXIV", "XXXV",
                            "XXXVI", "XXXVII", "XXXVIII", "XXXIX"};
  for (int rid = 0; rid <= 38; ++rid) EXPECT_EQ(expected[rid], RomanNumeral(rid)) << rid;
}

TEST(RomanNumeralDeathTest, OutsideTheRange) {
  EXPECT_EXIT(RomanNumeral(39), Failed(), "rid < 40");
  EXPECT_EXIT(RomanNumeral(-1), Failed(), "rid >= 0");
}

// The tolerance e is scaled by the smaller of the two magnitudes: for 2 and 1 with e = 1 the
// difference is 1, within 1 * 1. Any NaN compares unequal, as do 0 and 1 even with e = 100, and -1
// and 1 even with e = 5; a negative e ends the process.
TEST(FloatsRelativelyEqual, ComparesByTheSmallerMagnitude) {
  const struct {
    float a, b, e;
    bool equal;
  } cases[] = {{1.0f, 1.05f, 0.1f, true},  {1.0f, 1.2f, 0.1f, false}, {2.0f, 1.0f, 1.0f, true},
               {-1.0f, 1.0f, 5.0f, false}, {2.5f, 2.5f, 0, true},     {-2.0f, -2.1f, 0.1f, true},
               {NAN, NAN, 1.0f, false},    {1.0f, NAN, 1.0f, false},  {0, 1.0f, 100.0f, false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.equal, FloatsRelativelyEqual(c.a, c.b, c.e)) << c.a << " " << c.b << " " << c.e;
  EXPECT_EXIT(FloatsRelativelyEqual(1, 1, -0.5f), Failed(), "e >= 0");
}

TEST(PositiveModulo, NeverNegative) {
  const struct {
    int a, b, result;
  } cases[] = {{-7, 3, 2}, {-6, 3, 0}, {-1, 3, 2}, {5, 3, 2}, {0, 7, 0},
               {INT_MIN, 3, 1}, {INT_MAX, 2, 1}, {INT_MIN, INT_MAX, INT_MAX - 1}};
  for (const auto& c : cases) EXPECT_EQ(c.result, PositiveModulo(c.a, c.b)) << c.a << " " << c.b;
  EXPECT_EXIT(PositiveModulo(5, 0), Failed(), "b > 0");
}

TEST(StreamToString, WritesAsAStreamDoes) {
  // Long doubles are written with the stream's default precision of six significant digits, so
  // 1234567 becomes "1.23457e+06".
  EXPECT_EQ("0.5", StreamToString(0.5L));
  EXPECT_EQ("1e+10", StreamToString(1e10L));
  EXPECT_EQ("1.23457e+06", StreamToString(1234567.0L));
  EXPECT_EQ("-100", StreamToString(-100.0L));
}

}  // namespace
