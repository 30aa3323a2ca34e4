/*
 * Tests the text-parsing helpers: a line reader that drops comments and blank lines while still
 * counting every line, two tokenizers, the KvData reader and writer for blocks of the form
 * "category {" then key=value lines then "}", and parsers for leading numbers. ReadKvData takes
 * one block per call from a shared stream, so the KvData tests rely on the order of their calls on
 * one stream. The death tests expect the process to exit with code 1 and print the text of the
 * check that failed.
 */
#include "Orvane/base/parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The exit predicate every death test here uses: exit code 1, the code the failed checks end the
// process with.
testing::ExitedWithCode Failed() { return testing::ExitedWithCode(1); }

// Collects each line GetLineCommentless yields until it returns false; the counter is passed
// through unchanged and may be null.
Strings ReadAllLines(const std::string& text, int* counter) {
  std::istringstream in(text);
  Strings lines;
  std::string line;
  while (GetLineCommentless(in, line, counter)) lines.push_back(line);
  return lines;
}

// The input has five lines: "  size = 3   # three" is trimmed to "size = 3", a comment-only line,
// an empty line and a line of only blanks and CR are dropped, and "last" has no final newline. Two
// lines come back, yet the counter reaches 5.
TEST(GetLineCommentless, StripsCommentsAndBlanksButCountsEveryLine) {
  int counter = 0;
  EXPECT_EQ((Strings{"size = 3", "last"}),
            ReadAllLines("  size = 3   # three\n# only a comment\n\n \t\r\nlast", &counter));
  EXPECT_EQ(5, counter);
  // A trailing CR is stripped like any other blank, and a null counter is accepted.
  EXPECT_EQ((Strings{"a", "b"}), ReadAllLines("a\r\nb\r\n", nullptr));
  // Bytes above 127 are not blanks: they stay.
  EXPECT_EQ((Strings{"\xa0x\xa0"}), ReadAllLines("\xa0x\xa0\n", nullptr));
}

// Once only comments are left, the call returns false and leaves no line, but both consumed lines
// are still counted.
TEST(GetLineCommentless, OnlyCommentsLeaveTheStreamFailed) {
  std::istringstream in("# a\n   # b\n");
  std::string line;
  int counter = 0;
  EXPECT_FALSE(GetLineCommentless(in, line, &counter));
  EXPECT_EQ(2, counter);
}

