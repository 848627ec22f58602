// Test detail export in the real main window (offscreen): a data table of 86,400 rows x 66
// columns exported through the window's command; the time it takes, the peak resident memory
// above the idle window, and the longest gap between two repaints of the window's thread
// while it runs (a 10 ms timer asks for a repaint of the main window).
// Usage: bench_ui_detail_export [rows=86400]
#include <sys/resource.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "acquisition/program_tables.h"
#include "bench/resident_memory.h"
#include "bench/bench_database.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "ui/frm_main.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"

namespace {

double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// Records the time of every paint event the window's thread delivers, and the CPU time the
// thread spent between two paints (a long gap with little CPU is the machine's load, not work
// done on the window's thread).
class PaintProbe : public QObject {
 public:
  explicit PaintProbe(QElapsedTimer* clock) : clock_(clock) {}
  void Start() {
    last_ = clock_->nsecsElapsed();
    last_cpu_ = ThreadCpuNs();
    longest_cpu_ = 0;
    longest_ = 0;
    paints_ = 0;
    running_ = true;
  }
  void Stop() { running_ = false; }
  double LongestMs() const { return longest_ / 1e6; }
  double LongestCpuMs() const { return longest_cpu_ / 1e6; }
  long Paints() const { return paints_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (running_ && event->type() == QEvent::Paint) {
      const qint64 now = clock_->nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      const double cpu = ThreadCpuNs();
      longest_cpu_ = std::max(longest_cpu_, cpu - last_cpu_);
      last_cpu_ = cpu;
      ++paints_;
    }
    return false;
  }

 private:
  QElapsedTimer* clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  double last_cpu_ = 0;
  double longest_cpu_ = 0;
  long paints_ = 0;
  bool running_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 86400;

  QTemporaryDir dir;
  tcs::SetAppDir(dir.path().toStdString());
  tcs::CreateTables(tcs::BenchDb());
  tcs::BenchDb().Connect();
  {
    tcs::Bench bench(dir.path().toStdString());
    tcs::ui::MainWindow w(bench);
    w.show();
    tcs::DataTable& table = w.DataTableGrid();
    table.LayOutHeadings(8);
    table.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
      char time[32];
      std::snprintf(time, sizeof(time), "2024-11-%02d %02d:%02d:%02d", 1 + r / 86400, r / 3600 % 24,
                    r / 60 % 60, r % 60);
      table.SetCell(0, r, std::to_string(r));
      table.SetCell(1, r, time);
      for (int c = 2; c < 66; ++c) {
        table.SetCell(c, r, std::to_string(20 + (r + c) % 80) + "." + std::to_string(c % 10));
      }
    }
    for (int i = 0; i < 20; ++i) app.processEvents();
    const long idle_kb = tcs::bench::ResidentKb();
    tcs::bench::RestartPeakResident();  // the peak starts again from here

    QElapsedTimer clock;
    clock.start();
    PaintProbe probe(&clock);
    app.installEventFilter(&probe);
    QTimer repaint;
    repaint.setInterval(10);
    QObject::connect(&repaint, &QTimer::timeout, &w, [&w] { w.update(); });
    repaint.start();
    for (int i = 0; i < 5; ++i) app.processEvents();

    tcs::ui::MessageBoxRecorder boxes;
    probe.Start();
    const std::string load_before = LoadAverage();
    const double cpu_start = ProcessCpuSeconds();
    const qint64 start = clock.nsecsElapsed();
    w.findChild<QAction*>("act4")->trigger();
    w.LongOp()->WaitForEnd();
    const double seconds = (clock.nsecsElapsed() - start) / 1e9;
    const double cpu_seconds = ProcessCpuSeconds() - cpu_start;
    probe.Stop();
    const long peak_kb = tcs::bench::PeakResidentKb();

    std::printf("detail export of %d rows x 66 columns in the window (offscreen)\n", rows + 1);
    std::printf("  box: %s\n", boxes.Texts().join(" | ").toStdString().c_str());
    std::printf("  time: %.2f s (target < 5 s), CPU of both threads %.2f s; load average %s\n",
                seconds, cpu_seconds, load_before.c_str());
    std::printf(
        "  resident memory: idle %ld kB, peak during the export %ld kB: +%.1f MB "
        "(target < 50 MB)\n",
        idle_kb, peak_kb, (peak_kb - idle_kb) / 1024.0);
    std::printf(
        "  repaints of the window's thread: %ld, longest gap %.1f ms (target < 100 ms); "
        "most CPU of the window's thread between two repaints %.1f ms\n",
        probe.Paints(), probe.LongestMs(), probe.LongestCpuMs());
    app.removeEventFilter(&probe);
  }
  tcs::BenchDb().Close();
  return 0;
}
