// The instrument's 32-bit numbers (sign, 8-bit exponent with bias 127, 23-bit fraction) carried
// as 8 hex digits, most significant byte first; "Z" anywhere means no value (-1000).
#pragma once

#include <cstdint>
#include <string>

namespace tcs {

constexpr double kNoValue = -1000.0;

// Decodes the text and rounds to four decimals, halves away from zero. Throws
// std::invalid_argument for a character other than a hex digit or Z/z.
double DecodeDeviceFloat(const std::string& text);

// The same decoding for the 32 bits as a number (bit 31 the sign): what DecodeDeviceFloat
// gives for their 8 hex digits, without the texts in between.
double DecodeDeviceFloatBits(uint32_t bits);

// Each hex digit becomes four base-2 digits, 'Z' becomes 0000. Throws std::invalid_argument
// for any other character.
std::string HexToBits(const std::string& hex);
// The digits as an unsigned integer, first character most significant; '1' adds, others don't.
uint64_t BitsToInt(const std::string& bits);
// Sum of 2^-p for every '1' at 1-based position p.
double BitsToFraction(const std::string& bits);

// The instrument sends and stores the bytes least significant first: characters 7-8, 5-6, 3-4,
// 1-2 of the 8 characters as received form the DeviceFloat text.
std::string WireToDeviceFloat(const std::string& received8);

}  // namespace tcs
