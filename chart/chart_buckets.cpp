// One curve's points thinned by time bucket.
#include "chart/chart_buckets.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_gaps.h"

namespace tcs {

CurveBuckets::CurveBuckets(int max_buckets, double min_width)
    : max_buckets_(std::max(2, max_buckets)),
      min_width_(min_width > 0 ? min_width : 1.0),
      width_(min_width_),
      inverse_width_(1.0 / width_) {}

void CurveBuckets::Clear() {
  buckets_.clear();
  width_ = min_width_;
  inverse_width_ = 1.0 / width_;
  changed_from_ = kAllChanged;
}

double CurveBuckets::FirstX() const { return buckets_.empty() ? 0 : buckets_.front().first.x; }
double CurveBuckets::LastX() const { return buckets_.empty() ? 0 : buckets_.back().last.x; }

long long CurveBuckets::IndexOf(double x) const {
  // Widths are the minimum width times a power of two: with the usual minimum of one second
  // the product with the inverse is the exact quotient.
  const double q = x * inverse_width_;
  long long i = static_cast<long long>(q);
  if (static_cast<double>(i) > q) --i;  // the floor of a negative quotient
  return i;
}

void CurveBuckets::AddToBucket(Bucket* b, const ChartPoint& p) {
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

void CurveBuckets::Widen() {
  width_ *= 2;
  inverse_width_ = 1.0 / width_;
  changed_from_ = kAllChanged;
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
  // Not a number, or a time no clock gives (its bucket index would not fit).
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e15) return;
  const ChartPoint p{x, y};
  const long long index = IndexOf(x);
  changed_from_ = std::min(changed_from_, static_cast<double>(index) * width_);
  if (buckets_.empty() || index > buckets_.back().index) {
    buckets_.push_back(Bucket{index, p, p, p, p});
  } else if (index == buckets_.back().index) {
    AddToBucket(&buckets_.back(), p);
  } else {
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

bool CurveBuckets::Straddles(double x) const {
  if (buckets_.empty() || !std::isfinite(x) || std::fabs(x) > 1e15) return false;
  const long long index = IndexOf(x);
  auto it = std::lower_bound(buckets_.begin(), buckets_.end(), index,
                             [](const Bucket& b, long long i) { return b.index < i; });
  return it != buckets_.end() && it->index == index && it->first.x < x && it->last.x >= x;
}

void CurveBuckets::AppendPoints(std::vector<ChartPoint>* out, double lo, double hi,
                                double gap) const {
  auto begin = buckets_.begin();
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
    bool first_of_bucket = true;
    for (const ChartPoint* p : order) {
      if (prev != nullptr && *prev == *p) continue;
      prev = p;
      if (p->x < lo || p->x >= hi) continue;
      if (first_of_bucket) {
        AppendWithBreak(out, *p, gap);
        first_of_bucket = false;
      } else {
        out->push_back(*p);
      }
    }
  }
}

}  // namespace tcs
