#include "link/device_float.h"

#include <cmath>
#include <stdexcept>

#include "support/format.h"

namespace tcs {
namespace {

constexpr int kExponentBias = 127;
constexpr int kFractionBits = 23;

// mantissa x 2^exponent rounded to four decimals, halves away from zero. The mantissa has at
// most 24 bits, so mantissa x 10000 fits in 64 bits and the rounding is exact.
double RoundScaled(uint64_t mantissa, int exponent) {
  if (exponent >= 0) return std::ldexp(static_cast<double>(mantissa), exponent);
  const int shift = -exponent;
  const uint64_t scaled = mantissa * 10000;
  if (shift >= 63) return 0.0;  // scaled < 2^38: below half of the last decimal
  const uint64_t half = uint64_t{1} << (shift - 1);
  const uint64_t quotient = (scaled >> shift) + ((scaled & ((half << 1) - 1)) >= half ? 1 : 0);
  // Both operands are exact doubles, so the division gives the double nearest the decimal.
  return static_cast<double>(quotient) / 10000.0;
}

}  // namespace

std::string HexToBits(const std::string& hex) {
  std::string bits;
  bits.reserve(hex.size() * 4);
  for (char c : hex) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else if (c == 'Z') {
      value = 0;
    } else {
      throw std::invalid_argument(std::string("'") + c + "' is not a hexadecimal digit");
    }
    for (int bit = 3; bit >= 0; --bit) bits.push_back(((value >> bit) & 1) ? '1' : '0');
  }
  return bits;
}

uint64_t BitsToInt(const std::string& bits) {
  uint64_t value = 0;
  for (char c : bits) value = (value << 1) | (c == '1' ? 1 : 0);
  return value;
}

double BitsToFraction(const std::string& bits) {
  double value = 0.0;
  for (size_t p = 1; p <= bits.size(); ++p) {
    if (bits[p - 1] == '1') value += std::ldexp(1.0, -static_cast<int>(p));
  }
  return value;
}

double DecodeDeviceFloat(const std::string& text) {
  if (text.find_first_of("Zz") != std::string::npos) return kNoValue;
  const std::string bits = HexToBits(text);
  // Sign in digit 1, exponent in digits 2-9, fraction in digits 10-32; a short text leaves
  // these ranges with fewer digits, each range read as it stands.
  const int exponent = static_cast<int>(BitsToInt(Chars(bits, 2, 8))) - kExponentBias;
  const std::string fraction_bits = Chars(bits, 10, kFractionBits);
  const uint64_t fraction = BitsToInt(fraction_bits)
                            << (kFractionBits - static_cast<int>(fraction_bits.size()));
  const uint64_t mantissa = (uint64_t{1} << kFractionBits) | fraction;
  const double magnitude = RoundScaled(mantissa, exponent - kFractionBits);
  if (magnitude == 0.0) return 0.0;
  return Chars(bits, 1, 1) == "0" ? magnitude : -magnitude;
}

double DecodeDeviceFloatBits(uint32_t bits) {
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - kExponentBias;
  const uint64_t mantissa = (uint64_t{1} << kFractionBits) | (bits & 0x7FFFFF);
  const double magnitude = RoundScaled(mantissa, exponent - kFractionBits);
  if (magnitude == 0.0) return 0.0;
  return (bits >> 31) == 0 ? magnitude : -magnitude;
}

std::string WireToDeviceFloat(const std::string& received8) {
  return Chars(received8, 7, 2) + Chars(received8, 5, 2) + Chars(received8, 3, 2) +
         Chars(received8, 1, 2);
}

}  // namespace tcs
