/*
 * Tests the text and number helpers of support/format.h: date-time formatting and parsing, strict
 * decimal integer parsing, rounding doubles to four places and then to one or two, and a
 * fixed-point form scaled by 10000. Table-driven cases pin exact outputs and edge cases. A seeded
 * random sweep checks the same functions against the exact decimal oracle. Other tests pin
 * non-finite input and a decimal-comma locale, and the locale test sets the global locale back
 * before it returns.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <string>

#include "tests/core/decimal_oracle.h"

namespace tcs {
namespace {

// 2^128 is held exactly by a double, and its decimal form has 39 digits, far past int64, so the
// formatters must write every integer digit in plain notation.
const double kTwoPow128 = std::ldexp(1.0, 128);

TEST(DateFormatTest, FormatsWithFixedSeparatorsAndZeroPadding) {
  // The seventh field never reaches the text; each field is zero-padded, and the year always to
  // four digits, so 987 becomes 0987.
  EXPECT_EQ(FormatDateTime({2024, 3, 5, 9, 7, 2, 45}), "2024-03-05 09:07:02");
  EXPECT_EQ(FormatDateTime({2025, 12, 31, 23, 59, 59, 999}), "2025-12-31 23:59:59");
  EXPECT_EQ(FormatDate({987, 1, 1, 0, 0, 0, 0}), "0987-01-01");
}

TEST(DateFormatTest, AClockHandedInIsTheOneRead) {
  // The clock is built from a callable, and Now returns whatever that callable gives, so the
  // output is fixed whatever the real time.
  const Clock pinned{[] { return LocalTime{2026, 7, 8, 1, 2, 3, 4}; }};
  EXPECT_EQ(FormatDateTime(pinned.Now()), "2026-07-08 01:02:03");
}

// The leap-year cases cover every branch: 2024 is a leap year, 2023 is not, and 2100, a century
// year not divisible by 400, is not.
TEST(DateFormatTest, ParsesDateTimesAndRejectsOtherTexts) {
  const struct {
    const char* text;
    bool ok;
    LocalTime t;
  } cases[] = {
      {"2024-03-05 09:07:02", true, {2024, 3, 5, 9, 7, 2, 0}},
      {"2024-03-05", true, {2024, 3, 5, 0, 0, 0, 0}},
      {" 2024-3-5 9:07 ", true, {2024, 3, 5, 9, 7, 0, 0}},
      {"\t2024-03-05\t09:07\r\n", true, {2024, 3, 5, 9, 7, 0, 0}},
      {"2024-02-29 23:59:59", true, {2024, 2, 29, 23, 59, 59, 0}},
      {"2023-02-29", false, {}},
      {"2100-02-29", false, {}},
      {"2024-13-01", false, {}},
      {"2024-04-31", false, {}},
      {"2024-03-05 24:00:00", false, {}},
      {"2024-03-05 10:60", false, {}},
      {"2024-03-05T10:00:00", false, {}},
      {"2024-03-05 10:00:00:000", false, {}},
      {"2024/03/05", false, {}},
      {"05-03-2024", false, {}},
      {"20240-03-05", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    // Every field starts at 1, so a parse that leaves the seconds untouched (for example on
    // "2024-03-05") fails the comparison against the expected zeros.
    LocalTime t{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ParseDateTime(c.text, &t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatDateTime(t), FormatDateTime(c.t)) << c.text;
    }
  }
}

TEST(ParseIntTest, DecimalIntegersOnly) {
  const struct {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"5", true, 5},
      {" -12 ", true, -12},
      {"\t42\r\n", true, 42},
      {"+7", true, 7},
      {"007", true, 7},
      {"9223372036854775807", true, LLONG_MAX},
      {"-9223372036854775808", true, LLONG_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"1 2", false, 0},
      {"0x10", false, 0},
      {"12a", false, 0},
  };
  for (const auto& c : cases) {
    // The -99 sentinel proves that a rejected text leaves the output untouched, as with
    // "9223372036854775808", which is LLONG_MAX + 1.
    long long value = -99;
    EXPECT_EQ(ParseInt(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
  }
}

TEST(NumberFormatTest, FourPlacesRoundHalfAwayFromZero) {
  const struct {
    double v;
    double rounded;
    const char* text;
  } cases[] = {
      {25.03125, 25.0313, "25.0313"},  // exact binary half at the fifth decimal
      {-25.03125, -25.0313, "-25.0313"},
      {0.09375, 0.0938, "0.0938"},
      {1.0, 1.0, "1"},
      {0.1, 0.1, "0.1"},
      {123.456, 123.456, "123.456"},
      {-10.5, -10.5, "-10.5"},
      {0.00004, 0.0, "0"},
      {-0.00004, 0.0, "0"},
      {0.00005, 0.0001, "0.0001"},  // the double lies just above the half
      {1e15 + 0.125, 1e15 + 0.125, "1000000000000000.125"},
      {4e15 + 0.5, 4e15 + 0.5, "4000000000000000.5"},
      {1e20, 1e20, "100000000000000000000"},
      {kTwoPow128, kTwoPow128, "340282366920938463463374607431768211456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTo4(c.v), c.rounded) << c.text;
    // -0.00004 must round to +0.0; EXPECT_EQ alone would pass for -0.0, because -0.0 == 0.0.
    EXPECT_FALSE(std::signbit(RoundTo4(c.v)) && RoundTo4(c.v) == 0.0) << c.text;
    // Trailing zeros and a bare point are dropped (1.0 gives "1"), and large values keep all their
    // integer digits with no exponent.
    EXPECT_EQ(FormatUpTo4(c.v), c.text);
  }
}

// The second rounding works on the four-place decimal, as a person would by hand.
TEST(NumberFormatTest, OneOrTwoPlacesRoundTheFourPlaceDecimal) {
  const struct {
    double v;
    int places;
    const char* text;
  } cases[] = {
      {0.15, 1, "0.2"},    // the double is 0.1499999...
      {2.675, 2, "2.68"},  // the double is 2.6749999...
      {-0.15, 1, "-0.2"},
      {25.0313, 1, "25.0"},
      {25.0313, 2, "25.03"},
      {25.03125, 2, "25.03"},  // first 25.0313, then 25.03
      {0.04999, 1, "0.1"},     // first 0.0500, then 0.1: the reading's two roundings
      {-0.04, 1, "0.0"},       // no minus before a zero
      {-0.004, 2, "0.00"},
      {-0.05, 1, "-0.1"},
      {9.95, 1, "10.0"},
      {99.995, 2, "100.00"},
      {-1000, 1, "-1000.0"},
      {0, 2, "0.00"},
      {123456789.125, 2, "123456789.13"},
      {1e20, 2, "100000000000000000000.00"},
      {kTwoPow128, 1, "340282366920938463463374607431768211456.0"},
      {-kTwoPow128, 2, "-340282366920938463463374607431768211456.00"},
  };
  // The double is rounded to four places first, and that decimal is then rounded again. So 0.04999
  // becomes 0.0500 and then 0.1, not 0.0.
  for (const auto& c : cases) EXPECT_EQ(FormatPlaces(c.v, c.places), c.text) << c.v;
}

TEST(NumberFormatTest, AgreesWithExactDecimalRounding) {
  // The fixed seed makes every run draw the same 4000 values, so a failure can be reproduced.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    // Magnitudes from 1e-6 to 1e18, and four-place decimals read from text.
    double v = mantissa(random) * std::pow(10.0, static_cast<int>(random() % 25) - 6);
    // On even iterations the value is replaced by its four-place decimal read back from text. This
    // lands it on or next to the halves that the second rounding must decide.
    if (i % 2 == 0) v = std::strtod(ExactRounded(v, 4).c_str(), nullptr) * (v < 0 ? -1 : 1);
    // ASSERT stops at the first disagreement, and the message gives the value to 20 places.
    ASSERT_EQ(RoundTo4(v), OracleRoundTo4(v)) << ExactRounded(v, 20);
    ASSERT_EQ(FormatUpTo4(v), OracleUpTo4(v)) << ExactRounded(v, 20);
    ASSERT_EQ(FormatPlaces(v, 1), OraclePlaces(v, 1)) << ExactRounded(v, 20);
    ASSERT_EQ(FormatPlaces(v, 2), OraclePlaces(v, 2)) << ExactRounded(v, 20);
  }
}

TEST(NumberFormatTest, NonFiniteValuesDoNotCrash) {
  EXPECT_TRUE(std::isnan(RoundTo4(NAN)));
  EXPECT_EQ(RoundTo4(INFINITY), INFINITY);
  EXPECT_EQ(FormatPlaces(NAN, 1), "NAN");
  EXPECT_EQ(FormatPlaces(-INFINITY, 2), "-INF");
  EXPECT_EQ(FormatUpTo4(INFINITY), "INF");
  // The largest double is about 1.8e308, 309 integer digits; with the point and one place that is
  // 311 characters.
  EXPECT_EQ(FormatPlaces(std::numeric_limits<double>::max(), 1).size(), 309u + 2);
}

// A decimal-comma locale, for the C library where one is installed and for C++ streams,
// changes nothing.
TEST(NumberFormatTest, LocaleDoesNotMatter) {
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The facet is handed to std::locale, which owns it from then on; the returned locale is kept so
  // it can be put back afterwards.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // Where the de_DE locale is not installed, setlocale returns null, and the C library locale is
  // neither changed nor reset.
  const bool c_locale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatPlaces(1234.5, 2), "1234.50");
  EXPECT_EQ(FormatUpTo4(-1234.56789), "-1234.5679");
  // 12345678 stands for 1234.5678, and one place gives 1234.6.
  EXPECT_EQ(FormatFixed4(12345678, 1), "1234.6");
  EXPECT_EQ(RoundTo4(1e15 + 0.125), 1e15 + 0.125);
  std::locale::global(previous);
  if (c_locale) std::setlocale(LC_ALL, "C");
}

// Halves go to even: 0.03125 scales to 312.5 and gives 312, while 0.09375 scales to 937.5 and
// gives 938. NaN gives 0, and values out of range saturate.
TEST(FixedPointTest, ToFixed4RoundsHalvesToEven) {
  const struct {
    double v;
    int64_t fixed;
  } cases[] = {
      {25.0313, 250313},
      {-10.5, -105000},
      {0.03125, 312},  // 312.5 exactly: to even
      {0.09375, 938},  // 937.5 exactly: to even
      {-0.03125, -312},
      {-0.09375, -938},
      {0.00005, 1},  // just above the half
      {0, 0},
      {NAN, 0},
      {1e300, INT64_MAX},
      {-1e300, INT64_MIN},
      {922337203685477.5, 9223372036854775000},
      {-922337203685477.5, -9223372036854775000},
  };
  for (const auto& c : cases) EXPECT_EQ(ToFixed4(c.v), c.fixed) << c.v;
}

// 5 / 2 = 2.5 gives 2, and 7 / 2 = 3.5 gives 4. INT64_MAX / 2 ends in .5 and goes to the even
// 4611686018427387904. A zero divisor gives 0, and INT64_MIN / -1 saturates to INT64_MAX.
TEST(FixedPointTest, DivisionRoundsHalvesToEven) {
  const struct {
    int64_t sum;
    int64_t n;
    int64_t quotient;
  } cases[] = {
      {7, 2, 4},
      {5, 2, 2},
      {-5, 2, -2},
      {-7, 2, -4},
      {5, -2, -2},
      {-5, -2, 2},
      {10, 3, 3},
      {11, 3, 4},
      {-11, 3, -4},
      {0, 5, 0},
      {12, 4, 3},
      {7, 0, 0},
      {INT64_MIN, -1, INT64_MAX},
      {INT64_MAX, 2, 4611686018427387904},
      {INT64_MIN, 2, INT64_MIN / 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DivideFixed4(c.sum, c.n), c.quotient) << c.sum << " / " << c.n;
  }
}

// Halves go away from zero here: 1500 is 0.15 and gives 0.2. -400 rounds to zero and prints "0.0"
// with no minus. INT64_MAX is 922337203685477.5807 and gives .58.
TEST(FixedPointTest, FormatRoundsHalvesAwayFromZero) {
  const struct {
    int64_t fixed;
    int places;
    const char* text;
  } cases[] = {
      {250313, 1, "25.0"},
      {250313, 2, "25.03"},
      {1500, 1, "0.2"},
      {-1500, 1, "-0.2"},
      {-400, 1, "0.0"},
      {-500, 1, "-0.1"},
      {995000, 1, "99.5"},
      {999500, 1, "100.0"},
      {0, 2, "0.00"},
      {INT64_MAX, 2, "922337203685477.58"},
      {INT64_MIN, 2, "-922337203685477.58"},
      {INT64_MIN, 1, "-922337203685477.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed4(c.fixed, c.places), c.text) << c.fixed;
}

}  // namespace
}  // namespace tcs
