// End-to-end figures of a running test: the main window (offscreen) against the simulator
// executable on a pseudo-terminal.
//
//   bench_ui_acquisition fast   [modules=7] [cycles=3000]   cycles per second in fast receive
//   bench_ui_acquisition memory [modules=8] [cycles=86400]  resident memory after the cycles
//   bench_ui_acquisition cpu    [modules=8] [seconds=60]    CPU of a 1 s interval test
//   bench_ui_acquisition flat   [modules=7] [cycles=200000] resident memory after 10,000 cycles
//                                                           and after the cycles, data table shown
//
// With TCSCAN_BENCH_CHANNELS set, every channel has a 24-character name, low and high limits
// that the simulator's sine waves cross (an alarm entered or left every few cycles) and CH1 is
// the ambient reference: "cpu" with and without it tells what the channel table costs a cycle.
// TCSCAN_BENCH_CHANNELS=unnamed: the same without the names. TCSCAN_BENCH_SHOT=FILE saves a
// picture of the window at the end of "cpu" and "flat".
//
// "memory" with 8 modules cannot use fast receive (the reply's length byte cannot hold 258,
// so a reply never counts as complete early); it therefore feeds 64-channel cycles through the
// same window view the acquisition thread draws through, with one INSERT per cycle, and reports
// that separately from a 7-module run through the simulator (use "memory 7 86400").
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/program_tables.h"
#include "bench/resident_memory.h"
#include "bench/bench_database.h"
#include "channels/channel_store.h"
#include "acquisition/acquisition_view.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "acquisition/bench.h"
#include "sim/sim_process.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/format.h"
#include "ui/alarm_list.h"
#include "ui/frm_main.h"
#include "ui/grid_views.h"

namespace {

struct SimRun {
  pid_t pid = -1;
  std::string pty;
};

SimRun StartSim(const std::string& sim, const std::vector<std::string>& args) {
  tcs::sim::SimProcess process = tcs::sim::SpawnSimulator(sim, args);
  SimRun run{process.pid, tcs::sim::FirstLine(process)};
  if (process.out != nullptr) std::fclose(process.out);
  return run;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Serves the window (a real event loop, as the program runs) until the condition holds or the
// time runs out.
// The check runs every `check_ms`; the CPU figure uses a slow check so as not to count the
// benchmark's own wake-ups.
bool ServeUntil(const std::function<bool()>& done, long long timeout_ms, int check_ms = 20) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || t.elapsed() > timeout_ms) loop.quit();
  });
  check.start(check_ms);
  if (!done()) loop.exec();
  return done();
}

long long NewdataRows() {
  tcs::ResultSet rs;
  if (!tcs::OpenQuery(tcs::BenchDb(), "select count(*) as n from newdata", rs)) return -1;
  return rs.AsInt("n");
}

// The longest read of a data-table cell of an older row (a block from the database) while the
// test runs: rows spread over the test, each in a block not read before.
double LongestOldRowReadMs(tcs::ui::MainWindow& w, int reads) {
  double longest = 0;
  const int rows = w.DataTableGrid().RowCount();
  for (int i = 0; i < reads; ++i) {
    const int row = 1 + static_cast<int>((static_cast<long long>(rows - 2000) * i) / reads);
    QElapsedTimer t;
    t.start();
    const std::string text = w.DataTableGrid().Cell(2, row);
    longest = std::max(longest, t.nsecsElapsed() / 1e6);
    if (text.empty()) std::fprintf(stderr, "row %d: no value shown\n", row);
    QCoreApplication::processEvents();
  }
  return longest;
}