// Delimiters are a set of characters, not a string to match. TokenizeKeepEmpty keeps the empty
// token between two adjacent delimiters and before a leading one, but none after a trailing one:
// "a,,b," gives "a", "", "b", and "," gives a single "".
TEST(Tokenize, DropsOrKeepsEmptyTokens) {
  const struct {
    const char* text;
    const char* delimiters;
    Strings dropped, kept;
  } cases[] = {
      {"a,,b,", ",", {"a", "b"}, {"a", "", "b"}},
      {",,", ",", {}, {"", ""}},
      {"", ",", {}, {}},
      {",a", ",", {"a"}, {"", "a"}},
      {",", ",", {}, {""}},
      {"a  b", " ", {"a", "b"}, {"a", "", "b"}},
      {"x=1;y", "=;", {"x", "1", "y"}, {"x", "1", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.dropped, Tokenize(c.text, c.delimiters)) << c.text;
    EXPECT_EQ(c.kept, TokenizeKeepEmpty(c.text, c.delimiters)) << c.text;
  }
  // Tokenize reads the whole text; TokenizeKeepEmpty stops at a NUL.
  const std::string with_nul("a\0b,c", 5);
  EXPECT_EQ((Strings{std::string("a\0b", 3), "c"}), Tokenize(with_nul, ","));
  EXPECT_EQ((Strings{"a"}), TokenizeKeepEmpty(with_nul, ","));
}

// A repeated key joins its values with a newline ("first\nsecond"); a key without "=" or with
// nothing after it gets an empty value; "=lonely" is read as key "lonely"; "a==b" gives a -> b.
// The indentation is trimmed, but blanks next to "=" stay in key and value ("spaced " -> " b").
TEST(KvData, ReadsObjectsOneAfterAnother) {
  std::istringstream in(
      "# enemies\n"
      "enemy   {\n"
      "  name=Orc  # green\n"
      "  text=first\n"
      "\n"
      "  text=second\n"
      "  flag\n"
      "  other=\n"
      "  =lonely\n"
      "  a==b\n"
      "  spaced = b\n"
      "}\n"
      "empty {\n"
      "}\n");
  KvData object;
  int linenum = 0, endline = 0;
  ASSERT_TRUE(ReadKvData(in, object, &linenum, &endline));
  EXPECT_EQ("enemy", object.category);
  const std::map<std::string, std::string> expected = {
      {"name", "Orc"}, {"text", "first\nsecond"}, {"flag", ""},     {"other", ""},
      {"lonely", ""},  {"a", "b"},                {"spaced ", " b"}};
  EXPECT_EQ(expected, object.kv);
  EXPECT_EQ(2, linenum);
  EXPECT_EQ(12, endline);

  ASSERT_TRUE(ReadKvData(in, object, &linenum, &endline));
  EXPECT_EQ("empty", object.category);
  EXPECT_TRUE(object.isDone());
  EXPECT_EQ(13, linenum);
  EXPECT_EQ(14, endline);
  EXPECT_EQ("empty {\n}\n", object.ToString());

  // At the end of the stream the call returns false and leaves the object with no category and no
  // keys.
  EXPECT_FALSE(ReadKvData(in, object, &linenum, &endline));
  EXPECT_EQ("", object.category);
  EXPECT_TRUE(object.kv.empty());
}

// ToString writes a value holding newlines as one key line per line and drops the empty line
// between them; it writes no line for an empty value. Reading the text back therefore gives
// "first\nsecond" and no "empty" key.
TEST(KvData, WritesWhatItReadsBack) {
  KvData object;
  object.category = "door";
  object.kv = {{"text", "first\n\nsecond"}, {"empty", ""}, {"w", "1.5 (x)"}};
  const std::string text = object.ToString();
  EXPECT_EQ("door {\n  text=first\n  text=second\n  w=1.5 (x)\n}\n", text);

  std::istringstream in(text);
  KvData back;
  ASSERT_TRUE(ReadKvData(in, back, nullptr, nullptr));
  EXPECT_EQ("door", back.category);
  EXPECT_EQ((std::map<std::string, std::string>{{"text", "first\nsecond"}, {"w", "1.5 (x)"}}),
            back.kv);
  EXPECT_EQ("\"door\" : { \"text\" -> \"first\nsecond\" }, { \"w\" -> \"1.5 (x)\" }, ",
            back.DebugString());
}

// Get gives placeholder text for an absent key instead of failing; Read leaves the key in place;
// Consume removes it, so isDone turns true once the last key is consumed and CheckDone then
// passes.
TEST(KvData, Accessors) {
  KvData object;
  object.category = "c";
  object.kv = {{"a", "1"}, {"b", "2"}};
  EXPECT_EQ("1", object.Get("a"));
  EXPECT_EQ("(missing key zz)", object.Get("zz"));
  EXPECT_EQ("2", object.Read("b"));
  EXPECT_EQ("1", object.Consume("a"));
  EXPECT_FALSE(object.isDone());
  EXPECT_EQ("2", object.Consume("b"));
  EXPECT_TRUE(object.isDone());
  object.CheckDone();
}

// A header must be exactly two tokens with "{" second, a block must reach its "}" before the
// stream ends, and a line may hold at most one "=". linenum and endline must be both null or both
// given.
TEST(KvDataDeathTest, IllFormedTextAndMissingKeys) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"enemy{\n}\n", "tok.size\\(\\) == 2"},
      {"big enemy {\n}\n", "tok.size\\(\\) == 2"},
      {"enemy [\n}\n", "tok\\[1\\] == \"\\{\""},
      {"enemy {\n a=1\n", "Error at Orvane/parse:[0-9]+ - 0"},
      {"enemy {\n a=b=c\n}\n", "tok.size\\(\\) == 1 \\|\\| tok.size\\(\\) == 2"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    KvData object;
    EXPECT_EXIT(ReadKvData(in, object, nullptr, nullptr), Failed(), c.message) << c.text;
  }
  std::istringstream in("x {\n}\n");
  KvData object;
  int line = 0;
  EXPECT_EXIT(ReadKvData(in, object, &line, nullptr), Failed(), "!linenum == !endline");

  object.category = "obj";
  object.kv = {{"a", "1"}};
  EXPECT_EXIT(object.Read("zz"), Failed(),
              "Couldn't find key zz in kvdata obj \\{\n  a=1\n\\}\n(.|\n)*kv.count\\(key\\)");
  EXPECT_EXIT(object.Consume("zz"), Failed(),
              "Failed to read key \"zz\" in object \"obj\"(.|\n)*kv.count\\(key\\) == 1");
  EXPECT_EXIT(object.CheckDone(), Failed(), "isDone\\(\\)");
}

