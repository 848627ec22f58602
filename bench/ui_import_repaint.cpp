// Responsiveness of the main window during a record import: the longest gap between two
// repaints of the status window's progress bar, and between two ticks of a 10 ms timer of the
// window's thread, while 200,000 records (8 modules) are imported through the window's long
// operation. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Usage: bench_ui_import_repaint [parent folder] [records]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "acquisition/program_tables.h"
#include "bench/bench_folder.h"
#include "import/record_import.h"
#include "acquisition/bench.h"
#include "sim/files.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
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

// Paints of the status window's text line, which a 10 ms timer asks for (update()), and of
// its progress bar, which repaints by itself whenever what it shows changes.
class PaintWatch : public QObject {
 public:
  Gaps asked;
  Gaps bar;
  bool armed = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed && event->type() == QEvent::Paint) {
      if (watched->objectName() == QStringLiteral("lText")) asked.Mark();
      if (qobject_cast<QProgressBar*>(watched) && watched->objectName() == QStringLiteral("p")) {
        bar.Mark();
      }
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
  // The program's bench on the folder, its database started as the program starts it.
  tcs::Bench bench(tcs::AppDir());
  tcs::Database* db = &bench.Db();
  tcs::CreateTables(*db);
  db->Connect();
  tcs::ExecSql(*db, "update config set modecnt = 8, pointcnt = 2");

  tcs::ui::MainWindow window(bench);
  tcs::ConfigCache* config = &bench.Acquisition().config;
  window.show();
  tcs::ui::MessageBoxRecorder boxes;  // the box at the end is recorded, not shown
  PaintWatch watch;
  watch.asked.clock.start();
  watch.bar.clock.start();
  app.installEventFilter(&watch);
  Gaps ticks;
  ticks.clock.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!watch.armed) return;
    ticks.Mark();
    if (tcs::ui::StatusWindow* status_window = window.Status()->Window()) {
      status_window->TextLabel()->update();
    }
  });
  timer.start(10);

  QElapsedTimer total;
  total.start();
  const qint64 started_at = ticks.clock.elapsed();
  watch.armed = true;
  window.StartLongOperation([drive, config, db](tcs::StatusRequests& status) {
    const tcs::ImportOutcome outcome = tcs::ImportFolder(*db, drive, status, *config);
    tcs::ReportImportEnd(outcome, status);
  });
  window.LongOp()->WaitForEnd();
  watch.armed = false;

  std::printf("%d records imported in %.1f s; boxes: %s\n", count, total.elapsed() / 1000.0,
              boxes.Texts().join(" | ").toStdString().c_str());
  std::printf(
      "status window repaints asked every 10 ms: %ld, longest gap %lld ms, ending %lld ms "
      "after the start (target < 100 ms)\n",
      watch.asked.count, watch.asked.longest, watch.asked.longest_at - started_at);
  std::printf("progress bar's own repaints (when its picture changes): %ld, longest gap %lld ms\n",
              watch.bar.count, watch.bar.longest);
  std::printf(
      "10 ms timer ticks on the window's thread: %ld, longest gap %lld ms, ending %lld ms "
      "after the start\n",
      ticks.count, ticks.longest, ticks.longest_at - started_at);

  // The stop button pressed a third of the way: how long until the worker has rolled the file
  // back and ended, and how long until the stop flag was seen by it.
  tcs::ExecSql(*db, "delete from olddata");
  window.Status()->StopFlag() = false;
  window.StartLongOperation([drive, config, db](tcs::StatusRequests& status) {
    const tcs::ImportOutcome outcome = tcs::ImportFolder(*db, drive, status, *config);
    tcs::ReportImportEnd(outcome, status);
  });
  QElapsedTimer since_click;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    tcs::ui::StatusWindow* status_window = window.Status()->Window();
    if (!since_click.isValid() && status_window != nullptr &&
        window.Status()->Model().Position() >= count / 3) {
      since_click.start();
      status_window->StopButton()->click();
    }
    if (!window.LongOp()->Busy()) loop.quit();
  });
  QObject::connect(window.LongOp(), &tcs::ui::LongOperation::busyChanged, &loop, [&](bool busy) {
    if (!busy) loop.quit();
  });
  poll.start(1);
  loop.exec();
  const qint64 ended_ms = since_click.isValid() ? since_click.elapsed() : -1;
  tcs::ResultSet rows;
  tcs::OpenQuery(*db, "select count(*) as n from olddata", rows);
  std::printf(
      "stop pressed a third of the way: the operation had ended (file rolled back) %lld ms "
      "after the click; rows kept: %lld\n",
      ended_ms, rows.AsInt("n"));
  return 0;
}