// Resident memory of the window through a long fast test, with the data table on screen.
int RunFlat(tcs::ui::MainWindow& w, long long amount) {
  const long long early = std::min<long long>(10000, amount);
  QElapsedTimer wall;
  wall.start();
  ServeUntil([&] { return w.GetBench().Acquisition().cycle.load() > early; }, 3600 * 1000);
  const long rss_early = tcs::bench::ResidentKb();
  std::printf("flat: after %lld cycles (%.0f s): resident %.1f MB\n", early,
              wall.elapsed() / 1000.0, rss_early / 1024.0);
  std::fflush(stdout);
  // Every further 10,000 cycles, so that a run cut short still tells the slope.
  for (long long next = early + 10000; next < amount; next += 10000) {
    ServeUntil([&] { return w.GetBench().Acquisition().cycle.load() > next; }, 6 * 3600 * 1000LL);
    const long rss = tcs::bench::ResidentKb();
    std::printf("flat: after %lld cycles (%.0f s): resident %.1f MB; growth %.1f MB\n", next,
                wall.elapsed() / 1000.0, rss / 1024.0, (rss - rss_early) / 1024.0);
    std::fflush(stdout);
  }
  ServeUntil([&] { return w.GetBench().Acquisition().cycle.load() > amount; }, 6 * 3600 * 1000LL);
  const long rss_late = tcs::bench::ResidentKb();
  std::printf("flat: after %d cycles (%.0f s): resident %.1f MB; growth %.1f MB\n",
              w.GetBench().Acquisition().cycle.load() - 1, wall.elapsed() / 1000.0, rss_late / 1024.0,
              (rss_late - rss_early) / 1024.0);
  std::printf("flat: data table holds %zu bytes\n", w.DataTableGrid().MemoryBytes());
  std::printf("flat: longest read of an older row while the test runs: %.2f ms\n",
              LongestOldRowReadMs(w, 200));
  // A picture of the window scrolled up to an early row, read back from the database.
  if (qEnvironmentVariableIsSet("TCSCAN_BENCH_SHOT")) {
    w.DataView()->scrollTo(w.DataView()->model()->index(100, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    w.grab().save(qEnvironmentVariable("TCSCAN_BENCH_SHOT"));
  }
  return 0;
}

int RunThroughSim(const std::string& mode, int modules, long long amount, const std::string& sim) {
  const bool cpu_mode = mode == "cpu";
  SimRun proc = StartSim(sim, {"--modules", std::to_string(modules), "--decimals", "1"});
  if (proc.pid < 0 || proc.pty.empty()) {
    std::fprintf(stderr, "cannot start the simulator %s\n", sim.c_str());
    return 1;
  }
  int rc = 0;
  {
    tcs::Bench bench(tcs::AppDir(), tcs::Clock(), tcs::PortRoots(),
                     tcs::LinkOptions{!cpu_mode, 0});
    tcs::ui::MainWindow w(bench);  // loads com.set: the choice is set after it
    bench.Port().Set(proc.pty);
    w.show();
    w.findChild<QLineEdit*>("edt1")->setText(cpu_mode ? "1" : "0");
    w.findChild<QComboBox*>("cbb1")->setCurrentIndex(0);
    // The curve page is on screen unless TCSCAN_BENCH_PAGE names another (0 value map, 1 table).
    // "flat" shows the data table.
    w.Pages()->setCurrentIndex(qEnvironmentVariableIsSet("TCSCAN_BENCH_PAGE")
                                   ? qEnvironmentVariableIntValue("TCSCAN_BENCH_PAGE")
                                   : (mode == "flat" ? 1 : 2));
    w.OnStartClicked();
    if (!ServeUntil([&] { return w.GetBench().Acquisition().cycle.load() >= 2; }, 30000)) {
      std::fprintf(stderr, "no first cycle within 30 s\n");
      rc = 1;
    } else if (mode == "flat") {
      rc = RunFlat(w, amount);
    } else if (cpu_mode) {
      const double cpu0 = CpuSeconds();
      QElapsedTimer wall;
      wall.start();
      const int c0 = w.GetBench().Acquisition().cycle.load();
      // The CPU from one cycle's start to the next, looked at every 20 ms: the median says what
      // a cycle costs without the odd slow one (the wake-ups cost the same with any table).
      std::vector<double> per_cycle;
      int seen = c0;
      double at_seen = cpu0;
      ServeUntil(
          [&] {
            const int now = w.GetBench().Acquisition().cycle.load();
            if (now != seen) {
              const double cpu = CpuSeconds();
              per_cycle.push_back((cpu - at_seen) / (now - seen));
              seen = now;
              at_seen = cpu;
            }
            return wall.elapsed() >= amount * 1000;
          },
          amount * 1000 + 5000, 20);
      const double cpu = CpuSeconds() - cpu0;
      const double secs = wall.elapsed() / 1000.0;
      if (per_cycle.size() > 2) per_cycle.erase(per_cycle.begin());  // began before cpu0
      std::sort(per_cycle.begin(), per_cycle.end());
      const double median = per_cycle.empty() ? 0 : per_cycle[per_cycle.size() / 2];
      std::printf(
          "cpu: page %d, %d modules, interval 1 s, %.1f s wall, %d cycles, %.3f s CPU = %.2f %% of "
          "one core; median cycle %.2f ms\n",
          w.Pages()->currentIndex(), modules, secs, w.GetBench().Acquisition().cycle.load() - c0,
          cpu, 100.0 * cpu / secs, median * 1000);
      std::printf("cpu: %zu alarm lines in all\n", w.AlarmList()->Events().size());
      // A picture of the window as the run left it.
      if (qEnvironmentVariableIsSet("TCSCAN_BENCH_SHOT")) {
        w.grab().save(qEnvironmentVariable("TCSCAN_BENCH_SHOT"));
      }
    } else {
      QElapsedTimer wall;
      wall.start();
      const int c0 = w.GetBench().Acquisition().cycle.load();
      const long long target = c0 + amount;
      ServeUntil([&] { return w.GetBench().Acquisition().cycle.load() >= target; }, 3600 * 1000);
      const double secs = wall.elapsed() / 1000.0;
      const int cycles = w.GetBench().Acquisition().cycle.load() - c0;
      w.OnStopClicked();
      ServeUntil([&] { return !w.AcquisitionRunning(); }, 10000);
      const long long rows = NewdataRows();
      const double cells = double(w.DataTableGrid().RowCount()) * modules * 8;
      std::printf(
          "%s: %d modules, %d cycles in %.2f s = %.0f cycles/s; newdata rows %lld (cycles stored "
          "%d)\n",
          mode.c_str(), modules, cycles, secs, cycles / secs, rows, w.GetBench().Acquisition().cycle.load() - 1);
      std::printf("%s: resident %.1f MB; data table %zu bytes = %.2f bytes per cell\n",
                  mode.c_str(), tcs::bench::ResidentKb() / 1024.0, w.DataTableGrid().MemoryBytes(),
                  w.DataTableGrid().MemoryBytes() / cells);
    }
    w.GetBench().Acquisition().RequestStop();
  }
  kill(proc.pid, SIGTERM);
  waitpid(proc.pid, nullptr, 0);
  return rc;
}

// 64-channel cycles drawn through the window's view and stored with one INSERT each, as the
// acquisition thread does, without the serial line.
int RunDirect(long long cycles) {
  tcs::Bench bench(tcs::AppDir());
  tcs::ui::MainWindow w(bench);
  w.show();
  w.Pages()->setCurrentIndex(2);
  tcs::AcquisitionView* view = w.View();
  view->Apply({tcs::ChannelHeadings{64}, tcs::ShowWay{64, true}});
  bench.Acquisition().running = 1;
  QElapsedTimer wall;
  wall.start();
  std::string cols;
  for (int c = 1; c <= 64; ++c) cols += "val" + std::to_string(c) + ",";
  for (long long r = 1; r <= cycles; ++r) {
    std::string values;
    const std::string now = tcs::FormatDateTime(bench.Time().Now());
    tcs::CycleResult cycle;
    cycle.cycle = int(r);
    cycle.time = now;
    cycle.taken = true;
    for (int c = 0; c < 64; ++c) {
      const std::string v = tcs::FormatPlaces(20.0 + c * 0.5 + (r % 100) * 0.1, 1);
      values += v + ",";
      cycle.readings.push_back({c, v, v + "," + v + "," + v});
    }
    view->Apply({std::move(cycle)});
    tcs::ExecSql(w.Db(), " insert into newdata(" + cols + "dtime2) values (" + values + "'" + now + "')");
    if (r % 1000 == 0) {
      w.OnChartRefreshTick();
      QCoreApplication::processEvents();
    }
  }
  w.OnChartRefreshTick();
  const double cells = double(w.DataTableGrid().RowCount()) * 64;
  std::printf(
      "memory (direct, 64 channels): %lld cycles in %.1f s; resident %.1f MB; data table %zu bytes "
      "= %.2f bytes per cell\n",
      cycles, wall.elapsed() / 1000.0, tcs::bench::ResidentKb() / 1024.0, w.DataTableGrid().MemoryBytes(),
      w.DataTableGrid().MemoryBytes() / cells);
  bench.Acquisition().running = 0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "fast";
  const int modules =
      argc > 2 ? std::atoi(argv[2]) : (mode == "fast" || mode == "flat" ? 7 : 8);
  const long long amount = argc > 3 ? std::atoll(argv[3])
                                    : (mode == "fast"   ? 3000
                                       : mode == "cpu"  ? 60
                                       : mode == "flat" ? 200000
                                                        : 86400);
  const std::string sim =
      QDir(QCoreApplication::applicationDirPath()).filePath("tcscan-sim").toStdString();

  QTemporaryDir dir(QDir::tempPath() + "/tcscan-bench-XXXXXX");
  tcs::SetAppDir(dir.path().toStdString());
  tcs::CreateTables(tcs::BenchDb());
  tcs::BenchDb().Connect();
  if (qEnvironmentVariableIsSet("TCSCAN_BENCH_CHANNELS")) {
    // The simulator's channel c (0-based) swings 2 around 25 + 0.5 c.
    tcs::ChannelTable table;
    for (int n = 1; n <= tcs::kChannelCount; ++n) {
      tcs::ChannelSetting& row = table.MutableRow(n);
      if (qgetenv("TCSCAN_BENCH_CHANNELS") != "unnamed") {
        row.name = "测点" + std::to_string(1000 + n) + "驱动端轴承外圈温度绕组机壳顶部接线盒";  // 24
      }
      row.low = 23.5 + 0.5 * (n - 1);
      row.high = 25.0 + 0.5 * (n - 1);
    }
    table.MutableRow(1).ambient = true;
    std::string error;
    if (!tcs::SaveChannelTable(tcs::BenchDb(), table, &error)) {
      std::fprintf(stderr, "cannot save the channel table: %s\n", error.c_str());
      return 1;
    }
  }

  if (mode == "memory" && modules == 8) return RunDirect(amount);
  if (mode != "fast" && mode != "memory" && mode != "cpu" && mode != "flat") {
    std::fprintf(stderr, "usage: %s fast|memory|cpu|flat [modules] [cycles|seconds]\n", argv[0]);
    return 2;
  }
  return RunThroughSim(mode, modules, amount, sim);
}
