// Fixed-point channel statistics and the reading of value texts into fixed point.
#include "acquisition/channel_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tcs {
namespace {

TEST(ParseFixed4Test, DecimalTextsBecomeTenThousandths) {
  struct Case {
    const char* text;
    int64_t fixed;
  };
  // Results are in ten-thousandths. Digits past the fourth round to nearest with ties to even:
  // 0.00005 (0.5) gives 0 and 0.00015 (1.5) gives 2. A bare leading or trailing point is accepted.
  const Case cases[] = {
      {"25.3", 253000},       {"25.30", 253000}, {"-0.05", -500}, {"0", 0},       {"12", 120000},
      {"-1000.0", -10000000}, {"0.0001", 1},     {"+1.5", 15000}, {"0.00005", 0}, {"0.00015", 2},
      {"0.000051", 1},        {"-0.00015", -2},  {"1.", 10000},   {".5", 5000},
  };
  for (const Case& c : cases) {
    // Preset to 7 so that a parse reporting success without storing a value would fail the check
    // below.
    int64_t fixed = 7;
    ASSERT_TRUE(ParseFixed4(c.text, &fixed)) << c.text;
    EXPECT_EQ(fixed, c.fixed) << c.text;
  }
}

TEST(ParseFixed4Test, HugeValuesSaturateAndNonNumbersFail) {
  int64_t fixed = 0;
  // A value far beyond the int64 range still parses, clamping to the limit of its sign instead of
  // failing.
  ASSERT_TRUE(ParseFixed4("340282366920938463463374607431768211456.0", &fixed));
  EXPECT_EQ(fixed, std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(ParseFixed4("-340282366920938463463374607431768211456.0", &fixed));
  EXPECT_EQ(fixed, std::numeric_limits<int64_t>::min());
  // Times 10000 this text is exactly the int64 maximum, so it must land on the limit itself
  // without overflowing.
  ASSERT_TRUE(ParseFixed4("922337203685477.5807", &fixed));
  EXPECT_EQ(fixed, std::numeric_limits<int64_t>::max());
  // Exponents, a comma as decimal point, a leading space and a doubled sign all fail, and the
  // output keeps its preset 7.
  for (const char* bad : {"", "-", ".", "abc", "1e5", "25,3", "1.2.3", " 1", "--1"}) {
    fixed = 7;
    EXPECT_FALSE(ParseFixed4(bad, &fixed)) << bad;
    EXPECT_EQ(fixed, 7) << bad;
  }
}

TEST(ChannelStatsTest, MaximumMinimumAndMeanOverTheCycles) {
  ChannelStats stats;
  ASSERT_TRUE(stats.Add(0, "25.0", 1));
  EXPECT_EQ(stats.Text(0), "25.00,25.00,25.00");
  ASSERT_TRUE(stats.Add(0, "26.0", 2));
  ASSERT_TRUE(stats.Add(0, "24.0", 3));
  // Text gives maximum, minimum and mean with two decimals, here (26 + 24 + 25) / 3 = 25.00.
  EXPECT_EQ(stats.Text(0), "26.00,24.00,25.00");
  // Channels are independent; negative values and a mean that needs rounding.
  ASSERT_TRUE(stats.Add(63, "-0.05", 1));
  ASSERT_TRUE(stats.Add(63, "-0.10", 2));
  ASSERT_TRUE(stats.Add(63, "0.01", 3));
  EXPECT_EQ(stats.Text(63), "0.01,-0.10,-0.05");  // -0.14 / 3 = -0.04667
  EXPECT_EQ(stats.Text(0), "26.00,24.00,25.00");
}

TEST(ChannelStatsTest, CycleOneStartsAgainAndTheMeanDividesByTheCycle) {
  ChannelStats stats;
  ASSERT_TRUE(stats.Add(5, "10.0", 1));
  ASSERT_TRUE(stats.Add(5, "30.0", 2));
  ASSERT_TRUE(stats.Add(5, "20.0", 1));  // a new test
  EXPECT_EQ(stats.Text(5), "20.00,20.00,20.00");
  // A cycle the channel missed still counts in the divisor of the mean.
  ASSERT_TRUE(stats.Add(5, "40.0", 3));
  EXPECT_EQ(stats.Text(5), "40.00,20.00,20.00");
}

TEST(ChannelStatsTest, RejectsWhatItCannotCountAndSaturatesTheSum) {
  ChannelStats stats;
  ASSERT_TRUE(stats.Add(1, "5.0", 1));
  EXPECT_FALSE(stats.Add(1, "abc", 2));
  // Only channels 0 to 63 are counted; 64 and -1 are refused, and channel 1 keeps its single
  // reading.
  EXPECT_FALSE(stats.Add(64, "1.0", 1));
  EXPECT_FALSE(stats.Add(-1, "1.0", 1));
  EXPECT_EQ(stats.Text(1), "5.00,5.00,5.00");
  EXPECT_EQ(stats.Text(64), "");

  const std::string huge = "340282366920938463463374607431768211456.0";
  ASSERT_TRUE(stats.Add(2, huge, 1));
  ASSERT_TRUE(stats.Add(2, huge, 2));
  ASSERT_TRUE(stats.Add(2, huge, 3));
  // The saturated maximum is read back from the text instead of spelled out, and the minimum must
  // equal it.
  const std::string max_text = stats.Text(2).substr(0, stats.Text(2).find(','));
  // The sum of three huge readings saturates at the int64 maximum. Divided by cycle 3 that is
  // about 3074457345618258602 ten-thousandths, shown as 307445734561825.86.
  EXPECT_EQ(stats.Text(2), max_text + "," + max_text + "," + "307445734561825.86");
}

}  // namespace
}  // namespace tcs
