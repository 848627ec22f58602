// The window and tcscan-cli on one program folder: while a test runs in this process, every file
// dialog of the program is shown on the program folder, then every command of tcscan-cli runs
// on it in a process of its own. SQLite's locks are per process and any open and close of a
// database file outside SQLite drops them; a command that then finds itself alone checkpoints
// and deletes the write-ahead log under the running test. Nothing of that may happen: every
// reading stored, the file whole, no database file deleted under the window.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "acquisition/acquisition.h"
#include "link/port_choice.h"
#include "sim/files.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

// The files of this process that are open on a deleted database file ("ZEB_DATA.db-wal
// (deleted)" and the like).
QStringList DeletedDatabaseFiles() {
  QStringList deleted;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFile::symLinkTarget(fds.filePath(fd));
    if (target.contains(QStringLiteral("ZEB_DATA.db")) && target.endsWith(QStringLiteral(" (deleted)"))) {
      deleted << target;
    }
  }
  return deleted;
}

struct Run {
  int exit_code = -1;
  QString output;
};

// Runs a program to its end while this process's event loop keeps running (the window goes on
// drawing the test's cycles meanwhile).
Run RunProcess(const QString& program, const QStringList& args) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  Run run;
  if (!process.waitForStarted(30000)) {
    run.output = program + ": " + process.errorString();
    return run;
  }
  static_cast<void>(
      QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 240000));
  run.output = QString::fromUtf8(process.readAll());
  if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit) {
    run.exit_code = process.exitCode();
  }
  return run;
}

// What another process sees in the database file: sqlite3's answer to one statement.
QString SqliteAnswer(const QString& folder, const QString& sql) {
  const Run run = RunProcess(QStringLiteral("sqlite3"), {folder + "/ZEB_DATA.db", sql});
  return run.output.trimmed();
}

}  // namespace

class CliBesideWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void dialogsAndCommandsBesideARunningTestLoseNothing();

 private:
  // Shows the dialog that `trigger` opens on the program folder with its entries listed (their
  // types and icons too), then cancels it; false when no file dialog came.
  bool ShowDialogOnFolder(const std::function<void()>& trigger, QStringList* seen);

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void CliBesideWindowTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, tcs::Clock(), tcs::LinkOptions{true, 0}));
  bench_->Port().Set("");
}

void CliBesideWindowTest::cleanup() {
  dir_.reset();
}

bool CliBesideWindowTest::ShowDialogOnFolder(const std::function<void()>& trigger,
                                             QStringList* seen) {
  const QString folder = dir_->path();
  bool shown = false;
  auto* poll = new QTimer(this);
  poll->setInterval(10);
  connect(poll, &QTimer::timeout, this, [&, poll] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll->stop();
    poll->deleteLater();
    shown = true;
    dialog->setDirectory(folder);
    dialog->setViewMode(QFileDialog::Detail);  // types, sizes and dates as well as icons
    // Every file, as when the user types "*" as the name. The entries are read on a thread of
    // the dialog's model, with their icons and types; the view asks for them again to draw them.
    const bool folders_only = dialog->fileMode() == QFileDialog::Directory;
    if (!folders_only) dialog->setNameFilter(QStringLiteral("*"));
    const QString wanted = folders_only ? "drive" : "ZEB_DATA.db-wal";
    static_cast<void>(QTest::qWaitFor(
        [&] {
          QAbstractItemView* view = dialog->findChild<QAbstractItemView*>("treeView");
          if (view == nullptr || view->model() == nullptr) return false;
          QAbstractItemModel* model = view->model();
          const QModelIndex root = view->rootIndex();
          for (int r = 0; r < model->rowCount(root); ++r) {
            if (model->index(r, 0, root).data().toString() != wanted) continue;
            // Everything a detail view shows of the entry.
            for (int c = 0; c < model->columnCount(root); ++c) {
              seen->append(model->index(r, c, root).data().toString());
              model->index(r, c, root).data(Qt::DecorationRole);
            }
            return true;
          }
          return false;
        },
        20000));
    for (int r = 0; r < 3; ++r) QTest::qWait(50);  // a few repaints of the listing
    dialog->reject();
  });
  poll->start();
  trigger();
  if (!shown) {
    poll->stop();
    poll->deleteLater();
  }
  return shown;
}

