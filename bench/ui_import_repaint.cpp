// Responsiveness of the main window during a record import: the longest gap between two
// repaints of the status window's progress bar, and between two ticks of a 10 ms timer of the
// window's thread, while 200,000 records (8 modules) are imported through the window's long
// operation. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Usage: bench_ui_import_repaint [parent folder] [records]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "bench/bench_folder.h"
#include "import/record_import.h"
#include "live/test_state.h"
#include "sim/files.h"
#include "store/database.h"
#include "ui/frm_main.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/status_window.h"

namespace {

// Longest gap between two events of one kind, counted while `armed` is set.
struct Gaps {
  QElapsedTimer clock;
  qint64 last = -1;
  qint64 longest = 0;
  qint64 longest_at = 0;  // when the longest gap ended, from the start of the clock
  long count = 0;
  void Mark() {
    const qint64 now = clock.elapsed();
    if (last >= 0 && now - last > longest) {
      longest = now - last;
      longest_at = now;
    }
    last = now;
    ++count;
  }
};

class PaintWatch : public QObject {
 public:
  Gaps paints;
  bool armed = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed && event->type() == QEvent::Paint && qobject_cast<QProgressBar*>(watched) &&
        watched->objectName() == QStringLiteral("p")) {
      paints.Mark();
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 2 ? std::atoi(argv[2]) : 200000;
  tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
  const std::string drive = tcs::AppDir() + "drive/";
  std::filesystem::create_directories(drive);
  tcs::sim::SimOptions values;
  values.modules = 8;
  values.decimals_code = 1;
  std::string error;
  if (!tcs::sim::WriteBytes(drive + "0001.BIN",
                            tcs::sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 1, count),
                            &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  tcs::CreateTables();
  tcs::ConnectDatabase();
  tcs::ExecSql("update config set modecnt = 8, pointcnt = 2");

  tcs::ui::TFrmMain window;
  window.show();
  tcs::ui::MessageBoxRecorder boxes;  // the box at the end is recorded, not shown
  PaintWatch watch;
  watch.paints.clock.start();
  app.installEventFilter(&watch);
  Gaps ticks;
  ticks.clock.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (watch.armed) ticks.Mark();
  });
  timer.start(10);

  tcs::ProgressStop = false;
  QElapsedTimer total;
  total.start();
  const qint64 started_at = ticks.clock.elapsed();
  watch.armed = true;
  window.StartLongOperation([drive](tcs::StatusRequests& status) {
    const tcs::ImportOutcome outcome = tcs::ImportFolder(drive, status);
    tcs::ReportImportEnd(outcome, status);
  });
  window.LongOp()->WaitForEnd();
  watch.armed = false;

  std::printf("%d records imported in %.1f s; boxes: %s\n", count, total.elapsed() / 1000.0,
              boxes.Texts().join(" | ").toStdString().c_str());
  std::printf("progress bar repaints: %ld, longest gap %lld ms (target < 100 ms)\n",
              watch.paints.count, watch.paints.longest);
  std::printf("10 ms timer ticks on the window's thread: %ld, longest gap %lld ms, ending %lld ms "
              "after the start\n",
              ticks.count, ticks.longest, ticks.longest_at - started_at);
  return 0;
}
