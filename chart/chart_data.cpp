// The curve chart's data: bucketed curves read from a point source in steps.
#include "chart/chart_data.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_time.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

ChartData::ChartData(int max_buckets) : max_buckets_(max_buckets) {}

void ChartData::Reset() {
  query_.Finish();
  reading_ = Reading::kNone;
  source_ = ChartSource();
  count_ = 0;
  readable_ = 0;
  curves_.clear();
  detail_.clear();
  detail_on_ = false;
  detail_pending_ = false;
  detail_ready_ = false;
  seen_any_ = false;
  last_id_ = 0;
  last_time_.clear();
  checking_first_ = false;
  spacing_.Reset();
  gap_ = BreakGap(0, 0);
  error_.clear();
  ++generation_;
}

void ChartData::MarkAllChanged() {
  for (CurveBuckets& c : curves_) c.MarkAllChanged();
}

void ChartData::ClearCurves() {
  for (CurveBuckets& c : curves_) c.Clear();
  for (CurveBuckets& c : detail_) c.Clear();
  spacing_.Reset();
  gap_ = BreakGap(source_.interval, 0);
  ++generation_;
}

void ChartData::UpdateGap() {
  const double gap = BreakGap(source_.interval, spacing_.Median());
  if (gap == gap_) return;
  gap_ = gap;
  MarkAllChanged();
  ++generation_;
}

bool ChartData::Empty() const {
  for (int c = 0; c < readable_; ++c) {
    if (!curves_[c].Empty()) return false;
  }
  return true;
}

std::string ChartData::Select(int channels) const {
  std::string sql = "SELECT ID, " + source_.time_column;
  for (int n = 1; n <= channels; ++n) sql += ", val" + std::to_string(n);
  return sql + " FROM " + source_.table;
}

void ChartData::LogFailure() {
  error_ = query_.Error();
  WriteLog(query_.Sql() + " sql异常." + "\r" + query_.Error(), kDatabaseErrorLog);
}

int ChartData::ProbeReadable() {
  if (!query_.Prepare(Select(0) + " LIMIT 0")) return 0;
  int n = 0;
  while (n < count_ && query_.Prepare("SELECT val" + std::to_string(n + 1) + " FROM " +
                                      source_.table + " LIMIT 0")) {
    ++n;
  }
  query_.Finish();
  return n;
}

bool ChartData::Start(const ChartSource& source, int count) {
  Reset();
  source_ = source;
  if (source_.database != nullptr) query_.Use(*source_.database);
  gap_ = BreakGap(source_.interval, 0);
  count_ = std::clamp(count, 0, kMaxChannels);
  readable_ = count_;
  curves_.assign(count_, CurveBuckets(max_buckets_));
  detail_.assign(count_, CurveBuckets(max_buckets_));
  if (count_ == 0) return true;  // no curve: nothing to read
  if (PrepareMain()) return true;
  LogFailure();
  readable_ = ProbeReadable();
  if (readable_ > 0) PrepareMain();
  return false;
}

bool ChartData::PrepareMain() {
  reading_ = Reading::kMain;
  checking_first_ = false;
  std::string sql = Select(readable_);
  bool ok;
  if (source_.growing) {
    if (seen_any_) {
      // The last row read is read again, to learn whether it is still there.
      ok = query_.Prepare(sql + " WHERE ID >= ?1 ORDER BY ID", {}, {last_id_});
      checking_first_ = ok;
    } else {
      ok = query_.Prepare(sql + " ORDER BY ID");
    }
  } else if (source_.ranged) {
    ok = query_.Prepare(sql + " WHERE " + source_.time_column + " BETWEEN ?1 AND ?2",
                        {source_.start, source_.end});
  } else {
    ok = query_.Prepare(sql);
  }
  if (!ok) reading_ = Reading::kNone;
  return ok;
}

bool ChartData::ReadNew() {
  if (!source_.growing || Busy() || readable_ == 0) return true;
  if (PrepareMain()) return true;
  LogFailure();
  return false;
}

double ChartData::WidestBucket() const {
  double w = 0;
  for (int c = 0; c < readable_; ++c) w = std::max(w, curves_[c].Width());
  return w > 0 ? w : 1.0;
}

void ChartData::StartDetail(double lo, double hi) {
  detail_want_lo_ = std::min(lo, hi);
  detail_want_hi_ = std::max(lo, hi);
  detail_on_ = true;
  detail_ready_ = false;
  detail_pending_ = true;
  if (reading_ == Reading::kDetail) {  // the range it reads is no longer wanted
    query_.Finish();
    reading_ = Reading::kNone;
  }
  ++generation_;
}

