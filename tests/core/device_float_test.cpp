#include "link/device_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/core/decimal_oracle.h"

namespace tcs {
namespace {

std::string HexOf(uint32_t bits) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", bits);
  return text;
}

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

TEST(DecodeDeviceFloatTest, KnownNumbers) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"3F800000", 1},        {"41C80000", 25},       {"C1200000", -10},
      {"42C80000", 100},      {"3DCCCCCD", 0.1},      {"4048F5C3", 3.14},
      {"C2F6E979", -123.456}, {"41C84000", 25.0313},  {"C1C84000", -25.0313},
      {"00000000", 0},        {"80000000", 0},        {"3f800000", 1},
      {"3F800000FF", 1},      {"4Z000000", kNoValue}, {"zzzzzzzz", kNoValue},
      {"0000000z", kNoValue}, {"Z", kNoValue},        {"Zq", kNoValue},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeDeviceFloat(c.text), c.value) << c.text;
}

TEST(DecodeDeviceFloatTest, ResultsNeverCarryANegativeZero) {
  for (const char* text : {"80000000", "B7D1B717", "80800000", ""}) {
    EXPECT_FALSE(std::signbit(DecodeDeviceFloat(text))) << text;
  }
}

TEST(DecodeDeviceFloatTest, ExtremeExponentsStayFinite) {
  EXPECT_EQ(DecodeDeviceFloat("7F800000"), std::ldexp(1.0, 128));
  EXPECT_EQ(DecodeDeviceFloat("FFFFFFFF"), -std::ldexp(2.0 - std::ldexp(1.0, -23), 128));
  EXPECT_EQ(DecodeDeviceFloat("7FC00000"), std::ldexp(1.5, 128));  // not a NaN here
  EXPECT_EQ(DecodeDeviceFloat("007FFFFF"), 0.0);                   // all-zero exponent: 2^-127 x f
  EXPECT_EQ(DecodeDeviceFloat("00000001"), 0.0);
  EXPECT_EQ(DecodeDeviceFloat("B8D1B717"), -0.0001);  // about -0.0000999999975
}

// Every normal exponent decodes to the machine float's value, rounded to four decimals from
// its exact binary value.
TEST(DecodeDeviceFloatTest, AgreesWithTheMachineFloat) {
  std::mt19937 random(7);
  for (uint32_t exponent = 1; exponent <= 254; ++exponent) {
    for (int i = 0; i < 40; ++i) {
      const uint32_t bits = (random() & 0x807FFFFFu) | (exponent << 23);
      const double expected = OracleRoundTo4(FloatOf(bits));
      ASSERT_EQ(DecodeDeviceFloat(HexOf(bits)), expected) << HexOf(bits);
    }
  }
}

// Values whose exact binary form ends in a 5 at the fifth decimal round away from zero; the
// machine float printed to four places would round some of them to even or down.
TEST(DecodeDeviceFloatTest, HalvesAtTheFifthDecimalRoundAwayFromZero) {
  const struct {
    float value;
    double rounded;
  } cases[] = {
      {25.03125f, 25.0313}, {-25.03125f, -25.0313}, {0.03125f, 0.0313},   {0.00015625f, 0.0002},
      {1.40625f, 1.4063},   {100.15625f, 100.1563}, {-0.09375f, -0.0938}, {0.5f, 0.5},
  };
  for (const auto& c : cases) {
    uint32_t bits;
    std::memcpy(&bits, &c.value, sizeof(bits));
    EXPECT_EQ(DecodeDeviceFloat(HexOf(bits)), c.rounded) << HexOf(bits);
  }
}

TEST(DecodeDeviceFloatTest, ShortTextsUseTheDigitsThatAreThere) {
  // "3F8": bits 001111111000; exponent from digits 2-9 (127), fraction from 10-12 (000).
  EXPECT_EQ(DecodeDeviceFloat("3F8"), 1.0);
  // "3F84": fraction digits 10-16 are 0000100, i.e. 2^-5.
  EXPECT_EQ(DecodeDeviceFloat("3F84"), 1.0313);
  // "C0": sign 1, exponent digits 2-8 read as 1000000 = 64, so 2^-63.
  EXPECT_EQ(DecodeDeviceFloat("C0"), 0.0);
  EXPECT_EQ(DecodeDeviceFloat("4"), 0.0);
  EXPECT_EQ(DecodeDeviceFloat(""), 0.0);
}

TEST(DecodeDeviceFloatTest, OtherCharactersThrow) {
  for (const char* text : {"4G000000", " 3F80000", "3F80000-", "3F8.0000"}) {
    EXPECT_THROW(DecodeDeviceFloat(text), std::invalid_argument) << text;
  }
}

TEST(WireOrderTest, BytesAreReversed) {
  EXPECT_EQ(WireToDeviceFloat("0000C841"), "41C80000");
  EXPECT_EQ(DecodeDeviceFloat(WireToDeviceFloat("0000C841")), 25.0);
  EXPECT_EQ(WireToDeviceFloat("12345678"), "78563412");
}

TEST(BitsTest, HexToBits) {
  EXPECT_EQ(HexToBits(""), "");
  EXPECT_EQ(HexToBits("0F"), "00001111");
  EXPECT_EQ(HexToBits("a5"), "10100101");
  EXPECT_EQ(HexToBits("Z9"), "00001001");
  EXPECT_EQ(HexToBits("3F800000"), "00111111100000000000000000000000");
  EXPECT_THROW(HexToBits("z"), std::invalid_argument);  // only the upper-case Z is 0000
  EXPECT_THROW(HexToBits("G"), std::invalid_argument);
}

TEST(BitsTest, BitsToIntAndFraction) {
  EXPECT_EQ(BitsToInt(""), 0u);
  EXPECT_EQ(BitsToInt("101"), 5u);
  EXPECT_EQ(BitsToInt("1x1"), 5u);  // any other character counts as a zero digit
  EXPECT_EQ(BitsToInt("10000000"), 128u);
  EXPECT_EQ(BitsToInt(std::string(64, '1')), UINT64_MAX);

  EXPECT_EQ(BitsToFraction(""), 0.0);
  EXPECT_EQ(BitsToFraction("1"), 0.5);
  EXPECT_EQ(BitsToFraction("011"), 0.375);
  EXPECT_EQ(BitsToFraction("2"), 0.0);
  EXPECT_EQ(BitsToFraction(std::string(23, '1')), 1.0 - std::ldexp(1.0, -23));
}

}  // namespace
}  // namespace tcs
