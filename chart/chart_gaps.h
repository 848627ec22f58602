// Where a curve is broken instead of drawn across: between readings further apart than three
// times their usual spacing (the test's interval, or the median spacing of the rows).
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "chart/chart_buckets.h"

namespace tcs {

constexpr double kGapFactor = 3.0;
// Time stamps are whole seconds: rows of a shorter interval still lie a second apart.
constexpr double kTimeResolution = 1.0;

// The widest step still drawn as a line: kGapFactor times the larger of the test's interval and
// the median spacing of its rows (seconds, 0 when not known), never under kGapFactor times the
// time resolution; no break at all (+inf) when neither is known.
double BreakGap(double interval, double median_spacing);

// A break in a list of points: a point without a value between the two points it separates.
ChartPoint BreakMarker(double from_x, double to_x);
bool IsBreak(const ChartPoint& p);

// Appends p to a curve's points, with a break before it when it follows the last point by
// more than gap. Only for points that follow each other as readings do.
void AppendWithBreak(std::vector<ChartPoint>* out, const ChartPoint& p, double gap);

// The median of the spacings between consecutive rows, kept as a count per spacing (rows have
// whole-second stamps, so there are few distinct ones).
class SpacingMedian {
 public:
  // The x of the next row read (rows in any order: the spacing is taken as a distance).
  void Add(double x);
  void Reset();
  // 0 until two rows were seen.
  double Median() const;
  size_t Count() const { return count_; }

 private:
  static constexpr size_t kMaxDistinct = 4096;
  std::map<long long, size_t> counts_;  // spacing in milliseconds -> how often
  size_t count_ = 0;
  bool have_last_ = false;
  double last_ = 0;
};

}  // namespace tcs
