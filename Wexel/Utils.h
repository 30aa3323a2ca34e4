// Strict whole-string conversions: one written form per value, nothing else.
// Try forms write the result only on success; asserting forms stop the
// process on invalid text.
#pragma once

#include <string>

bool ToBool(const std::string& s, bool* result);
bool ToBool(const std::string& s);

bool ToPointer(const std::string& s, void** result);
void* ToPointer(const std::string& s);

bool ToInt(const std::string& s, int* result, int base, bool allow_leading_zeros);
int ToInt(const std::string& s, int base);

bool ToShort(const std::string& s, short* result, int base, bool allow_leading_zeros);

bool ToDouble(const std::string& s, double* result);
bool ToFloat(const std::string& s, float* result);
double ToDoubleUnchecked(const std::string& s);

bool ToChar(const std::string& s, char* result, bool allow_leading_zeros);
char ToChar(const std::string& s);
