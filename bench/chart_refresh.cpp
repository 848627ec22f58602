// One refresh of the curve chart with a day of one-second readings of 64 channels in newdata:
// the incremental feed's tick against re-reading every column in full, in the same run.
// Usage: bench_chart_refresh [parent folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "live/chart_feed.h"
#include "store/database.h"

namespace {

// A day of one-second rows: 24 × 3600 = 86400.
constexpr int kRows = 86400;
constexpr int kChannels = 64;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Takes the vector by value, so sorting leaves the caller's samples as they were; for an even
// count it picks the upper middle, e.g. index 15 of 30 ticks.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A day of readings in one statement: row i at 2024-01-01 00:00:00 + i seconds.
void Fill() {
  std::string columns = "dtime2";
  // The recursive sequence gives i = 0..kRows-1, so one INSERT writes the whole day; each valN is
  // ((i × (N+2) + N × 17) % 1000) / 10.0, e.g. channel 1 at i = 0 gives 17 / 10 = 1.7, always
  // within 0 to 99.9.
  std::string values = "datetime('2024-01-01 00:00:00', '+' || i || ' seconds')";
  for (int c = 1; c <= kChannels; ++c) {
    columns += ",val" + std::to_string(c);
    values +=
        ", ((i * " + std::to_string(c + 2) + " + " + std::to_string(c * 17) + ") % 1000) / 10.0";
  }
  tcs::DirectConnection db;
  db.Open(tcs::DatabasePath());
  // One transaction, so the 86400 rows cost a single commit.
  db.BeginTransaction();
  db.Exec("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < " +
          std::to_string(kRows - 1) + ") INSERT INTO newdata(" + columns + ") SELECT " + values +
          " FROM seq");
  db.Commit();
}

std::string OneMoreRow(int i) {
  std::string columns = "dtime2";
  // Seconds are zero-padded by hand, e.g. i = 5 gives "2024-01-02 00:00:05"; this holds only for i
  // < 60, and main uses 0..29. Each time is later than the filled day's last row, 23:59:59.
  std::string values =
      "'2024-01-02 00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "'";
  for (int c = 1; c <= kChannels; ++c) {
    columns += ",val" + std::to_string(c);
    values += "," + std::to_string(c) + ".5";
  }
  return "INSERT INTO newdata(" + columns + ") VALUES (" + values + ")";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
    // The tables must exist before Fill writes into newdata, and the connection is made only after
    // the fill.
    tcs::CreateTables();
    auto start = Clock::now();
    Fill();
    std::printf("filled newdata with %d rows x %d channels in %.0f ms\n", kRows, kChannels,
                Ms(start));
    tcs::ConnectDatabase();

    tcs::ChartFeed feed(kChannels);
    tcs::ChartFeed::Update update;
    start = Clock::now();
    // The first tick reads the whole table, so it is timed on its own and kept out of the median.
    if (!feed.Tick(&update)) return 2;
    std::printf("first tick (whole table, %zu points per channel): %.1f ms\n",
                update.points[0].size(), Ms(start));

    std::vector<double> ticks;
    for (int i = 0; i < 30; ++i) {
      if (!tcs::ExecSql(OneMoreRow(i))) return 2;
      start = Clock::now();
      if (!feed.Tick(&update)) return 2;
      ticks.push_back(Ms(start));
      // Each tick must add exactly the one inserted row without a rebuild; otherwise the measured
      // time is not an incremental tick.
      if (update.rebuild || update.points[kChannels - 1].size() != 1) {
        std::fprintf(stderr, "tick %d did not give exactly the new row\n", i);
        return 2;
      }
    }

    std::vector<double> full_reads;
    size_t points = 0;
    for (int run = 0; run < 3; ++run) {
      start = Clock::now();
      std::vector<tcs::ChartPoint> channel;
      for (int c = 1; c <= kChannels; ++c) {
        if (!tcs::ReadAllPoints(c, &channel)) return 2;
        // Keeps the last channel's point count for the report.
        points = channel.size();
      }
      full_reads.push_back(Ms(start));
    }

    const double tick = Median(ticks);
    const double full = Median(full_reads);
    std::printf("incremental tick (one new row), median of %zu: %.3f ms\n", ticks.size(), tick);
    std::printf(
        "full re-read (%d queries \"select valN,dtime2 from newdata\", %zu points each), "
        "median of %zu: %.1f ms\n",
        kChannels, points, full_reads.size(), full);
    std::printf("tick / full re-read: %.5f\n", tick / full);
    const bool met = tick < 50 && tick < full / 10;
    std::printf("target (tick < 50 ms and < 1/10 of the full re-read): %s\n",
                met ? "met" : "MISSED");
    // Exit 0 when the target is met, 1 when missed, and 2 on any error.
    return met ? 0 : 1;
  } catch (const tcs::DbError& e) {
    std::fprintf(stderr, "database error: %s\n", e.what());
    return 2;
  }
}
