/*
 * Implements the toolkit declared in parse.h. ReadKvData reads objects through GetLineCommentless
 * and Tokenize, and KvData::ToString writes them back in the same form. KvData's accessors stop
 * the program through CHECK when a key is missing or a value cannot be written. Character classes
 * are ASCII only, and numbers are read with from_chars, which never uses the locale's decimal
 * point.
 */
#include "Orvane/base/parse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "Orvane/base/debug.h"
#include "Orvane/base/util.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/parse"

namespace {

// ASCII classes only: bytes above 127 are neither blanks, letters nor digits.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Trims the end first so that the start scan is bounded by it; an all-blank string becomes empty.
void Trim(std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsAsciiSpace(s[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsAsciiSpace(s[start])) ++start;
  s = s.substr(start, end - start);
}

// Parses the number at [p, end) in the given form; a value past the double
// range comes back as infinity or zero, as strtod gives it.
double ParseDoubleAt(const char* p, const char* end, std::chars_format form) {
  double value = 0;
  std::from_chars_result r = std::from_chars(p, end, value, form);
  if (r.ec == std::errc()) return value;
  // Any other error, such as no digits at all, gives 0.
  if (r.ec != std::errc::result_out_of_range) return 0;
  // A value beyond double may still fit in long double, so the parse is tried again in the wider
  // type.
  long double wide = 0;
  std::from_chars_result w = std::from_chars(p, end, wide, form);
  if (w.ec == std::errc()) return static_cast<double>(wide);
  // Past even long double: the sign of the exponent decides.
  const char* e = std::find_if(p, r.ptr, [](char c) { return strchr("eEpP", c) != nullptr; });
  return (e != r.ptr && e + 1 < r.ptr && e[1] == '-') ? 0.0 : HUGE_VAL;
}

}  // namespace

std::istream& GetLineCommentless(std::istream& in, std::string& line, int* counter) {
  // Lines that are blank once the comment is cut are skipped but still counted, so the counter
  // stays on the physical line number.
  while (std::getline(in, line)) {
    if (counter) ++*counter;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    Trim(line);
    if (!line.empty()) break;
  }
  return in;
}

// A run of delimiters counts as one, so Tokenize("a==b", "=") gives {"a", "b"} and an
// all-delimiter text gives nothing.
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    size_t stop = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    start = stop == std::string::npos ? stop : text.find_first_not_of(delimiters, stop);
  }
  return tokens;
}

