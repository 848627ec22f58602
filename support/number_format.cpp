// Decimal number texts and the fixed-point statistics value, exact and locale-independent.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "support/format.h"

namespace tcs {
namespace {

using Uint128 = unsigned __int128;

constexpr double kTwoPow52 = 4503599627370496.0;
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

enum class Halves { kAwayFromZero, kToEven };

// |v| x 10000 rounded to an integer, exactly: v = mantissa x 2^exponent with a mantissa of at
// most 53 bits, so mantissa x 10000 stays below 2^67. Requires a finite |v| < 2^64.
Uint128 ScaledMagnitude(double v, Halves halves) {
  if (v == 0.0) return 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const Uint128 scaled = static_cast<Uint128>(mantissa) * 10000;
  if (exponent >= 0) return scaled << exponent;
  const int shift = -exponent;
  if (shift > 67) return 0;  // below half a unit
  const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
  const Uint128 quotient = scaled >> shift;
  const Uint128 remainder = scaled & ((half << 1) - 1);
  if (remainder > half) return quotient + 1;
  if (remainder < half) return quotient;
  if (halves == Halves::kAwayFromZero) return quotient + 1;
  return quotient + (quotient & 1);
}

std::string UnsignedText(Uint128 value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return text;
}

// The four decimals of a scaled value, with leading zeros.
std::string FourDecimals(Uint128 scaled) {
  const std::string digits = UnsignedText(scaled % 10000);
  return std::string(4 - digits.size(), '0') + digits;
}

// Every integer digit of a whole double of any size, without an exponent.
std::string WholeText(double magnitude) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::fixed, 0);
  return std::string(buffer, result.ptr);
}

const char* NonFiniteText(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// scaled / 10^(4 - places) rounded half away from zero, written with that many places.
std::string ScaledText(bool negative, Uint128 scaled, int places) {
  Uint128 divisor = 1;
  for (int i = places; i < 4; ++i) divisor *= 10;
  const Uint128 rounded = (scaled + divisor / 2) / divisor;
  Uint128 unit = 1;
  for (int i = 0; i < places; ++i) unit *= 10;
  std::string text = (negative && rounded != 0) ? "-" : "";
  text += UnsignedText(rounded / unit);
  if (places > 0) {
    const std::string decimals = UnsignedText(rounded % unit);
    text += "." + std::string(places - decimals.size(), '0') + decimals;
  }
  return text;
}

int ClampPlaces(int places) { return places < 0 ? 0 : (places > 4 ? 4 : places); }

}  // namespace

double RoundTo4(double v) {
  // From 2^52 on, every double is a whole number already.
  if (!std::isfinite(v) || std::fabs(v) >= kTwoPow52) return v;
  const Uint128 scaled = ScaledMagnitude(v, Halves::kAwayFromZero);
  if (scaled == 0) return 0.0;
  double magnitude;
  if (scaled < static_cast<Uint128>(kTwoPow53)) {
    // Both operands are exact, so the division yields the double nearest the decimal.
    magnitude = static_cast<double>(static_cast<uint64_t>(scaled)) / 10000.0;
  } else {
    const std::string decimal = UnsignedText(scaled / 10000) + "." + FourDecimals(scaled);
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), magnitude);
  }
  return v < 0 ? -magnitude : magnitude;
}

std::string FormatUpTo4(double v) {
  if (!std::isfinite(v)) return NonFiniteText(v);
  if (std::fabs(v) >= kTwoPow64) return (v < 0 ? "-" : "") + WholeText(std::fabs(v));
  std::string text = ScaledText(v < 0, ScaledMagnitude(v, Halves::kAwayFromZero), 4);
  // "0.####": no trailing zeros, and no point without decimals.
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string FormatPlaces(double v, int places) {
  places = ClampPlaces(places);
  if (!std::isfinite(v)) return NonFiniteText(v);
  if (std::fabs(v) >= kTwoPow64) {
    std::string text = (v < 0 ? "-" : "") + WholeText(std::fabs(v));
    if (places > 0) text += "." + std::string(places, '0');
    return text;
  }
  // Two roundings: to the four-place decimal the value stands for, then to the places.
  return ScaledText(v < 0, ScaledMagnitude(v, Halves::kAwayFromZero), places);
}

int64_t ToFixed4(double v) {
  if (std::isnan(v)) return 0;
  if (std::fabs(v) >= kTwoPow63) return v < 0 ? INT64_MIN : INT64_MAX;
  const Uint128 scaled = ScaledMagnitude(v, Halves::kToEven);
  if (v < 0) {
    return scaled >= static_cast<Uint128>(INT64_MAX) + 1 ? INT64_MIN
                                                         : -static_cast<int64_t>(scaled);
  }
  return scaled >= static_cast<Uint128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(scaled);
}

std::string FormatFixed4(int64_t fixed, int places) {
  places = ClampPlaces(places);
  const bool negative = fixed < 0;
  // The magnitude in 128 bits: INT64_MIN has no positive int64 counterpart.
  const Uint128 magnitude = negative ? static_cast<Uint128>(-(static_cast<__int128>(fixed)))
                                     : static_cast<Uint128>(fixed);
  return ScaledText(negative, magnitude, places);
}

int64_t DivideFixed4(int64_t sum, int64_t n) {
  if (n == 0) return 0;
  const __int128 wide_sum = sum;
  const __int128 wide_n = n;
  __int128 quotient = wide_sum / wide_n;
  const __int128 remainder = wide_sum % wide_n;
  if (remainder != 0) {
    const __int128 twice = 2 * (remainder < 0 ? -remainder : remainder);
    const __int128 divisor = wide_n < 0 ? -wide_n : wide_n;
    const int direction = ((sum < 0) != (n < 0)) ? -1 : 1;
    if (twice > divisor || (twice == divisor && (quotient & 1) != 0)) quotient += direction;
  }
  if (quotient > INT64_MAX) return INT64_MAX;
  if (quotient < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(quotient);
}

}  // namespace tcs