// ToString refuses values that could not be read back as written: "=" and "#" would be taken as
// syntax, and a tab, DEL or a byte above 127 is refused too.
TEST(KvDataDeathTest, WriterRefusesWhatCannotBeReadBack) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {{"a=b", "remu\\[i\\]\\[j\\] != '='"},
               {"a#b", "remu\\[i\\]\\[j\\] != '#'"},
               {"a\tb", "Orvane/parse:[0-9]+ - 0"},
               {"a\x7f", "Orvane/parse:[0-9]+ - 0"},
               {"caf\xc3\xa9", "Orvane/parse:[0-9]+ - 0"}};
  for (const auto& c : cases) {
    KvData object;
    object.category = "c";
    object.kv = {{"k", c.value}};
    EXPECT_EXIT(object.ToString(), Failed(), c.message) << c.value;
  }
}

// Upper and lower case letters give the same value; a byte above 127, possibly negative as a char,
// is refused like any other non-digit.
TEST(HexDigitValue, BothCases) {
  const std::string digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i, HexDigitValue(digits[i]));
    EXPECT_EQ(i, HexDigitValue(static_cast<char>(toupper(digits[i]))));
  }
  EXPECT_EXIT(HexDigitValue('g'), Failed(), "Orvane/parse:[0-9]+ - 0");
  EXPECT_EXIT(HexDigitValue('\xe1'), Failed(), "Orvane/parse:[0-9]+ - 0");
}

// ParseFloats gives 0 for text with no leading number. ParseLeadingDouble reads like strtod:
// leading blanks are skipped, hex and hex floats are read ("0x10" is 16), "1e" stops before the e,
// underflow gives 0 and overflow gives plus or minus HUGE_VAL.
TEST(NumberText, ParsesLeadingNumbersLikeTheCLibrary) {
  EXPECT_EQ((std::vector<float>{1.5f, 0.0f, 2.0f}), ParseFloats({"1.5", "abc", " 2"}));
  const struct {
    const char* text;
    double value;
  } doubles[] = {{"1e3", 1000},   {"  -2.5x", -2.5}, {"+.5", 0.5},   {"1e", 1},     {"--5", 0},
                 {"+-5", 0},      {"", 0},           {".", 0},       {"0x10", 16},  {"1,5", 1},
                 {"1e-400", 0},   {"\n\t7", 7},      {"12abc", 12},  {"-0x1p1", -2}};
  for (const auto& c : doubles) EXPECT_EQ(c.value, ParseLeadingDouble(c.text)) << c.text;
  EXPECT_EQ(HUGE_VAL, ParseLeadingDouble("1e999"));
  EXPECT_EQ(-HUGE_VAL, ParseLeadingDouble("-1e99999"));
  EXPECT_TRUE(std::isnan(ParseLeadingDouble("nan")));

  const struct {
    const char* text;
    int value;
  } ints[] = {{"12abc", 12},          {"abc", 0},         {"", 0},
              {" -42", -42},          {"+7", 7},          {"2147483647", INT_MAX},
              {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
              {"- 5", 0}};
  // ParseLeadingInt saturates instead of wrapping: "2147483648" gives INT_MAX and a 20-digit
  // negative number gives INT_MIN; a blank between sign and digits gives 0.
  for (const auto& c : ints) EXPECT_EQ(c.value, ParseLeadingInt(c.text)) << c.text;
}

}  // namespace
