// Where a curve is broken: gaps wider than three times the usual spacing of the readings.
#include "chart/chart_gaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tcs {

double BreakGap(double interval, double median_spacing) {
  const double base = std::max(interval, median_spacing);
  if (!(base > 0)) return std::numeric_limits<double>::infinity();
  return kGapFactor * std::max(base, kTimeResolution);
}

ChartPoint BreakMarker(double from_x, double to_x) {
  return ChartPoint{from_x + (to_x - from_x) / 2, std::numeric_limits<double>::quiet_NaN()};
}

bool IsBreak(const ChartPoint& p) { return std::isnan(p.y); }

void AppendWithBreak(std::vector<ChartPoint>* out, const ChartPoint& p, double gap) {
  if (!out->empty() && !IsBreak(out->back()) && p.x - out->back().x > gap) {
    out->push_back(BreakMarker(out->back().x, p.x));
  }
  out->push_back(p);
}

void SpacingMedian::Add(double x) {
  if (have_last_) {
    const long long ms = std::llround(std::fabs(x - last_) * 1000.0);
    auto it = counts_.find(ms);
    if (it != counts_.end()) {
      ++it->second;
      ++count_;
    } else if (counts_.size() < kMaxDistinct) {
      counts_.emplace(ms, 1);
      ++count_;
    }
  }
  have_last_ = true;
  last_ = x;
}

void SpacingMedian::Reset() {
  counts_.clear();
  count_ = 0;
  have_last_ = false;
  last_ = 0;
}

double SpacingMedian::Median() const {
  if (count_ == 0) return 0;
  // The lower median: of an even count, the smaller of the middle two.
  const size_t want = (count_ - 1) / 2;
  size_t seen = 0;
  for (const auto& [ms, n] : counts_) {
    seen += n;
    if (seen > want) return static_cast<double>(ms) / 1000.0;
  }
  return 0;
}

}  // namespace tcs
