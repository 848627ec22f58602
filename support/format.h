// Fixed date and number formats, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>

#include "support/clock.h"

namespace tcs {

// '0' to '9' (whatever the process locale).
inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// "yyyy-mm-dd hh:mm:ss"
std::string FormatDateTime(const LocalTime& t);
// "yyyy-mm-dd"
std::string FormatDate(const LocalTime& t);
// Parses "yyyy-mm-dd hh:mm:ss" (also "yyyy-mm-dd"), blanks and control characters around it
// ignored (TrimBlanks); false when the text is not one.
bool ParseDateTime(const std::string& text, LocalTime* out);

// Rounds to four decimals, halves away from zero: what the pattern "0.####" writes,
// read back as a number. Finite for every finite input.
double RoundTo4(double v);
// The pattern "0.####": at most four decimals, no trailing zeros, no exponent, '.' always.
std::string FormatUpTo4(double v);
// The patterns "0.0" (places = 1) and "0.00" (places = 2), halves away from zero. The value is
// taken as the decimal with at most four places that it stands for (0.15 -> "0.2",
// 2.675 -> "2.68"), never as the nearest binary double.
std::string FormatPlaces(double v, int places);

// Fixed-point value x 10000 in a signed 64-bit integer, rounded to the nearest integer with
// halves to even (saturates at the int64 limits).
int64_t ToFixed4(double v);
// Formats a fixed-point value with one or two places, halves away from zero.
std::string FormatFixed4(int64_t fixed, int places);

// Decimal integer text; false when the text is not a whole decimal number (blanks and control
// characters allowed around it, as TrimBlanks removes them).
bool ParseInt(const std::string& text, long long* out);

// Characters first..first+count-1 (1-based) of text, cut to what exists.
std::string Chars(const std::string& text, size_t first, size_t count);

}  // namespace tcs

namespace tcs {
// sum / n on fixed-point values, rounded to the nearest integer with halves to even.
int64_t DivideFixed4(int64_t sum, int64_t n);
}  // namespace tcs
