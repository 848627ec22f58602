// The history plot over 1,000,000 rows x 64 channels: from the click on "查询" to the drawn
// chart, against a bare SQLite scan of the same rows and columns in the same run; the resident
// memory it adds; one hour out of those rows; the longest block of the window's thread.
//
//   bench_ui_history_chart [rows=1000000] [folder=/tmp/tcscan_bench_history]
#include <sqlite3.h>

#include <QApplication>
#include <QDateEdit>
#include <QTimeEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/chart_bench.h"
#include "bench/bench_database.h"
#include "store/config_cache.h"
#include "store/database.h"
#include "ui/curve_chart.h"
#include "ui/frm_select.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using tcs::bench::MsSince;

// Every row and column the chart reads, stepped with SQLite alone: the floor for any plot.
double BareScan(const std::string& start, const std::string& end, long long* rows) {
  const auto t = SteadyClock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(tcs::DatabaseFileIn(tcs::AppDir()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string sql = "SELECT ID, dtime";
  for (int c = 1; c <= 64; ++c) sql += ", val" + std::to_string(c);
  sql += " FROM olddata WHERE dtime BETWEEN ?1 AND ?2";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, start.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, end.c_str(), -1, SQLITE_TRANSIENT);
  double sum = 0;
  *rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    sum += sqlite3_column_bytes(stmt, 1);
    for (int c = 0; c < 64; ++c) sum += sqlite3_column_double(stmt, c + 2);
    ++*rows;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (sum == 42) std::printf(" ");  // keeps the reads
  return MsSince(t);
}

struct Plot {
  double ms;
  double longest_block_ms;
  int points;
};

// The dialog's click with the pickers on the range, until the chart is drawn.
Plot PlotThroughDialog(tcs::ui::CurveChart& chart, const std::string& start,
                       const std::string& end) {
  tcs::ConfigCache config;
  config.module_count = 8;
  tcs::ui::HistoryQueryDialog dialog(tcs::BenchDb(), &chart, config);
  const QDateTime s = QDateTime::fromString(QString::fromStdString(start), "yyyy-MM-dd HH:mm:ss");
  const QDateTime e = QDateTime::fromString(QString::fromStdString(end), "yyyy-MM-dd HH:mm:ss");
  dialog.StartDate()->setDate(s.date());
  dialog.StartTime()->setTime(s.time());
  dialog.EndDate()->setDate(e.date());
  dialog.EndTime()->setTime(e.time());
  tcs::bench::BlockProbe probe;
  probe.Start();
  const auto t = SteadyClock::now();
  dialog.OnQueryClicked();
  chart.WaitForLoad(600000);
  chart.repaint();
  Plot plot{MsSince(t), probe.StopMs(), 0};
  for (int i = 0; i < chart.graphCount(); ++i) plot.points += chart.graph(i)->dataCount();
  return plot;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::string folder = argc > 2 ? argv[2] : "/tmp/tcscan_bench_history";
  tcs::bench::PrepareDatabase(folder, "olddata", rows);

  const std::string first = tcs::bench::TimeText(0);
  const std::string last = tcs::bench::TimeText(rows - 1);
  long long scanned = 0;
  BareScan(first, last, &scanned);  // once to bring the file into the page cache

  tcs::ui::CurveChart chart;
  chart.UseDatabase(tcs::BenchDb());
  chart.resize(1000, 700);
  chart.show();
  QCoreApplication::processEvents();
  const long rss0 = tcs::bench::ResidentKb();

  std::vector<double> bare, plotted;
  Plot full{};
  for (int run = 0; run < 3; ++run) {
    bare.push_back(BareScan(first, last, &scanned));
    full = PlotThroughDialog(chart, first, last);
    plotted.push_back(full.ms);
  }
  const long rss1 = tcs::bench::ResidentKb();
  std::vector<double> redraws;
  for (int i = 0; i < 10; ++i) {
    const auto t = SteadyClock::now();
    chart.replot(QCustomPlot::rpImmediateRefresh);
    redraws.push_back(MsSince(t));
  }
  std::sort(redraws.begin(), redraws.end());
  const double bare_ms = *std::min_element(bare.begin(), bare.end());
  const double plot_ms = *std::min_element(plotted.begin(), plotted.end());
  std::printf("full range: %lld rows x 64 channels\n", scanned);
  std::printf("  bare SQLite scan (same statement, rows and columns): best of 3 %.0f ms\n",
              bare_ms);
  std::printf("  click to drawn chart: best of 3 %.0f ms (runs:", plot_ms);
  for (double p : plotted) std::printf(" %.0f", p);
  std::printf(")\n  ratio %.2f (target <= 2)\n", plot_ms / bare_ms);
  std::printf("  points drawn: %d over 64 curves; longest block of the window thread %.1f ms\n",
              full.points, full.longest_block_ms);
  std::printf("  redraw of the full-range chart alone: median %.1f ms, best %.1f ms\n",
              redraws[redraws.size() / 2], redraws.front());
  std::printf("  resident memory: %.1f MB before, %.1f MB after, added %.1f MB (target < 150)\n",
              rss0 / 1024.0, rss1 / 1024.0, (rss1 - rss0) / 1024.0);

  // One hour in the middle of the history.
  const long long mid = rows / 2;
  std::vector<double> narrow;
  Plot hour{};
  for (int run = 0; run < 5; ++run) {
    hour = PlotThroughDialog(chart, tcs::bench::TimeText(mid), tcs::bench::TimeText(mid + 3599));
    narrow.push_back(hour.ms);
  }
  std::sort(narrow.begin(), narrow.end());
  std::printf(
      "narrow range (one hour, 3600 rows): median %.1f ms, worst %.1f ms (target < 100); "
      "%d points\n",
      narrow[narrow.size() / 2], narrow.back(), hour.points);
  return 0;
}
