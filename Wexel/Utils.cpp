/*
 * Parses text into bool, pointer, integer, short, floating-point and char values, accepting only
 * exact spellings of the whole string. The two-argument forms return false on bad text, and the
 * one-argument forms wrap them in WX_ASSERT_AT, tagged with kUnit. Decimal text goes through
 * ParseCheckedDecimal, which rewrites it as digits plus an exponent, so strtod never meets a
 * locale-dependent decimal point.
 */
#include "Wexel/Utils.h"

#include <cstdint>
#include <cstring>

#include "Wexel/Base.h"

namespace {

const char kUnit[] = "Wexel/Utils";

// Digit value of c in any base up to 36, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Decimal text to double without the locale: the text is already checked to
// be digits with at most one '.', and an optional leading '-'.
double ParseCheckedDecimal(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;
  int exponent = 0;
  bool after_point = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.') {
      after_point = true;
      continue;
    }
    digits += s[i];
    if (after_point) --exponent;
  }
  // Let the C library do the correctly rounded conversion on a text that has
  // no locale-dependent characters at all.
  std::string canonical = digits.empty() ? "0" : digits;
  canonical += "e" + std::to_string(exponent);
  double value = strtod(canonical.c_str(), nullptr);
  return negative ? -value : value;
}

}  // namespace

bool ToBool(const std::string& s, bool* result) {
  if (s == "true") {
    *result = true;
    return true;
  }
  if (s == "false") {
    *result = false;
    return true;
  }
  return false;
}

bool ToBool(const std::string& s) {
  bool result = false;
  WX_ASSERT_AT(kUnit, 15, ToBool(s, &result));
  return result;
}

// Accepts 0 to 8 hex digits in either case, so at most 32 bits; the empty string yields a null
// pointer.
bool ToPointer(const std::string& s, void** result) {
  if (s.size() > 8) return false;
  uint32_t value = 0;
  for (char c : s) {
    int digit = DigitValue(c);
    if (digit < 0 || digit >= 16) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  *result = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  return true;
}

void* ToPointer(const std::string& s) {
  void* result = nullptr;
  WX_ASSERT_AT(kUnit, 169, ToPointer(s, &result));
  return result;
}

// Takes an optional '-' followed by one or more digits below base, with no '+' or spaces allowed.
// A negative number may not start with '0', so "-0" fails. Without allow_leading_zeros, a '0' must
// stand alone, so "007" fails.
bool ToInt(const std::string& s, int* result, int base, bool allow_leading_zeros) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == s.size()) return false;
  if (negative && s[i] == '0') return false;
  if (!allow_leading_zeros && s[i] == '0' && i + 1 < s.size()) return false;

  // The negative side reaches one further: "-2147483648" gives 2147483648, which is within the
  // limit and is negated to INT_MIN.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    int digit = DigitValue(s[i]);
    if (digit < 0 || digit >= base) return false;
    value = value * base + digit;
    // Checking after every digit keeps value at or below 2^31 before the next multiply, so the
    // int64 cannot overflow for bases up to 36.
    if (value > limit) return false;
  }
  *result = static_cast<int>(negative ? -value : value);
  return true;
}

int ToInt(const std::string& s, int base) {
  int result = 0;
  WX_ASSERT_AT(kUnit, 110, ToInt(s, &result, base, true));
  return result;
}

bool ToShort(const std::string& s, short* result, int base, bool allow_leading_zeros) {
  int value = 0;
  if (!ToInt(s, &value, base, allow_leading_zeros)) return false;
  if (value < -32768 || value > 32767) return false;
  *result = static_cast<short>(value);
  return true;
}

bool ToDouble(const std::string& s, double* result) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  // A leading zero must be the whole integer part: "0" and "0.5" pass, while "05" fails.
  if (s.size() - i >= 2 && s[i] == '0' && s[i + 1] != '.') return false;
  bool seen_point = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.') {
      if (seen_point) return false;
      seen_point = true;
    } else if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  *result = ParseCheckedDecimal(s);
  // Text that starts with '-' and comes out as zero, such as "-0" or "-0.0", is refused.
  return !(*result == 0 && s[0] == '-');
}

bool ToFloat(const std::string& s, float* result) {
  double value = 0;
  if (!ToDouble(s, &value)) return false;
  *result = static_cast<float>(value);
  return true;
}

// Example: "12.5kg" reads as 12.5, "+3" as 3, "1.2.3" as 1.2, "1e5" as 1 and "abc" as 0.
double ToDoubleUnchecked(const std::string& s) {
  // atof without the locale: the longest valid decimal prefix.
  size_t end = 0;
  if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
  bool seen_point = false;
  while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || (s[end] == '.' && !seen_point))) {
    seen_point |= s[end] == '.';
    ++end;
  }
  std::string prefix = s.substr(0, end);
  if (!prefix.empty() && prefix[0] == '+') prefix.erase(0, 1);
  if (prefix.empty() || prefix == "-" || prefix == "." || prefix == "-.") return 0;
  return ParseCheckedDecimal(prefix);
}

// Takes a quoted character such as 'x' as it stands, or a decimal code from 0 to 255.
bool ToChar(const std::string& s, char* result, bool allow_leading_zeros) {
  if (s.size() == 3 && s[0] == '\'' && s[2] == '\'') {
    *result = s[1];
    return true;
  }
  int value = 0;
  if (ToInt(s, &value, 10, allow_leading_zeros) && value >= 0 && value <= 255) {
    *result = static_cast<char>(value);
    return true;
  }
  return false;
}

char ToChar(const std::string& s) {
  char result = 0;
  WX_ASSERT_AT(kUnit, 37, ToChar(s, &result, true));
  return result;
}
