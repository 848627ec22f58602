// Time-bucket thinning of a curve: every bucket keeps the extremes of the full point list, and
// the buckets do not depend on how the points arrived.
#include "chart/chart_buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tcs {
namespace {

using Points = std::vector<ChartPoint>;

// Bucketing the full list in one go: the narrowest width of the ladder that fits, then each
// bucket's first, lowest, highest and last point (ties: the earliest in the list, the latest
// for the last).
std::vector<CurveBuckets::Bucket> Oracle(const Points& points, int max_buckets) {
  std::vector<CurveBuckets::Bucket> out;
  if (points.empty()) return out;
  double lo = points[0].x, hi = points[0].x;
  for (const ChartPoint& p : points) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  // The width starts at one second and doubles until the span of bucket indices fits. For example,
  // 10000 points one second apart with 32 buckets: at 256 the floors differ by 39 or 40, which is
  // too many; at 512 they differ by 19 or 20, which fits.
  double w = 1;
  while (std::floor(hi / w) - std::floor(lo / w) + 1 > max_buckets) w *= 2;
  std::map<long long, CurveBuckets::Bucket> by_index;
  for (const ChartPoint& p : points) {
    // Floor rather than a cast, so negative x lands in the lower bucket: -0.5 gives -1, not 0,
    // which the "before 1970" case relies on.
    const long long k = static_cast<long long>(std::floor(p.x / w));
    auto it = by_index.find(k);
    if (it == by_index.end()) {
      // A point that opens a bucket is at once its first, lowest, highest and last point.
      by_index[k] = CurveBuckets::Bucket{k, p, p, p, p};
      continue;
    }
    CurveBuckets::Bucket& b = it->second;
    // The strict comparisons keep the earliest of equal points in list order, while >= lets a
    // later point with the same x become last.
    if (p.x < b.first.x) b.first = p;
    if (p.x >= b.last.x) b.last = p;
    if (p.y < b.min.y) b.min = p;
    if (p.y > b.max.y) b.max = p;
  }
  // The map iterates by index, so the buckets come out in ascending time.
  for (const auto& [k, b] : by_index) out.push_back(b);
  return out;
}

std::string Describe(const CurveBuckets::Bucket& b) {
  auto p = [](const ChartPoint& q) {
    return "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
  };
  return "bucket " + std::to_string(b.index) + " first " + p(b.first) + " min " + p(b.min) +
         " max " + p(b.max) + " last " + p(b.last);
}

void ExpectSameBuckets(const std::vector<CurveBuckets::Bucket>& got,
                       const std::vector<CurveBuckets::Bucket>& want) {
  // ASSERT_EQ returns only from this helper on a size mismatch; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const bool same = got[i].index == want[i].index && got[i].first == want[i].first &&
                      got[i].min == want[i].min && got[i].max == want[i].max &&
                      got[i].last == want[i].last;
    EXPECT_TRUE(same) << "got " << Describe(got[i]) << "\nwant " << Describe(want[i]);
  }
}

Points Ramp(int n, double x0, double step, double slope) {
  Points p;
  // The y values run from 20 in steps of slope, so a slope of 0 gives a flat line.
  for (int i = 0; i < n; ++i) p.push_back({x0 + i * step, 20 + slope * i});
  return p;
}

Points RandomWalk(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0, 0.7);
  Points p;
  double y = 25;
  for (int i = 0; i < n; ++i) {
    y += d(gen);
    // Rounding to one decimal makes equal readings common, which exercises the tie rules.
    p.push_back({1.7e9 + i, std::round(y * 10) / 10});
  }
  return p;
}

struct Case {
  const char* name;
  Points points;
  int max_buckets;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 8});
  cases.push_back({"one point", {{1.7e9, 21.5}}, 8});
  cases.push_back({"fewer points than buckets: all kept", Ramp(7, 1.7e9, 1, 0.5), 8});
  cases.push_back({"constant readings", Points(5000, ChartPoint{0, 0}), 16});
  // Gives every point its own second with the same reading, so every point of a bucket ties for
  // min and max.
  for (size_t i = 0; i < cases.back().points.size(); ++i) {
    cases.back().points[i] = {1.7e9 + static_cast<double>(i), 30};
  }
  cases.push_back({"rising ramp", Ramp(10000, 1.7e9, 1, 0.01), 32});
  Points spikes = Ramp(10000, 1.7e9, 1, 0);
  spikes[4321].y = 1000;  // a broken thermocouple reads high for one second
  spikes[4322].y = -1000;
  // A dip at the very last point, which must survive as both min and last of the final bucket.
  spikes[9999].y = -5;
  cases.push_back({"one-second spikes inside a bucket", spikes, 64});
  cases.push_back({"random walk", RandomWalk(20000, 7), 100});
  Points same_time;
  // The integer division puts three rows in each second, and (i * 7) % 11 varies their values, so
  // first and last must be decided among equal x.
  for (int i = 0; i < 300; ++i) same_time.push_back({1.7e9 + i / 3, double((i * 7) % 11)});
  cases.push_back({"several rows in one second, equal values", same_time, 16});
  Points gap = Ramp(500, 1.6e9, 1, 0.1);
  const Points later = Ramp(500, 1.7e9, 1, -0.1);
  // Joins two ramps about 1e8 seconds apart, so nearly every bucket between them stays empty.
  gap.insert(gap.end(), later.begin(), later.end());
  cases.push_back({"two tests a long time apart", gap, 64});
  cases.push_back({"before 1970", Ramp(3000, -5000, 1, 0.2), 64});
  cases.push_back({"readings every ten minutes", Ramp(3000, 1.7e9, 600, 0.3), 128});
  return cases;
}