void ChartData::ClearDetail() {
  if (reading_ == Reading::kDetail) {
    query_.Finish();
    reading_ = Reading::kNone;
  }
  detail_on_ = false;
  detail_ready_ = false;
  detail_pending_ = false;
  for (CurveBuckets& c : detail_) c.Clear();
  MarkAllChanged();
  ++generation_;
}

bool ChartData::PrepareDetail() {
  // Half the range more on each side: the lines leaving the range are drawn through the same
  // neighbours as with every point.
  const double half = (detail_want_hi_ - detail_want_lo_) / 2;
  detail_lo_ = detail_want_lo_ - half;
  detail_hi_ = detail_want_hi_ + half;
  if (detail_hi_ <= detail_lo_) detail_hi_ = detail_lo_ + 1;
  detail_ready_ = false;
  // Twice the buckets for twice the range: the range asked for gets as many as a whole curve.
  detail_.assign(count_, CurveBuckets(2 * max_buckets_));
  reading_ = Reading::kDetail;
  std::vector<std::string> texts = {EpochToLocalTime(detail_lo_), EpochToLocalTime(detail_hi_)};
  std::string sql = Select(readable_) + " WHERE " + source_.time_column + " BETWEEN ?1 AND ?2";
  if (source_.ranged) {
    sql += " AND " + source_.time_column + " BETWEEN ?3 AND ?4";
    texts.push_back(source_.start);
    texts.push_back(source_.end);
  }
  if (query_.Prepare(sql, texts)) return true;
  LogFailure();
  reading_ = Reading::kNone;
  return false;
}

bool ChartData::Step(int max_rows) {
  EpochCache cache;
  int rows = 0;
  while (rows < max_rows) {
    if (!query_.Active()) {
      if (reading_ == Reading::kDetail && detail_on_ && !query_.Failed()) detail_ready_ = true;
      reading_ = Reading::kNone;
      if (!detail_pending_ || readable_ == 0) {
        UpdateGap();
        return false;
      }
      detail_pending_ = false;
      PrepareDetail();
      ++generation_;
      continue;
    }
    if (!query_.Next()) {
      if (query_.Failed()) {
        LogFailure();
      } else if (reading_ == Reading::kMain && checking_first_) {
        // Not even the last row read before is left: the table was emptied.
        ClearCurves();
        seen_any_ = false;
        PrepareMain();
        continue;
      }
      continue;
    }
    ++rows;
    size_t size = 0;
    const char* time = query_.Text(1, &size);
    if (reading_ == Reading::kMain && source_.growing) {
      const long long id = query_.Int(0);
      if (checking_first_) {
        checking_first_ = false;
        if (id == last_id_ && last_time_.compare(0, std::string::npos, time, size) == 0) continue;
        // The last row read before is gone or another one: the table was emptied and refilled.
        ClearCurves();
        seen_any_ = false;
        PrepareMain();
        continue;
      }
      seen_any_ = true;
      last_id_ = id;
      last_time_.assign(time, size);
    }
    double x;
    if (!cache.Convert(time, size, &x)) continue;
    const bool main = reading_ == Reading::kMain;
    if (main) spacing_.Add(x);
    const bool into_detail = detail_on_ && x >= detail_lo_ && x < detail_hi_;
    if (!main && !into_detail) continue;
    for (int c = 0; c < readable_; ++c) {
      double y;
      if (!query_.Number(c + 2, &y)) continue;
      if (main) curves_[c].Add(x, y);
      if (into_detail) detail_[c].Add(x, y);
    }
    ++generation_;
  }
  UpdateGap();
  return true;
}

void ChartData::ReadAll() {
  while (Step(4096)) {
  }
}

double ChartData::TakeChangedFrom(int channel) {
  const double from = curves_[channel - 1].TakeChangedFrom();
  // With a zoomed range drawn, its curves change too: the whole curve is drawn again.
  return detail_on_ || detail_ready_ ? CurveBuckets::kAllChanged : from;
}

void ChartData::PointsOf(int channel, std::vector<ChartPoint>* out) const {
  const CurveBuckets& base = curves_[channel - 1];
  if (!detail_ready_) {
    base.AppendPoints(out, -1e300, 1e300, gap_);
    return;
  }
  // Where the zoomed range meets a bucket of the whole curve that reaches across its edge, the
  // rows next to the edge are not known: no break there.
  auto join = [&](double edge, size_t at) {
    if (at < out->size() && IsBreak((*out)[at]) && base.Straddles(edge)) {
      out->erase(out->begin() + static_cast<std::ptrdiff_t>(at));
    }
  };
  base.AppendPoints(out, -1e300, detail_lo_, gap_);
  size_t at = out->size();
  detail_[channel - 1].AppendPoints(out, detail_lo_, detail_hi_, gap_);
  join(detail_lo_, at);
  at = out->size();
  base.AppendPoints(out, detail_hi_, 1e300, gap_);
  join(detail_hi_, at);
}

}  // namespace tcs
