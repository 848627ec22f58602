// The curve page of a long running test: newdata holds a day (or a week) of 64-channel
// readings made beforehand, the main window shows the curve page, and one reading a second is
// added as the acquisition adds it.
//
//   bench_ui_chart_live tick   [rows=86400]            rebuild, one refresh tick, page switch
//   bench_ui_chart_live cpu    [rows=86400] [s=60]     CPU of the window at a 1 s interval
//   bench_ui_chart_live memory [rows=604800]           resident memory with the chart drawn
//
// With TCSCAN_BENCH_NAMES set every curve has a 24-character name ("CH17 " and Chinese text),
// so that "tick" with and without it tells what long names cost the chart's redraw.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/chart_bench.h"
#include "bench/bench_database.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using tcs::bench::MsSince;

std::string InsertRow(long long s) {
  std::string columns = "dtime2";
  std::string values = "'" + tcs::bench::TimeText(s) + "'";
  for (int c = 1; c <= 64; ++c) {
    columns += ",val" + std::to_string(c);
    values += "," + std::to_string(tcs::bench::Reading(s, c));
  }
  return " insert into newdata(" + columns + ") values (" + values + ")";
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void Serve(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 24 characters each: "CH17 " and the point's name in Chinese.
QStringList LongNames() {
  QStringList names;
  for (int c = 1; c <= 64; ++c) {
    QString name = QString("CH%1 电机绕组U相热点温度测点").arg(c);
    while (name.size() < 24) name += QChar(0x70ED);
    names << name.left(24);
  }
  return names;
}

// StartLiveChart(64, 1) on the curve page, until every row is read and drawn.
void Rebuild(tcs::ui::MainWindow& w) {
  if (qEnvironmentVariableIsSet("TCSCAN_BENCH_NAMES")) w.Chart()->SetChannelNames(LongNames());
  tcs::bench::BlockProbe probe;
  probe.Start();
  const auto t = SteadyClock::now();
  w.StartLiveChart(64, 1);
  w.Chart()->WaitForLoad(600000);
  QCoreApplication::processEvents();
  int points = 0;
  for (int i = 0; i < w.Chart()->graphCount(); ++i) points += w.Chart()->graph(i)->dataCount();
  std::printf(
      "rebuild (showway on the curve page): %.0f ms in all, longest block of the window "
      "thread %.1f ms (target < 100); %d points over 64 curves\n",
      MsSince(t), probe.StopMs(), points);
}

int Tick(tcs::ui::MainWindow& w, long long rows) {
  std::vector<double> ticks;
  long long next = rows;
  for (int i = 0; i < 30; ++i) {
    tcs::ExecSql(w.Db(), InsertRow(next++));
    const auto t = SteadyClock::now();
    w.OnChartRefreshTick();
    QCoreApplication::processEvents();  // the repaint of the widget
    ticks.push_back(MsSince(t));
    Serve(20);
  }
  std::printf(
      "refresh tick (read one new row + redraw 64 curves): median %.1f ms, worst %.1f ms "
      "(target < 20)\n",
      Median(ticks), *std::max_element(ticks.begin(), ticks.end()));

  std::vector<double> redraws;
  for (int i = 0; i < 10; ++i) {
    const auto t = SteadyClock::now();
    w.Chart()->replot();
    QCoreApplication::processEvents();
    redraws.push_back(MsSince(t));
  }
  std::printf("redraw alone: median %.1f ms\n", Median(redraws));

  // An hour on the data table page, then back to the curves.
  w.Pages()->setCurrentIndex(1);
  {
    tcs::Database db(tcs::DatabaseFileIn(tcs::AppDir()), tcs::Database::Use::kOperation);
    db.BeginTransaction();
    for (int i = 0; i < 3600; ++i) db.Exec(InsertRow(next++));
    db.Commit();
  }
  tcs::bench::BlockProbe probe;
  probe.Start();
  const auto t = SteadyClock::now();
  w.Pages()->setCurrentIndex(2);
  w.Chart()->WaitForLoad(60000);
  QCoreApplication::processEvents();
  std::printf(
      "page switch after an hour away (3600 new rows): %.0f ms in all, longest block "
      "%.1f ms (target < 100)\n",
      MsSince(t), probe.StopMs());
  return 0;
}

int Cpu(long long rows, int seconds) {
  long long next = rows;
  QTimer acquisition;
  acquisition.setInterval(1000);
  QObject::connect(&acquisition, &QTimer::timeout, [&] { tcs::ExecSql(tcs::BenchDb(), InsertRow(next++)); });
  Serve(2000);
  acquisition.start();
  const double cpu0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  Serve(seconds * 1000);
  const double cpu = CpuSeconds() - cpu0;
  std::printf(
      "cpu: curve page, %lld rows + one a second, %.1f s wall, %.3f s CPU = %.2f %% of "
      "one core (target < 3; includes the INSERT of each reading)\n",
      rows, wall.elapsed() / 1000.0, cpu, 100.0 * cpu / (wall.elapsed() / 1000.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "tick";
  const long long rows = argc > 2 ? std::atoll(argv[2]) : (mode == "memory" ? 604800 : 86400);
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  if (mode != "tick" && mode != "cpu" && mode != "memory") {
    std::fprintf(stderr, "usage: %s tick|cpu|memory [rows] [seconds]\n", argv[0]);
    return 2;
  }
  const std::string folder = "/tmp/tcscan_bench_live_" + std::to_string(rows);
  tcs::bench::PrepareDatabase(folder, "newdata", rows);
  const long rss0 = tcs::bench::ResidentKb();
  int rc = 0;
  {
    tcs::Bench bench(folder);
    tcs::ui::MainWindow w(bench);
    w.show();
    w.Pages()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    bench.Acquisition().running = 1;
    Rebuild(w);
    if (mode == "tick") rc = Tick(w, rows);
    if (mode == "cpu") rc = Cpu(rows, seconds);
    if (mode == "memory") {
      for (int i = 0; i < 5; ++i) {
        tcs::ExecSql(w.Db(), InsertRow(rows + i));
        w.OnChartRefreshTick();
        Serve(100);
      }
    }
    std::printf(
        "resident memory: %.1f MB (%.1f MB before the window; target < 350 MB with "
        "604,800 rows)\n",
        tcs::bench::ResidentKb() / 1024.0, rss0 / 1024.0);
    bench.Acquisition().running = 0;
  }
  // The readings added by this run go again, so the next run starts from the same table.
  tcs::ExecSql(tcs::BenchDb(), "delete from newdata where ID > " + std::to_string(rows));
  return rc;
}
