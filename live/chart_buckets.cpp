// One curve's points thinned by time bucket.
#include "live/chart_buckets.h"

#include <algorithm>
#include <cmath>

namespace tcs {

// At least two buckets, and a width that is not positive falls back to 1, so IndexOf never divides
// by zero.
CurveBuckets::CurveBuckets(int max_buckets, double min_width)
    : max_buckets_(std::max(2, max_buckets)),
      min_width_(min_width > 0 ? min_width : 1.0),
      width_(min_width_) {}

void CurveBuckets::Clear() {
  buckets_.clear();
  width_ = min_width_;
}

double CurveBuckets::FirstX() const { return buckets_.empty() ? 0 : buckets_.front().first.x; }
double CurveBuckets::LastX() const { return buckets_.empty() ? 0 : buckets_.back().last.x; }

// floor sends negative x down: with width 2, x = -0.5 is bucket -1 and x = 3 is bucket 1.
long long CurveBuckets::IndexOf(double x) const {
  return static_cast<long long>(std::floor(x / width_));
}

void CurveBuckets::AddToBucket(Bucket* b, const ChartPoint& p) {
  // On equal x the later-added point becomes last while first keeps the earlier one.
  if (p.x < b->first.x) b->first = p;
  if (p.x >= b->last.x) b->last = p;
  if (p.y < b->min.y) b->min = p;
  if (p.y > b->max.y) b->max = p;
}

void CurveBuckets::MergeInto(Bucket* a, const Bucket& b) {
  // Every point of b is later than every point of a, and was added after it when the points
  // came in time order.
  a->last = b.last;
  if (b.min.y < a->min.y) a->min = b.min;
  if (b.max.y > a->max.y) a->max = b.max;
}

// Buckets stay sorted by index, so those that fall together after halving are neighbours: indexes
// 4, 5, 7 become 2, 2, 3 and the first two merge in place.
void CurveBuckets::Widen() {
  width_ *= 2;
  size_t out = 0;
  for (size_t i = 0; i < buckets_.size(); ++i) {
    Bucket b = buckets_[i];
    b.index = b.index >= 0 ? b.index / 2 : -((-b.index + 1) / 2);  // floor of index / 2
    if (out > 0 && buckets_[out - 1].index == b.index) {
      MergeInto(&buckets_[out - 1], b);
    } else {
      buckets_[out++] = b;
    }
  }
  buckets_.resize(out);
}

void CurveBuckets::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const ChartPoint p{x, y};
  const long long index = IndexOf(x);
  if (buckets_.empty() || index > buckets_.back().index) {
    buckets_.push_back(Bucket{index, p, p, p, p});
  } else if (index == buckets_.back().index) {
    AddToBucket(&buckets_.back(), p);
  } else {
    // A point older than the last bucket is found by binary search and joins or creates its
    // bucket.
    auto it = std::lower_bound(buckets_.begin(), buckets_.end(), index,
                               [](const Bucket& b, long long i) { return b.index < i; });
    if (it != buckets_.end() && it->index == index) {
      AddToBucket(&*it, p);
    } else {
      buckets_.insert(it, Bucket{index, p, p, p, p});
    }
  }
  while (buckets_.back().index - buckets_.front().index + 1 > max_buckets_) Widen();
}

void CurveBuckets::AppendPoints(std::vector<ChartPoint>* out, double lo, double hi) const {
  auto begin = buckets_.begin();
  // A lo at or below -1e300 means no lower bound, so the search is skipped.
  if (lo > -1e300) {
    const long long first = static_cast<long long>(std::floor(lo / width_));
    begin = std::lower_bound(buckets_.begin(), buckets_.end(), first,
                             [](const Bucket& b, long long i) { return b.index < i; });
  }
  for (auto it = begin; it != buckets_.end(); ++it) {
    const Bucket& b = *it;
    if (b.first.x >= hi) break;
    const ChartPoint* mid1 = &b.min;
    const ChartPoint* mid2 = &b.max;
    if (mid2->x < mid1->x) std::swap(mid1, mid2);
    const ChartPoint* const order[4] = {&b.first, mid1, mid2, &b.last};
    const ChartPoint* prev = nullptr;
    for (const ChartPoint* p : order) {
      // Only neighbouring equal points are skipped, so a bucket whose first point is also its
      // minimum yields it once; at most four points per bucket.
      if (prev != nullptr && *prev == *p) continue;
      prev = p;
      if (p->x >= lo && p->x < hi) out->push_back(*p);
    }
  }
}

}  // namespace tcs
