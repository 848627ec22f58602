// The curve chart's data: one bucketed curve per channel, read from a point source with one
// query for all channels in steps of a few rows, plus a zoomed range read again at full detail.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_buckets.h"
#include "chart/chart_gaps.h"
#include "chart/chart_query.h"
#include "chart/chart_source.h"

namespace tcs {

class ChartData {
 public:
  static constexpr int kMaxChannels = 64;

  explicit ChartData(int max_buckets = CurveBuckets::kDefaultMaxBuckets);
  // Buckets per curve from the next Start on.
  void SetMaxBuckets(int max_buckets) { max_buckets_ = max_buckets; }

  // Empties every curve and starts reading the source for channels 1..count (0..64). False when
  // the query for all of them cannot be made (logged under "Except"): the channels before the
  // first unreadable one are read all the same (ReadableChannels()).
  bool Start(const ChartSource& source, int count);
  // Forgets the source and the curves (no channel, nothing to read).
  void Reset();
  const ChartSource& Source() const { return source_; }
  int ChannelCount() const { return count_; }
  int ReadableChannels() const { return readable_; }

  // A growing source with nothing being read: starts reading the rows added since the last
  // reading. When the rows read before are gone (the table was emptied, perhaps refilled), the
  // curves are emptied and reading starts again from the first row. False when the query
  // cannot be made (logged); a failure while reading is logged by Step. Either way nothing is
  // lost: the next reading goes on after the last row read.
  bool ReadNew();

  // Reads at most max_rows rows of the reading in progress. True while rows remain to be read.
  bool Step(int max_rows);
  bool Busy() const { return query_.Active() || detail_pending_; }
  // Reads until nothing is left (tests, and callers that may block).
  void ReadAll();

  // Reads [lo, hi) (seconds) and half its width on either side again into curves of their own,
  // bucketed alike with twice the buckets; Step does the reading. Rows appended later within
  // the range are added to it too.
  void StartDetail(double lo, double hi);
  void ClearDetail();
  bool HasDetail() const { return detail_on_; }
  // True when the detail range read holds [lo, hi] and was asked for a range as wide (a view
  // moved along, not zoomed further): its buckets suit the view.
  bool DetailCovers(double lo, double hi) const {
    const double asked = detail_want_hi_ - detail_want_lo_;
    return detail_on_ && !detail_pending_ && lo >= detail_lo_ && hi <= detail_hi_ &&
           std::fabs((hi - lo) - asked) <= asked * 0.01;
  }
  // The detail range is read and drawn in place of the whole-range curves.
  bool DetailReady() const { return detail_ready_; }

  // Rises whenever a curve changes.
  uint64_t Generation() const { return generation_; }

  // Channel n = 1..ChannelCount(): the whole-range curve.
  const CurveBuckets& Curve(int channel) const { return curves_[channel - 1]; }
  // The points to draw for channel n: the whole-range curve with the detail range replaced by
  // its full-detail curve.
  void PointsOf(int channel, std::vector<ChartPoint>* out) const;
  // Where channel n's points to draw may differ from the last call (see CurveBuckets); the
  // whole curve while a zoomed range is drawn or after the curves were emptied.
  double TakeChangedFrom(int channel);
  // Widest bucket among the curves (the minimum width when every curve is empty).
  double WidestBucket() const;
  // Where the curves are broken: consecutive points further apart than this (seconds), from
  // the source's interval and the median spacing of the rows read so far.
  double Gap() const { return gap_; }
  double MedianSpacing() const { return spacing_.Median(); }
  // True when no curve holds a point.
  bool Empty() const;
  // SQLite's text of the last failed query (empty when none failed).
  const std::string& Error() const { return error_; }

 private:
  enum class Reading { kNone, kMain, kDetail };
  std::string Select(int channels) const;
  bool PrepareMain();
  bool PrepareDetail();
  void LogFailure();
  // Finds the channels that can be read, after the query for all of them failed.
  int ProbeReadable();
  void ClearCurves();
  // The whole of every curve is to be drawn again.
  void MarkAllChanged();
  // Takes the gap from the spacing seen so far; every curve is drawn again when it moved.
  void UpdateGap();

  int max_buckets_;
  ChartSource source_;
  int count_ = 0;
  int readable_ = 0;
  std::vector<CurveBuckets> curves_;
  ChartQuery query_;
  Reading reading_ = Reading::kNone;
  uint64_t generation_ = 0;
  SpacingMedian spacing_;
  double gap_ = BreakGap(0, 0);
  std::string error_;

  // Growing sources: the last row read, to continue after it and to notice it is gone.
  bool seen_any_ = false;
  long long last_id_ = 0;
  std::string last_time_;
  bool checking_first_ = false;  // the next row is the last one read before, read again

  bool detail_on_ = false;
  bool detail_pending_ = false;
  bool detail_ready_ = false;                       // the range is read: its curves are drawn
  double detail_want_lo_ = 0, detail_want_hi_ = 0;  // as asked for
  double detail_lo_ = 0, detail_hi_ = 0;            // widened by half on either side
  std::vector<CurveBuckets> detail_;
};

}  // namespace tcs