TEST(CurveBucketsTest, KeepsEveryExtreme) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CurveBuckets curve(c.max_buckets);
    for (const ChartPoint& p : c.points) curve.Add(p.x, p.y);
    ExpectSameBuckets(curve.Buckets(), Oracle(c.points, c.max_buckets));
    ASSERT_LE(curve.BucketCount(), static_cast<size_t>(c.max_buckets));

    // The kept points are points of the list, in time order, with each bucket's extremes: a
    // line through them reaches the highest and lowest reading of every bucket.
    const Points kept = curve.Points();
    // Each bucket contributes at most its four kept points.
    EXPECT_LE(kept.size(), 4u * c.max_buckets);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
    for (const ChartPoint& p : kept) {
      EXPECT_NE(std::find(c.points.begin(), c.points.end(), p), c.points.end());
    }
    for (const ChartPoint& p : c.points) {
      // Recomputes each input point's bucket with the width the curve settled on.
      const long long k = static_cast<long long>(std::floor(p.x / curve.Width()));
      // If no kept point shares the bucket, these sentinels stay out of range and the assertions
      // below fail.
      double lo = 1e300, hi = -1e300;
      for (const ChartPoint& q : kept) {
        if (static_cast<long long>(std::floor(q.x / curve.Width())) != k) continue;
        lo = std::min(lo, q.y);
        hi = std::max(hi, q.y);
      }
      ASSERT_LE(lo, p.y) << "x " << p.x;
      ASSERT_GE(hi, p.y) << "x " << p.x;
    }
    // With no more points than buckets, width 1 already fits whenever the points are one second
    // apart, as in the cases here.
    if (c.points.size() <= static_cast<size_t>(c.max_buckets) && !c.points.empty()) {
      EXPECT_EQ(kept, c.points);  // nothing thinned while it fits
    }
  }
}

TEST(CurveBucketsTest, BatchesGiveTheSameBucketsAsOneRun) {
  const Points points = RandomWalk(12000, 3);
  CurveBuckets whole(50);
  for (const ChartPoint& p : points) whole.Add(p.x, p.y);
  // A batch of 5999 splits the 12000 points into two batches and a remainder of two points.
  for (size_t batch : {1u, 7u, 1000u, 5999u}) {
    SCOPED_TRACE("batches of " + std::to_string(batch));
    CurveBuckets live(50);
    std::vector<double> widths;
    for (size_t i = 0; i < points.size(); i += batch) {
      for (size_t j = i; j < std::min(points.size(), i + batch); ++j) {
        live.Add(points[j].x, points[j].y);
      }
      // The width is recorded after each batch, and the check below requires it never to shrink.
      widths.push_back(live.Width());
      EXPECT_LE(live.BucketCount(), 50u);
    }
    ExpectSameBuckets(live.Buckets(), whole.Buckets());
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));  // never narrower again
  }
}

TEST(CurveBucketsTest, LateEarlierPointsFallIntoTheirBuckets) {
  // Readings whose clock went back: distinct values, so that the order of arrival cannot
  // decide a tie.
  Points points;
  // i * 37 % 1000 repeats every 1000 rows; the added i * 0.001 makes every y distinct.
  for (int i = 0; i < 4000; ++i) points.push_back({1.7e9 + i, 10 + (i * 37 % 1000) + i * 0.001});
  Points shuffled = points;
  // A fixed seed keeps the arrival order the same on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  CurveBuckets in_order(40), out_of_order(40);
  for (const ChartPoint& p : points) in_order.Add(p.x, p.y);
  for (const ChartPoint& p : shuffled) out_of_order.Add(p.x, p.y);
  ExpectSameBuckets(out_of_order.Buckets(), in_order.Buckets());
}

TEST(CurveBucketsTest, PointsOfARangeAndClear) {
  CurveBuckets curve(1000);
  for (int i = 0; i < 100; ++i) curve.Add(1000 + i, i);
  Points part;
  // The range includes 1010 and excludes 1020, so ten points are appended, 1010 through 1019.
  curve.AppendPoints(&part, 1010, 1020);
  ASSERT_EQ(part.size(), 10u);
  EXPECT_EQ(part.front(), (ChartPoint{1010, 10}));
  EXPECT_EQ(part.back(), (ChartPoint{1019, 19}));
  // A NaN time and an infinite reading are both dropped.
  curve.Add(NAN, 1);
  curve.Add(5000, INFINITY);
  EXPECT_EQ(curve.Points().size(), 100u);  // no point from what is not a number
  curve.Clear();
  EXPECT_TRUE(curve.Empty());
  // Clear also resets the width to its starting one second.
  EXPECT_EQ(curve.Width(), 1.0);
}

}  // namespace
}  // namespace tcs
