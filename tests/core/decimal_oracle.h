// Reference decimal rounding for tests: glibc's printf writes the exact decimal expansion of a
// double, and the rounding is then done by hand on its digits, half away from zero.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tcs {

// Rounds the unsigned decimal "I.F" (or "I") to places decimals, halves away from zero.
inline std::string RoundDecimalText(const std::string& decimal, int places) {
  const size_t point = decimal.find('.');
  std::string whole = decimal.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : decimal.substr(point + 1);
  fraction.resize(std::max<size_t>(fraction.size(), places + 1), '0');
  const bool up = fraction[places] >= '5';
  std::string digits = whole + fraction.substr(0, places);
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  whole = digits.substr(0, digits.size() - places);
  std::string result = whole;
  if (places > 0) result += "." + digits.substr(digits.size() - places);
  return result;
}

// |v| rounded to places decimals from its exact binary value.
inline std::string ExactRounded(double v, int places) {
  static char buffer[1600];
  std::snprintf(buffer, sizeof(buffer), "%.1100f", std::fabs(v));
  return RoundDecimalText(buffer, places);
}

inline bool IsZeroText(const std::string& text) {
  return text.find_first_not_of("0.") == std::string::npos;
}

// What "0.0"/"0.00" writes after the value was first rounded to four places.
inline std::string OraclePlaces(double v, int places) {
  const std::string text = RoundDecimalText(ExactRounded(v, 4), places);
  return (v < 0 && !IsZeroText(text)) ? "-" + text : text;
}

// What "0.####" writes.
inline std::string OracleUpTo4(double v) {
  std::string text = ExactRounded(v, 4);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return (v < 0 && text != "0") ? "-" + text : text;
}

// The four-place rounding read back as a number.
inline double OracleRoundTo4(double v) {
  const double magnitude = std::strtod(ExactRounded(v, 4).c_str(), nullptr);
  return v < 0 ? -magnitude : magnitude;
}

}  // namespace tcs
