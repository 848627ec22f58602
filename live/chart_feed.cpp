#include "live/chart_feed.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "store/sqlite_util.h"

namespace tcs {
namespace {

bool Digits(const std::string& text, size_t pos, size_t count, int* value) {
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The moment a local hour begins. An hour that the clock runs through twice (summer time
// ending) gives its first pass, whatever was converted before; an hour the clock skips gives
// what mktime makes of it.
bool HourStart(int year, int month, int day, int hour, double* seconds) {
  std::tm wanted{};
  wanted.tm_year = year - 1900;
  wanted.tm_mon = month - 1;
  wanted.tm_mday = day;
  wanted.tm_hour = hour;
  bool found = false;
  for (int isdst : {1, 0}) {
    std::tm tm = wanted;
    tm.tm_isdst = isdst;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &back) == nullptr) continue;
    if (back.tm_year != wanted.tm_year || back.tm_mon != wanted.tm_mon ||
        back.tm_mday != wanted.tm_mday || back.tm_hour != wanted.tm_hour || back.tm_min != 0 ||
        back.tm_sec != 0) {
      continue;  // no such hour with that offset
    }
    if (!found || t < *seconds) *seconds = static_cast<double>(t);
    found = true;
  }
  if (found) return true;
  std::tm tm = wanted;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  *seconds = static_cast<double>(t);
  return true;
}

// Converting local time costs a time zone look-up; rows come in time order, so the start of
// the last hour converted is kept and the minutes and seconds are added to it. Offsets change
// on whole hours, so this gives what converting every text would.
class EpochCache {
 public:
  bool Convert(const std::string& text, double* seconds) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
      return false;
    }
    int minute, second;
    if (!Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second) || minute > 59 ||
        second > 59) {
      return false;
    }
    if (!valid_ || text.compare(0, 13, hour_text_) != 0) {
      int year, month, day, hour;
      if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
          !Digits(text, 11, 2, &hour) || month < 1 || month > 12 || day < 1 ||
          day > DaysInMonth(year, month) || hour > 23) {
        return false;
      }
      double start;
      if (!HourStart(year, month, day, hour, &start)) return false;
      hour_text_.assign(text, 0, 13);
      hour_start_ = start;
      valid_ = true;
    }
    *seconds = hour_start_ + minute * 60 + second;
    return true;
  }

 private:
  bool valid_ = false;
  std::string hour_text_;
  double hour_start_ = 0;
};

bool ValueOf(const DbValue& value, double* y) {
  return value.has_value() && store_detail::ParseDouble(*value, y);
}

}  // namespace

bool LocalTimeToEpoch(const std::string& text, double* seconds) {
  EpochCache cache;
  return cache.Convert(text, seconds);
}

bool ReadAllPoints(int channel, std::vector<ChartPoint>* points, const std::string& table) {
  points->clear();
  ResultSet rs;
  if (!OpenQuery("select val" + std::to_string(channel) + ",dtime2 from " + table, rs)) {
    return false;
  }
  EpochCache cache;
  for (const auto& row : rs.Data().rows) {
    ChartPoint p;
    if (row[1].has_value() && cache.Convert(*row[1], &p.x) && ValueOf(row[0], &p.y)) {
      points->push_back(p);
    }
  }
  return true;
}

void ChartFeed::Reset(int channel_count) {
  channel_count_ = channel_count < 0 ? 0 : channel_count > 64 ? 64 : channel_count;
  need_rebuild_ = true;
  seen_any_ = false;
  last_id_ = 0;
  last_row_.clear();
  rs_.Close();
}

std::string ChartFeed::Select() const {
  std::string sql = "SELECT ID, dtime2";
  for (int n = 1; n <= channel_count_; ++n) sql += ", val" + std::to_string(n);
  sql += " FROM newdata";
  // The last row seen is read again to learn whether it is still there.
  if (seen_any_) sql += " WHERE ID >= " + std::to_string(last_id_);
  return sql + " ORDER BY ID LIMIT " + std::to_string(chunk_rows_ + (seen_any_ ? 1 : 0));
}

bool ChartFeed::StillThere(const DbRows& rows) const {
  if (rows.rows.empty()) return false;
  const auto& first = rows.rows.front();
  return first[0].has_value() && std::atoll(first[0]->c_str()) == last_id_ &&
         std::equal(first.begin() + 1, first.end(), last_row_.begin(), last_row_.end());
}

void ChartFeed::Collect(const DbRows& rows, size_t first, Update* update) {
  EpochCache cache;
  for (size_t r = first; r < rows.rows.size(); ++r) {
    const auto& row = rows.rows[r];
    double x;
    if (row[1].has_value() && cache.Convert(*row[1], &x)) {
      for (int c = 0; c < channel_count_; ++c) {
        double y;
        if (ValueOf(row[c + 2], &y)) update->points[c].push_back({x, y});
      }
    }
  }
  if (rows.rows.size() > first) {
    const auto& last = rows.rows.back();
    seen_any_ = true;
    last_id_ = last[0].has_value() ? std::atoll(last[0]->c_str()) : 0;
    last_row_.assign(last.begin() + 1, last.end());
  }
}

bool ChartFeed::Tick(Update* update) {
  update->rebuild = false;
  update->points.assign(channel_count_, {});
  const bool saved_need_rebuild = need_rebuild_;
  const bool saved_seen_any = seen_any_;
  const long long saved_last_id = last_id_;
  const std::vector<DbValue> saved_last_row = last_row_;

  for (;;) {
    if (!OpenQuery(Select(), rs_)) {
      // Nothing of this tick is handed out; the next tick reads the same rows again.
      need_rebuild_ = saved_need_rebuild;
      seen_any_ = saved_seen_any;
      last_id_ = saved_last_id;
      last_row_ = saved_last_row;
      update->points.assign(channel_count_, {});
      rs_.Close();
      return false;
    }
    const DbRows& rows = rs_.Data();
    size_t skip = 0;
    if (seen_any_) {
      if (!StillThere(rows)) {
        // The rows read before are gone: start again from the first row.
        need_rebuild_ = true;
        seen_any_ = false;
        last_id_ = 0;
        last_row_.clear();
        update->points.assign(channel_count_, {});
        continue;
      }
      skip = 1;
    }
    Collect(rows, skip, update);
    if (rows.rows.size() - skip < static_cast<size_t>(chunk_rows_)) break;
  }
  update->rebuild = need_rebuild_;
  need_rebuild_ = false;
  rs_.Close();  // the rows are handed out; keep no copy
  return true;
}

}  // namespace tcs
