// Where a curve is broken: between consecutive readings further apart than three times the
// test's interval or the rows' median spacing, and never inside a bucket.
#include "chart/chart_gaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tcs {
namespace {

// The x values after which a break falls.
std::vector<double> BreaksAfter(const std::vector<ChartPoint>& points) {
  std::vector<double> after;
  for (size_t i = 0; i < points.size(); ++i) {
    if (IsBreak(points[i])) {
      EXPECT_GT(i, 0u);
      EXPECT_LT(i + 1, points.size()) << "a break ends nothing";
      if (i > 0) after.push_back(points[i - 1].x);
    }
  }
  return after;
}

std::vector<ChartPoint> AtTimes(const std::vector<double>& xs) {
  std::vector<ChartPoint> points;
  for (double x : xs) points.push_back({x, 20 + x / 100});
  return points;
}

TEST(BreakGapTest, ThreeTimesTheLargerOfIntervalAndMedianSpacing) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double interval, median, gap;
  } cases[] = {
      {1, 0, 3},      // live, no rows yet: the interval alone
      {1, 1, 3},      // live, on time
      {1, 2.5, 7.5},  // an instrument slower than the interval: its own pace
      {60, 60, 180},  // interval in minutes
      {0, 10, 30},    // history: the median spacing
      {0.5, 0, 3},    // shorter than a time stamp's second: a second
      {0, 0, inf},    // nothing known: never broken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.interval << " / " << c.median);
    EXPECT_EQ(BreakGap(c.interval, c.median), c.gap);
  }
}

TEST(AppendWithBreakTest, BreaksFallWhereConsecutivePointsLieFurther) {
  struct Case {
    const char* what;
    std::vector<double> xs;
    double gap;
    std::vector<double> breaks_after;
  } cases[] = {
      {"steady", {0, 1, 2, 3, 4}, 3, {}},
      {"exactly three intervals is still a line", {0, 1, 4, 5}, 3, {}},
      {"the instrument away for 8 s", {0, 1, 2, 10, 11}, 3, {2}},
      {"two gaps", {0, 5, 6, 20}, 3, {0, 6}},
      {"unknown spacing", {0, 1000}, std::numeric_limits<double>::infinity(), {}},
      {"one point", {7}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ChartPoint> out;
    for (const ChartPoint& p : AtTimes(c.xs)) AppendWithBreak(&out, p, c.gap);
    EXPECT_EQ(BreaksAfter(out), c.breaks_after);
    EXPECT_EQ(out.size(), c.xs.size() + c.breaks_after.size());
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].x, out[i].x) << "in time order";
  }
}

TEST(SpacingMedianTest, MedianOfConsecutiveSpacings) {
  SpacingMedian m;
  EXPECT_EQ(m.Median(), 0);
  m.Add(100);
  EXPECT_EQ(m.Median(), 0) << "one row has no spacing";
  // A history read at 10 s with one long pause and one row out of order.
  for (double x : {110, 120, 130, 5000, 5010, 5020, 5030, 5015}) m.Add(x);
  EXPECT_EQ(m.Median(), 10);
  m.Reset();
  for (double x : {0, 0, 1, 1, 2, 2, 3}) m.Add(x);  // half a second, stamped in whole seconds
  EXPECT_EQ(m.Median(), 0);
  EXPECT_EQ(BreakGap(0, m.Median()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(BreakGap(0.5, m.Median()), 3);
}

TEST(CurveBucketsBreakTest, BreaksOnlyBetweenBuckets) {
  // Buckets of 4 s (8 buckets at most over 0..31): rows every second with an 8-second hole
  // from 12 to 20 and a 5-second one from 24 to 29, at a gap of 3 ...
  CurveBuckets wide(8, 1.0);
  for (double x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 29, 30, 31}) {
    wide.Add(x, 20 + std::fmod(x, 3));
  }
  ASSERT_EQ(wide.Width(), 4);
  std::vector<ChartPoint> points;
  wide.AppendPoints(&points, -1e300, 1e300, 3);
  // ... both broken, from the last point of a bucket to the first of the next: [12, 16) holds
  // 12 alone, [20, 24) starts at 20; 24 ends [24, 28), 29 starts [28, 32). Points 4 s apart
  // within a bucket (first and lowest, say) are never broken.
  EXPECT_EQ(BreaksAfter(points), (std::vector<double>{12, 24}));

  // Within one bucket a hole is not broken: points 24, 26 in [24, 28) at gap 1.
  CurveBuckets one(8, 4.0);
  for (double x : {24, 26}) one.Add(x, 1);
  points.clear();
  one.AppendPoints(&points, -1e300, 1e300, 1);
  EXPECT_TRUE(BreaksAfter(points).empty());

  // Parts appended one after the other (the whole curve with a zoomed range in between) are
  // broken at the joins as well.
  CurveBuckets a(64), b(64);
  for (double x : {0, 1, 2}) a.Add(x, 1);
  for (double x : {10, 11}) b.Add(x, 2);
  points.clear();
  a.AppendPoints(&points, -1e300, 1e300, 3);
  b.AppendPoints(&points, -1e300, 1e300, 3);
  EXPECT_EQ(BreaksAfter(points), (std::vector<double>{2}));
}

}  // namespace
}  // namespace tcs
