// Small helpers: formatting into a string, exact float text, display forms
// of numbers and a few arithmetic odds and ends.
#pragma once

#include <string>
#include <vector>

// printf into a string through one shared buffer that only grows. Not
// re-entrant and not thread-safe: an overlapping call fails a CHECK.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The refusal of a file the engine reads whole: "PATH is larger than the
// N MiB a KIND may be". bound is in bytes, a whole number of MiB.
std::string TooLargeMessage(const std::string& path, long long bound, const char* kind);

// The float's four bytes in memory order as eight lower-case hex digits.
std::string rawstrFromFloat(float value);
// Inverse of rawstrFromFloat; accepts only the exact text it writes.
float floatFromRawstr(const std::string& x);

// Short display form: three or four significant characters, "," between
// thousands ("1,234,567", "12.3", "0.50").
std::string FormatCompactNumber(float value);

// Roman numeral of rid + 1, for rid from 0 to 38.
std::string RomanNumeral(int rid);

// True when the larger magnitude exceeds the smaller by at most the
// fraction e of the smaller; values of opposite sign never match.
bool FloatsRelativelyEqual(float a, float b, float e);

// a mod b in [0, b); b must be positive.
int PositiveModulo(int a, int b);

// "a, b and c in FOLDER": the paths a lookup tried, relative to the working
// folder, and that folder, for a message about a file not found.
std::string TriedPathsText(const std::vector<std::string>& paths);

// The text an output stream with default settings writes for the value.
std::string StreamToString(long double value);

void CheckLittleEndian();
