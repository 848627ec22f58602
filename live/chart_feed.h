// The curve chart's points during a test: only the rows added to newdata since the last read,
// plus the full re-read of one channel that the history plot and the comparison use.
#pragma once

#include <string>
#include <vector>

#include "store/database.h"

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

// Seconds since the epoch of a local time "yyyy-mm-dd hh:mm:ss"; false when the text is not
// one (such rows give no points).
bool LocalTimeToEpoch(const std::string& text, double* seconds);

// Every point of channel 1..64 from "select valN,dtime2 from <table>" (OpenQuery), in row
// order; NULL values are no points. False when the query failed (logged by OpenQuery).
bool ReadAllPoints(int channel, std::vector<ChartPoint>* points,
                   const std::string& table = "newdata");

// Reads newdata incrementally: each Tick queries only the rows after the last row seen, in
// chunks of chunk_rows rows so that DbLock is never held long (the acquisition's INSERT waits
// for it). Over any number of ticks, the points handed out equal ReadAllPoints of every
// channel.
class ChartFeed {
 public:
  struct Update {
    // Clear every series before adding the points: true on the first tick after Reset and
    // when the rows read before are gone (newdata was emptied, perhaps refilled).
    bool rebuild = false;
    // points[n - 1]: the new points of channel n, in row order.
    std::vector<std::vector<ChartPoint>> points;
  };

  static constexpr int kChunkRows = 4096;

  explicit ChartFeed(int channel_count = 0, int chunk_rows = kChunkRows)
      : chunk_rows_(chunk_rows < 1 ? 1 : chunk_rows) {
    Reset(channel_count);
  }

  // Starts again from the first row, for channels 1..channel_count (0..64).
  void Reset(int channel_count);
  int ChannelCount() const { return channel_count_; }

  // Reads the new rows into *update. False when the query failed (logged by OpenQuery); the
  // feed then stays where it was and the next tick tries again.
  bool Tick(Update* update);

 private:
  std::string Select() const;
  // The last row seen is still there, unchanged, as the first row of rows.
  bool StillThere(const DbRows& rows) const;
  void Collect(const DbRows& rows, size_t first, Update* update);

  int chunk_rows_;
  int channel_count_ = 0;
  bool need_rebuild_ = true;
  bool seen_any_ = false;
  long long last_id_ = 0;
  std::vector<DbValue> last_row_;  // dtime2 and the values of the last row seen
  ResultSet rs_;
};

}  // namespace tcs