std::vector<std::string> TokenizeKeepEmpty(const std::string& text, const std::string& delimiters) {
  // Copying through c_str cuts the text at its first NUL byte.
  const std::string s(text.c_str());
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Example with delimiter ",": "a,,b," gives {"a", "", "b"}, and "" gives no tokens.
  while (pos < s.size()) {
    size_t stop = s.find_first_of(delimiters, pos);
    if (stop == std::string::npos) {
      tokens.push_back(s.substr(pos));
      break;
    }
    tokens.push_back(s.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return tokens;
}

std::istream& ReadKvData(std::istream& in, KvData& object, int* linenum, int* endline) {
  CHECK(!linenum == !endline);
  // linenum starts where the previous object ended and counts up to the header line, then endline
  // carries on through the closing brace.
  if (linenum) *linenum = *endline;
  object.category.clear();
  object.kv.clear();

  std::string line;
  GetLineCommentless(in, line, linenum);
  if (linenum) *endline = *linenum;
  if (!in) return in;

  std::vector<std::string> tok = Tokenize(line, " ");
  // The header must be exactly two space-separated tokens, "NAME {"; anything else fails the
  // CHECK.
  CHECK(tok.size() == 2);
  CHECK(tok[1] == "{");
  object.category = tok[0];

  while (true) {
    // Input that ends before the closing "}" fails the CHECK.
    if (!GetLineCommentless(in, line, endline)) CHECK(0);
    if (line == "}") return in;
    // Empty tokens are dropped, so both "key=" and "key" give an empty value; "a=b=c" gives three
    // tokens and fails the CHECK.
    tok = Tokenize(line, "=");
    CHECK(tok.size() == 1 || tok.size() == 2);
    const std::string value = tok.size() == 2 ? tok[1] : std::string();
    // A repeated key joins its values with a newline, so "x=1" then "x=2" gives "1\n2", which
    // ToString writes back as two lines.
    auto it = object.kv.find(tok[0]);
    if (it == object.kv.end()) {
      object.kv.emplace(tok[0], value);
    } else {
      it->second += "\n";
      it->second += value;
    }
  }
}

std::string KvData::ToString() const {
  std::string out = StringPrintf("%s {\n", category.c_str());
  for (const auto& entry : kv) {
    // Empty parts are dropped, so a key whose value is empty writes no line and is gone when the
    // text is read again.
    const std::vector<std::string> remu = Tokenize(entry.second, "\n");
    for (size_t i = 0; i < remu.size(); ++i) {
      for (size_t j = 0; j < remu[i].size(); ++j) {
        CHECK(remu[i][j] != '=');
        CHECK(remu[i][j] != '#');
        const unsigned char c = static_cast<unsigned char>(remu[i][j]);
        // Each character must be printable ASCII (32 to 126); '=' and '#' are refused because the
        // reader would take them as the separator or a comment.
        if (!IsAsciiAlnum(remu[i][j]) && !(c >= 32 && c < 127)) CHECK(0);
      }
      out += StringPrintf("  %s=%s\n", entry.first.c_str(), remu[i].c_str());
    }
  }
  out += "}\n";
  return out;
}

std::string KvData::DebugString() const {
  std::string out = "\"" + category + "\" : ";
  for (const auto& entry : kv) out += "{ \"" + entry.first + "\" -> \"" + entry.second + "\" }, ";
  return out;
}

std::string KvData::Get(const std::string& key) const {
  auto it = kv.find(key);
  // A missing key gives a placeholder text instead of stopping.
  if (it == kv.end()) return StringPrintf("(missing key %s)", key.c_str());
  return it->second;
}

// Stops through CHECK on a missing key, after logging the whole object.
const std::string& KvData::Read(const std::string& key) const {
  if (!kv.count(key)) {
    WX_LOG(ORVANE_UNIT, "Couldn't find key %s in kvdata %s\n", key.c_str(), ToString().c_str());
    CHECK(kv.count(key));
  }
  return kv.find(key)->second;
}

// Moves the value out and erases the key, so once every expected key is consumed, isDone tells
// whether any unknown keys were left.
std::string KvData::Consume(const std::string& key) {
  if (kv.count(key) != 1) {
    WX_LOG(ORVANE_UNIT, "Failed to read key \"%s\" in object \"%s\"\n", key.c_str(),
           category.c_str());
    CHECK(kv.count(key) == 1);
  }
  auto it = kv.find(key);
  std::string value = std::move(it->second);
  kv.erase(it);
  return value;
}

bool KvData::isDone() const { return kv.empty(); }

void KvData::CheckDone() const { CHECK(isDone()); }

// Upper case is folded to lower, so 'F' gives 15; any character that is not a hex digit fails the
// CHECK.
int HexDigitValue(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  CHECK(0);
  return 0;
}

std::vector<float> ParseFloats(const std::vector<std::string>& texts) {
  std::vector<float> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.push_back(static_cast<float>(ParseLeadingDouble(text)));
  return values;
}

double ParseLeadingDouble(const std::string& text) {
  const char* p = text.c_str();
  // The length stops at the first NUL, as the C functions would.
  const char* end = p + strlen(p);
  while (p < end && IsAsciiSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // from_chars takes a sign of its own; a second one is no number.
  if (p == end || *p == '-') return 0;

  double value;
  // "0x" counts as hex only before a hex digit, or before "." and one; a bare "0x" is read in
  // general form as the number 0.
  const bool hex = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                   (IsAsciiHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && IsAsciiHexDigit(p[3])));
  if (hex)
    value = ParseDoubleAt(p + 2, end, std::chars_format::hex);
  else
    value = ParseDoubleAt(p, end, std::chars_format::general);
  // The sign is applied after the parse, so "-0" gives -0.0.
  return negative ? -value : value;
}

int ParseLeadingInt(const std::string& text) {
  const char* p = text.c_str();
  while (IsAsciiSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  // The accumulator is capped at INT_MAX + 1, so no run of digits can overflow it and
  // "-2147483648" gives exactly INT_MIN; "99999999999" clamps to 2147483647.
  const long long limit = static_cast<long long>(INT_MAX) + 1;
  for (; IsAsciiDigit(*p); ++p) value = std::min(limit, value * 10 + (*p - '0'));
  if (negative) value = -value;
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}
