// Benchmarks of the test archive (run by hand): archiving a day-long test at the start of the
// next while another thread uses the folder's connection as the window would; bytes per reading
// against newdata; listing 1,000 tests; the chart's full-range read of a week-long archived
// test against a bare scan of its rows, with the resident memory it takes.
//   bench_archive_speed [parent folder, default /var/tmp] [archiving|listing|chart, default all]
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "acquisition/program_tables.h"
#include "archive/archive_rows.h"
#include "bench/bench_database.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "bench/archive_bench.h"
#include "bench/resident_memory.h"
#include "bench/bench_folder.h"
#include "chart/chart_data.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"

namespace tcs {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds from t to now, on the steady clock.
double MsSince(SteadyClock::time_point t) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}


using bench::FillNewdata;

// Bytes of all pages of the named table, summed from SQLite's dbstat virtual table; -1 when the
// query cannot be opened.
long long TableBytes(const std::string& table) {
  ResultSet rs;
  if (!OpenQuery(tcs::BenchDb(), "SELECT sum(pgsize) AS b FROM dbstat WHERE name = '" + table + "'", rs)) return -1;
  return rs.AsInt("b");
}

// Eight modules give 64 channels, matching the val1..val64 that FillNewdata writes. With no
// channel table or heat-run rule given, the test starts with the stored ones.
TestStart Start() {
  TestStart s;
  s.started = "2024-02-01 00:00:00";
  s.module_count = 8;
  s.decimals = 1;
  return s;
}

void Archiving(const ArchiveState& archive, long long rows) {
  FillNewdata(rows);
  tcs::BenchDb().Connect();
  // Measured before StartNewTest archives these rows, for comparison with archived_reading
  // afterwards.
  const long long newdata_bytes = TableBytes("newdata");
  // The window's thread meanwhile: a statement on the folder's connection every 10 ms.
  std::atomic<bool> done{false};
  // Written only by the window thread and read only after join, which orders the two.
  double longest = 0;
  std::thread window([&] {
    while (!done) {
      const auto t = SteadyClock::now();
      ResultSet rs;
      OpenQuery(tcs::BenchDb(), "select * from config", rs);
      longest = std::max(longest, MsSince(t));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto t = SteadyClock::now();
  // The timed span is the whole StartNewTest call, which archives the filled newdata.
  const TestStartResult r = StartNewTest(archive, tcs::BenchDb(), Start());
  const double ms = MsSince(t);
  done = true;
  window.join();
  std::printf("archiving %lld rows x 64: %.0f ms (%s); window-side statement at most %.1f ms\n",
              r.archived_rows, ms, r.started ? "started" : r.message.c_str(), longest);
  tcs::BenchDb().Connect();
  const long long archive_bytes = TableBytes("archived_reading");
  // Both sizes are divided by the same row count; for example, 10,485,760 bytes over 86400 rows
  // gives about 121.4 bytes per reading.
  std::printf("bytes per reading: archive %.1f, newdata %.1f\n",
              static_cast<double>(archive_bytes) / rows,
              static_cast<double>(newdata_bytes) / rows);
}

// Each round puts one reading in newdata, i seconds after the bench's start time, then starts a
// test, which archives that reading as a test of its own. The archive grows by one test per round.
void Listing(const ArchiveState& archive, int tests) {
  for (int i = 0; i < tests; ++i) {
    ExecSql(tcs::BenchDb(), "insert into newdata(dtime2, val1) values ('" + bench::ArchiveBenchTime(i) + "', 1)");
    StartNewTest(archive, tcs::BenchDb(), Start());
  }
  std::vector<ArchivedTest> list;
  std::string error;
  double best = 1e9;
  // Best of five listings, so one slow run does not set the figure.
  for (int i = 0; i < 5; ++i) {
    const auto t = SteadyClock::now();
    ListTests(archive, tcs::BenchDb(), &list, &error);
    best = std::min(best, MsSince(t));
  }
  std::printf("listing %zu tests: %.1f ms (best of 5)\n", list.size(), best);
}

// 604800 rows at one a second make a week. The test is found by its row count, and the last match
// wins if several share it.
void Chart(const ArchiveState& archive, long long rows) {
  FillNewdata(rows);
  StartNewTest(archive, tcs::BenchDb(), Start());  // the week becomes an archived test
  std::vector<ArchivedTest> list;
  std::string error;
  ListTests(archive, tcs::BenchDb(), &list, &error);
  const ArchivedTest* week = nullptr;
  for (const ArchivedTest& t : list) {
    if (t.rows == rows) week = &t;
  }
  if (week == nullptr) {
    std::printf("the week-long test is missing\n");
    return;
  }
  tcs::BenchDb().Close();
  // Bare scan: every column of every row read once.
  const auto t0 = SteadyClock::now();
  {
    ChartQuery q;
    // Selects seq, time and val1..val64 of the test; the loop touches the time text and each of
    // the 64 numbers once per row.
    q.Prepare("SELECT seq, time, " + std::string("val1") +
              [] {
                std::string s;
                for (int n = 2; n <= 64; ++n) s += ", val" + std::to_string(n);
                return s;
              }() +
              " FROM archived_reading WHERE test_id = " + std::to_string(week->id));
    double sum = 0;
    size_t size = 0;
    while (q.Next()) {
      q.Text(1, &size);
      for (int c = 0; c < 64; ++c) {
        double v;
        if (q.Number(c + 2, &v)) sum += v;
      }
    }
    // FillNewdata's values are all at least 0.8, so this never prints; it only puts the sum's
    // value to use.
    if (sum < 0) std::printf("?");
  }
  const double scan = MsSince(t0);
  // Resident size after the scan, before the peak is reset. The printed memory is the chart's peak
  // above this, in whole MB (kB / 1024, truncated).
  const long idle = bench::ResidentKb();
  bench::RestartPeakResident();
  const auto t1 = SteadyClock::now();
  ChartData chart;
  const bool ok = chart.Start(TestChartSource(tcs::BenchDb(), *week), week->ChannelCount());
  chart.ReadAll();
  // BucketCount is asked for only when the test has channels; a module count of 0 gives none.
  std::printf("chart start %s, %zu buckets in curve 1\n", ok ? "ok" : "failed",
              week->ChannelCount() > 0 ? chart.Curve(1).BucketCount() : 0);
  const double drawn = MsSince(t1);
  const long peak = bench::PeakResidentKb();
  // For example, a chart read of 3000 ms against a scan of 1500 ms prints ratio 2.00.
  std::printf("week-long test (%lld rows x 64): chart full range %.0f ms, bare scan %.0f ms, "
              "ratio %.2f; memory %ld MB above idle at peak\n",
              rows, drawn, scan, drawn / scan, (peak - idle) / 1024);
}

}  // namespace
}  // namespace tcs

int main(int argc, char** argv) {
  using namespace tcs;
  // argv[2] picks one benchmark, and an empty value runs all three. Each section makes its own
  // BenchFolder, archive state and tables.
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "archiving") {
    BenchFolder folder(BenchParent(argc, argv));
    ArchiveState archive;
    CreateTables(tcs::BenchDb(), archive);
    Archiving(archive, 86400);
  }
  if (only.empty() || only == "listing") {
    BenchFolder folder(BenchParent(argc, argv));
    ArchiveState archive;
    CreateTables(tcs::BenchDb(), archive);
    Listing(archive, 1000);
  }
  if (only.empty() || only == "chart") {
    BenchFolder folder(BenchParent(argc, argv));
    ArchiveState archive;
    CreateTables(tcs::BenchDb(), archive);
    Chart(archive, 604800);
  }
  return 0;
}
