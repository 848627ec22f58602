// One curve's points thinned by time bucket: each bucket keeps its first, lowest, highest and
// last point, so that a line through the kept points covers the same pixels as a line through
// all of them while a bucket is no wider than a pixel.
#pragma once

#include <cstddef>
#include <vector>

namespace tcs {

// One point of a curve: x in seconds since the epoch (the row's local time stamp taken as
// local time, as a date-time axis in local time expects), y the reading.
struct ChartPoint {
  double x = 0;
  double y = 0;
};

inline bool operator==(const ChartPoint& a, const ChartPoint& b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const ChartPoint& a, const ChartPoint& b) { return !(a == b); }

// Buckets are [k * width, (k + 1) * width) for whole k; the width is min_width times a power of
// two, the narrowest of those whose buckets from the earliest to the latest point number at
// most max_buckets. A wider width is reached by merging neighbours in pairs, which gives what
// bucketing the points afresh at that width gives; the result therefore does not depend on how
// the points were split into batches.
class CurveBuckets {
 public:
  static constexpr int kDefaultMaxBuckets = 2048;

  explicit CurveBuckets(int max_buckets = kDefaultMaxBuckets, double min_width = 1.0);

  // Points may come in any order; those in time order are cheapest. Within a bucket, of
  // points with the same x the first added is its first and the last added its last; of points
  // with the same y the first added is its minimum or maximum.
  void Add(double x, double y);
  void Clear();

  bool Empty() const { return buckets_.empty(); }
  size_t BucketCount() const { return buckets_.size(); }
  double Width() const { return width_; }
  // Earliest and latest x held (0 when empty).
  double FirstX() const;
  double LastX() const;

  struct Bucket {
    long long index = 0;  // the bucket is [index * width, (index + 1) * width)
    ChartPoint first, min, max, last;
  };
  const std::vector<Bucket>& Buckets() const { return buckets_; }

  // Appends the kept points with lo <= x < hi in time order: of each bucket its first, min,
  // max and last, a point that is two of them once. A bucket whose first point follows the last
  // point in out by more than gap gets a break before it (see chart_gaps.h); within a bucket no
  // gap can be seen, so none is broken there (a bucket is no wider than a pixel when drawn).
  void AppendPoints(std::vector<ChartPoint>* out, double lo = -1e300, double hi = 1e300,
                    double gap = 1e300) const;
  // True when a bucket holds points on both sides of x (some before it, some at or after it):
  // the points kept on either side then tell nothing of the rows next to x.
  bool Straddles(double x) const;
  // The earliest x from which the kept points may differ from when this was last called
  // (-inf: all of them; +inf: none), for redrawing only what changed.
  double TakeChangedFrom() {
    const double from = changed_from_;
    changed_from_ = kUnchanged;
    return from;
  }
  void MarkAllChanged() { changed_from_ = kAllChanged; }
  static constexpr double kUnchanged = 1e300;
  static constexpr double kAllChanged = -1e300;

  std::vector<ChartPoint> Points() const {
    std::vector<ChartPoint> out;
    AppendPoints(&out);
    return out;
  }

 private:
  long long IndexOf(double x) const;
  void Widen();
  static void MergeInto(Bucket* a, const Bucket& b);  // a before b in time
  static void AddToBucket(Bucket* b, const ChartPoint& p);

  int max_buckets_;
  double min_width_;
  double width_;
  double inverse_width_;
  std::vector<Bucket> buckets_;  // by index, no empty bucket
  double changed_from_ = kAllChanged;
};

}  // namespace tcs
