// Small text toolkit: a comment-stripping line reader, two splitters, the
// key=value object text, and number parsing that ignores the locale.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

// Reads the next line that is not blank once "#" comments are cut and both
// ends are trimmed. The counter, when given, counts every line read.
std::istream& GetLineCommentless(std::istream& in, std::string& line, int* counter);

// Splits at any delimiter character; empty tokens are dropped.
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters);
// Splits at each delimiter, keeping empty tokens except after a final one.
std::vector<std::string> TokenizeKeepEmpty(const std::string& text, const std::string& delimiters);

// One object of the key-value text:
//   category {
//     key=value
//   }
struct KvData {
  std::string category;
  std::map<std::string, std::string> kv;

  std::string ToString() const;
  std::string DebugString() const;
  std::string Get(const std::string& key) const;
  const std::string& Read(const std::string& key) const;
  std::string Consume(const std::string& key);
  bool isDone() const;
  void CheckDone() const;
};

// Reads the next object; at the end of the text the stream fails and the
// object is left empty. linenum and endline are given together or not at all.
std::istream& ReadKvData(std::istream& in, KvData& object, int* linenum, int* endline);

int HexDigitValue(char c);

std::vector<float> ParseFloats(const std::vector<std::string>& texts);

// atof and atoi as the C library has them, but with "." as the decimal point
// whatever the locale, and atoi clamped to the int range.
double ParseLeadingDouble(const std::string& text);
int ParseLeadingInt(const std::string& text);
