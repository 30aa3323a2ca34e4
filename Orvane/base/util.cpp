/*
 * Implements the helpers declared in util.h. StringPrintf formats into one process-wide buffer,
 * and an atomic flag turns an overlapping call into a failed CHECK. The float hex text uses
 * StringPrintf and relies on CheckLittleEndian for its byte order.
 */
#include "Orvane/base/util.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale>
#include <sstream>
#include <vector>

#include "Orvane/base/debug.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/util"

namespace {

// A formatter that keeps answering -1 (an encoding error, an output past
// INT_MAX) never succeeds however large the buffer: give up after this many.
const int kMaxFailedFormats = 20;

// Never freed: a failure during exit may still format through it.
std::vector<char>& SharedBuffer() {
  static std::vector<char>* buf = new std::vector<char>(2, 0);
  return *buf;
}

// True while a StringPrintf runs, so a nested or concurrent call sees it set and fails.
std::atomic<bool> gInThread{false};

}  // namespace

std::string StringPrintf(const char* format, ...) {
  {
    const bool inthread = gInThread.exchange(true);
    CHECK(!inthread);
  }
  std::vector<char>& buf = SharedBuffer();

  bool noresize = false;
  int done = 0;
  int failed_formats = 0;
  do {
    if (done != 0 && !noresize) buf.resize(buf.size() * 2, 0);
    va_list args;
    va_start(args, format);
    // Only size - 1 bytes are offered, so a result of exactly size - 1 may be cut short and the
    // loop doubles the buffer. A result of size or more instead resizes once to fit: from a 2-byte
    // buffer, "hello" returns 5, the buffer becomes 7, and the retry returns 5 and ends the loop.
    done = vsnprintf(buf.data(), buf.size() - 1, format, args);
    va_end(args);
    if (done < 0) {
      ++failed_formats;
      CHECK(failed_formats < kMaxFailedFormats);
    }
    if (done >= static_cast<int>(buf.size())) {
      CHECK(noresize == false);
      CHECK(buf[buf.size() - 2] == 0);
      buf.resize(static_cast<size_t>(done) + 2, 0);
      noresize = true;
      // Forces one more pass at the exact size, with doubling turned off by noresize.
      done = -1;
    }
  } while (done == static_cast<int>(buf.size()) - 1 || done == -1);

  CHECK(done < (int)buf.size());
  std::string result(buf.data(), static_cast<size_t>(done));
  {
    const bool inthread = gInThread.exchange(false);
    CHECK(inthread);
  }
  return result;
}

std::string TooLargeMessage(const std::string& path, long long bound, const char* kind) {
  return Format("%s is larger than the %lld MiB a %s may be", path.c_str(), bound >> 20, kind);
}

std::string rawstrFromFloat(float value) {
  CheckLittleEndian();
  unsigned char bytes[4];
  memcpy(bytes, &value, sizeof bytes);
  // 12.0f has the bit pattern 0x41400000, so it is written as "00004041".
  std::string beef = StringPrintf("%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
  CHECK(beef.size() == 8);
  return beef;
}

float floatFromRawstr(const std::string& x) {
  CheckLittleEndian();
  CHECK(x.size() == 8);
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) {
    int v = -1;
    CHECK(sscanf(x.c_str() + i * 2, "%2x", &v));
    CHECK(v >= 0 && v < 256);
    bytes[i] = static_cast<unsigned char>(v);
  }
  float rv;
  memcpy(&rv, bytes, sizeof rv);
  // Writing the result back must give x again, which rejects upper-case hex and other text that
  // sscanf accepts but rawstrFromFloat never writes.
  CHECK(rawstrFromFloat(rv) == x);
  return rv;
}

std::string FormatCompactNumber(float value) {
  std::string text = StringPrintf("%.2f", value);
  while (text.size() >= 5 && text.back() != '.') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.find('.') != std::string::npos) return text;

  size_t first_digit = (!text.empty() && text[0] == '-') ? 1 : 0;
  // Commas go in every three digits from the right, after any minus sign: "1234567" becomes
  // "1,234,567".
  for (size_t pos = text.size(); pos > first_digit + 3; pos -= 3) text.insert(pos - 3, ",");
  return text;
}

std::string RomanNumeral(int rid) {
  CHECK(rid >= 0);
  // Shifted to 1-based, so rid 38 gives "XXXIX" and rid 13 gives "XIV".
  rid++;
  CHECK(rid < 40);
  std::string numeral(static_cast<size_t>(rid / 10), 'X');
  int units = rid % 10;
  if (units == 9) {
    numeral += "IX";
    units = 0;
  } else {
    if (units >= 5) {
      numeral += "V";
      units -= 5;
    }
    if (units == 4) {
      numeral += "IV";
      units = 0;
    }
  }
  numeral.append(static_cast<size_t>(units), 'I');
  return numeral;
}

bool FloatsRelativelyEqual(float a, float b, float e) {
  CHECK(e >= 0);
  if (a == b) return true;
  double q = static_cast<double>(a) / b;
  if (q < 0) return false;
  // r is the ratio of the larger magnitude to the smaller, so 1.05 and 1 with e = 0.1 match. When
  // one value is zero, r is infinite and no finite e matches.
  double r = std::fabs(q) >= 1 ? q : 1 / q;
  return r - 1 <= e;
}

int PositiveModulo(int a, int b) {
  CHECK(b > 0);
  // 64-bit so that the smallest int has a magnitude.
  long long r = static_cast<long long>(a) % b;
  return static_cast<int>(r < 0 ? r + b : r);
}

std::string StreamToString(long double value) {
  std::ostringstream out;
  // The classic locale keeps the decimal point a "." and adds no thousands grouping.
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

void CheckLittleEndian() {
  float j = 12.0f;
  // 12.0f is 0x41400000, so its high byte 0x41 (65) is last in memory only on a little-endian
  // machine.
  CHECK(reinterpret_cast<unsigned char*>(&j)[3] == 65);
}

std::string TriedPathsText(const std::vector<std::string>& paths) {
  std::string text;
  for (size_t i = 0; i < paths.size(); ++i) {
    // {"a", "b", "c"} gives "a, b and c".
    if (i > 0) text += i + 1 == paths.size() ? " and " : ", ";
    text += paths[i];
  }
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // When the working folder cannot be read, the message names it generically instead.
  return text + " in " + (error ? std::string("the working folder") : folder.string());
}