void CliBesideWindowTest::dialogsAndCommandsBesideARunningTestLoseNothing() {
  const QString folder = dir_->path();
  // The instrument's drive, and a channel table to import.
  const QString drive = folder + "/drive";
  std::filesystem::create_directories((drive + "/DATA").toStdString());
  std::string error;
  tcs::sim::SimOptions file_values;
  file_values.modules = 2;
  QVERIFY(tcs::sim::WriteBytes((drive + "/DATA/INFORMATION.BIN").toStdString(),
                               tcs::sim::MakeInformationFile(2, 1), &error));
  const tcs::sim::RecordTime start{2026, 3, 1, 8, 0, 0};
  QVERIFY(tcs::sim::WriteBytes((drive + "/DATA/0001.BIN").toStdString(),
                               tcs::sim::MakeRecordFile(file_values, start, 60, 50), &error));
  QVERIFY(tcs::sim::WriteBytes((drive + "/ALARM.BIN").toStdString(),
                               tcs::sim::MakeAlarmFile(tcs::sim::SampleAlarms(start, 60, 10, 2)),
                               &error));

  tcs::sim::SimOptions options;
  options.modules = 2;
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  QVERIFY(QFile::exists(folder + "/ZEB_DATA.db-wal"));

  // Every file dialog of the program, on the program folder: the import's before the test (the
  // window refuses to import during one), with the window's connection open all the same.
  QStringList seen;
  QVERIFY(ShowDialogOnFolder([&] { w.findChild<QAction*>("N4")->trigger(); }, &seen));
  w.findChild<QLineEdit*>("edt1")->setText("1");
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 3, 30000);
  QVERIFY(ShowDialogOnFolder([&] { w.findChild<QAction*>("act7")->trigger(); }, &seen));
  for (const char* button : {"btnImport", "btnExport"}) {
    bool dialog_shown = false;
    QTimer::singleShot(0, this, [&] {
      auto* channels = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(channels != nullptr);
      dialog_shown = ShowDialogOnFolder(
          [&] { channels->findChild<QPushButton*>(button)->click(); }, &seen);
      channels->reject();
    });
    w.findChild<QAction*>("actChannels")->trigger();
    QVERIFY2(dialog_shown, button);
  }
  QVERIFY2(seen.count("ZEB_DATA.db-wal") == 3, qPrintable(seen.join(" | ")));
  QVERIFY2(DeletedDatabaseFiles().isEmpty(), qPrintable(DeletedDatabaseFiles().join(", ")));

  // Every command of tcscan-cli on the same folder, each in a process of its own. A new command
  // is one more row.
  const QString cli = QStringLiteral(TCSCAN_CLI_PATH);
  const QString names = folder + "/names.csv";
  const struct {
    QStringList args;
  } commands[] = {
      {{"import", drive + "/DATA"}},
      {{"alarms", drive + "/ALARM.BIN"}},
      {{"export-history"}},
      {{"delete-history", "--yes"}},
      {{"tests"}},
      {{"export-test", "1"}},
      {{"report", "1"}},
      {{"channels", "export", names}},
      {{"channels", "import", names}},
      {{"backup", drive + "/ZEB_DATA_backup.db"}},
  };
  for (const auto& command : commands) {
    const int cycle_before = bench_->Acquisition().cycle.load();
    const Run run = RunProcess(cli, command.args + QStringList{"--dir", folder});
    const QString what = command.args.join(' ') + ":\n" + run.output;
    QVERIFY2(run.exit_code == 0, qPrintable(what));
    // The test goes on beside the command: a few cycles more before the next.
    QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > cycle_before + 2, 30000);
    QVERIFY2(DeletedDatabaseFiles().isEmpty(),
             qPrintable(what + "\n" + DeletedDatabaseFiles().join(", ")));
  }
  QVERIFY(boxes.Texts().isEmpty());

  QTest::mouseClick(w.StopButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w.AcquisitionRunning(), 30000);
  QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join("\n")));
  QVERIFY2(DeletedDatabaseFiles().isEmpty(), qPrintable(DeletedDatabaseFiles().join(", ")));
  const QString cycles = QString::number(bench_->Acquisition().cycle.load() - 1);

  // Another process finds every reading in the file, and the file whole; so does this one after
  // its connection has closed, as at the window's end.
  QCOMPARE(SqliteAnswer(folder, "select count(*) from newdata"), cycles);
  QCOMPARE(SqliteAnswer(folder, "pragma integrity_check"), QString("ok"));
  QCOMPARE(SqliteAnswer(folder, "select count(*) from newdata"), cycles);
  QCOMPARE(SqliteAnswer(folder, "pragma integrity_check"), QString("ok"));
  QVERIFY(DeletedDatabaseFiles().isEmpty());
}

QTEST_MAIN(CliBesideWindowTest)
#include "cli_beside_window_test.moc"
