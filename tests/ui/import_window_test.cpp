// The record import and the alarm conversion through the main window: menu, dialogs, status
// window, stop button, closing during an import, and the boxes at the end.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "import/alarm_file.h"
#include "import/record_import.h"
#include "support/status_requests.h"
#include "sim/files.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "ui/frm_main.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/status_window.h"
#include "tests/ui/program_folder.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

// Each test answers the modal file dialog from a polling timer, triggers a menu action on
// MainWindow, then waits on LongOp()->WaitForEnd() before it checks the recorded boxes, the
// olddata row count and the status window.
class ImportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts from a fresh program folder and bench; drive_ is created inside it, and
  // dialog_seen_ is cleared so a true left by an earlier test cannot pass the next one.
  void init();
  // bench_ is reset before dir_, so the bench is gone before the temporary folder it works in is
  // deleted.
  void cleanup();
  void importThroughTheMenuAndTheFolderDialog();
  void stopButtonKeepsTheFirstFileAndTheWindowServesMeanwhile();
  void closingDuringAnImportStopsItFirst();
  void aFailureClosesTheStatusWindowAndSaysWhy();
  void theEndBoxCountsTheRecordsAlreadyImported();
  void theEndBoxNamesRefusedFilesAndTheAlarmFile();
  void alarmConversionThroughItsDialog();
  void alarmConversionRefusesARecordFile();

 private:
  // When the modal dialog `name` opens, checks its title, picks `path` and accepts; then runs
  // after_accept.
  void AnswerDialog(const QString& name, const QString& title, const QString& path,
                    std::function<void()> after_accept = {});
  // Writes under drive_, creating any parent folders first, so nested names such as
  // "DATA/0001.BIN" work.
  void Write(const std::string& relative, const std::string& bytes);
  // `count` records from the given day of January 2024 on, one a second.
  static std::string Records(int count, int day = 1);
  // Returns -1 if the query fails, a value no test expects, so a broken query fails the comparison
  // instead of passing as zero.
  long long Rows();
  QAction* Action(MainWindow& w, const char* name) { return w.findChild<QAction*>(name); }

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
  // Ends with '/', so relative names and the expected box texts append to it directly.
  std::string drive_;
  // Set by AnswerDialog only when the matched dialog carried the expected title.
  bool dialog_seen_ = false;
};

void ImportWindowTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_));
  drive_ = dir_->path().toStdString() + "/drive/";
  std::filesystem::create_directories(drive_);
  dialog_seen_ = false;
}

void ImportWindowTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

void ImportWindowTest::AnswerDialog(const QString& name, const QString& title, const QString& path,
                                    std::function<void()> after_accept) {
  // A timer is needed because trigger() runs the dialog modally and returns only once it closes,
  // so the answer must come from the dialog's own event loop; it polls every 10 ms.
  auto* poll = new QTimer(this);
  poll->setInterval(10);
  connect(poll, &QTimer::timeout, this, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Other modal widgets, or a file dialog with another objectName, are ignored and polling goes
    // on.
    if (dialog == nullptr || dialog->objectName() != name) return;
    // Stopped and released on the first match, so one call answers exactly one dialog.
    poll->stop();
    poll->deleteLater();
    dialog_seen_ = dialog->windowTitle() == title;
    // As a user does: the whole path typed into the name box.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      edit->setText(path);
    }
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
    // Runs before the dialog's exec returns to the window, so anything done here happens before
    // the window acts on the chosen path.
    if (after_accept) after_accept();
  });
  poll->start();
}

void ImportWindowTest::Write(const std::string& relative, const std::string& bytes) {
  std::string error;
  std::filesystem::create_directories(std::filesystem::path(drive_ + relative).parent_path());
  QVERIFY2(tcs::sim::WriteBytes(drive_ + relative, bytes, &error), error.c_str());
}

std::string ImportWindowTest::Records(int count, int day) {
  tcs::sim::SimOptions values;
  values.modules = 2;
  // Two modules, records starting at midnight of the given day; Records(20) and Records(30, 2)
  // start a day apart, so their 50 times do not overlap.
  return tcs::sim::MakeRecordFile(values, {2024, 1, day, 0, 0, 0}, 1, count);
}

long long ImportWindowTest::Rows() {
  tcs::ResultSet rs;
  if (!tcs::OpenQuery(bench_->Db(), "select count(*) as n from olddata", rs)) return -1;
  return rs.AsInt("n");
}

void ImportWindowTest::importThroughTheMenuAndTheFolderDialog() {
  Write("INFORMATION.BIN", tcs::sim::MakeInformationFile(2, 1));
  Write("0001.BIN", Records(20));
  Write("0002.BIN", Records(30, 2));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
  // Blocks until the dialog is answered; the import then runs as a long operation, so Busy() is
  // already true when trigger returns.
  Action(w, "N4")->trigger();
  QVERIFY(dialog_seen_);
  QVERIFY(w.LongOp()->Busy());
  // Nothing that starts a test or another operation is usable meanwhile.
  QVERIFY(!Action(w, "N4")->isEnabled());
  QVERIFY(!Action(w, "act7")->isEnabled());
  QVERIFY(!w.StartButton()->isEnabled());
  // Boxes, rows and the module count are read only after the operation has ended.
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("导入完成。")});
  QCOMPARE(Rows(), 50LL);
  // The import set the module count to 2, the count the record files were made with.
  QCOMPARE(bench_->Acquisition().config.module_count.load(), 2);
  QVERIFY(w.Status()->Window() == nullptr);
  QVERIFY(Action(w, "N4")->isEnabled());
  QVERIFY(w.StartButton()->isEnabled());

  // Cancelling the dialog imports nothing.
  auto* cancel = new QTimer(this);
  // Rejects whichever file dialog appears, whatever its name, so the action ends with nothing
  // chosen.
  connect(cancel, &QTimer::timeout, this, [cancel] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      cancel->stop();
      d->reject();
    }
  });
  cancel->start(10);
  Action(w, "N4")->trigger();
  QVERIFY(!w.LongOp()->Busy());
  QCOMPARE(Rows(), 50LL);
}

void ImportWindowTest::stopButtonKeepsTheFirstFileAndTheWindowServesMeanwhile() {
  Write("0001.BIN", Records(5));
  // 150000 records make the second file long enough that it is still being written when the test
  // stops it.
  Write("0002.BIN", Records(150000));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  // Ticks are counted on the main thread; they only advance if the import leaves the event loop
  // free.
  ticker.start(5);
  AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
  Action(w, "N4")->trigger();
  // The window's own timers keep running while the second file is written.
  QTRY_VERIFY_WITH_TIMEOUT(w.Status()->Window() != nullptr &&
                               w.Status()->Window()->TextLabel()->text().contains("0002.BIN") &&
                               w.Status()->Model().Position() > 100,
                           10000);
  const int ticks_before = ticks;
  QTRY_VERIFY_WITH_TIMEOUT(ticks > ticks_before + 3, 10000);
  QVERIFY(w.LongOp()->Busy());
  QVERIFY(w.Status()->Window()->StopButton()->isEnabled());
  QTest::mouseClick(w.Status()->Window()->StopButton(), Qt::LeftButton);
  // The stop flag is set and the status window closed at once, before the operation has finished.
  QVERIFY(w.Status()->StopFlag().load());
  QVERIFY(w.Status()->Window() == nullptr);
  w.LongOp()->WaitForEnd();
  // Only the first file's 5 records remain; nothing of the interrupted second file is kept, and no
  // end box is shown.
  QCOMPARE(Rows(), 5LL);
  QVERIFY(boxes.Texts().isEmpty());
  QVERIFY(w.Status()->Window() == nullptr);
}

void ImportWindowTest::closingDuringAnImportStopsItFirst() {
  Write("0001.BIN", Records(5));
  Write("0002.BIN", Records(150000));
  auto w = std::make_unique<MainWindow>(*bench_);
  w->show();
  MessageBoxRecorder boxes(true);  // "您确定退出软件吗？" answered with OK
  AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
  Action(*w, "N4")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(w->Status()->Window() != nullptr &&
                               w->Status()->Window()->TextLabel()->text().contains("0002.BIN") &&
                               w->Status()->Model().Position() > 100,
                           10000);
  // close() returns true only after the exit question is answered, and by then the import has
  // already stopped, as the next check shows.
  QVERIFY(w->close());
  QVERIFY(!w->LongOp()->Busy());
  QVERIFY(!w->isVisible());
  QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("您确定退出软件吗？")});
  w.reset();
  // Counted after the window is destroyed: the 5 rows of the first file survive the close.
  QCOMPARE(Rows(), 5LL);
}

void ImportWindowTest::aFailureClosesTheStatusWindowAndSaysWhy() {
  Write("INFORMATION.BIN", tcs::sim::MakeInformationFile(9, 0));  // no column val65
  Write("0001.BIN", Records(3));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
  Action(w, "N4")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(boxes.Texts()[0].contains(QString::fromStdString(drive_)));
  QVERIFY(boxes.Texts()[0].contains(QStringLiteral("导入失败")));
  QVERIFY(w.Status()->Window() == nullptr);  // not left open with no way to close it
  QVERIFY(Action(w, "N4")->isEnabled());
  // Zero rows: the failure leaves 0001.BIN's 3 records unimported too.
  QCOMPARE(Rows(), 0LL);
}

void ImportWindowTest::theEndBoxCountsTheRecordsAlreadyImported() {
  Write("0001.BIN", Records(20));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  // The same folder is imported twice; the second run finds all 20 records already present, so the
  // row count stays 20 and the second box reports 20 skipped.
  for (int run = 0; run < 2; ++run) {
    AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
    Action(w, "N4")->trigger();
    w.LongOp()->WaitForEnd();
  }
  QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("导入完成。"),
                                       QStringLiteral("导入完成。\n已跳过 20 条已在历史记录中的记录。")}));
  QCOMPARE(Rows(), 20LL);
}

void ImportWindowTest::theEndBoxNamesRefusedFilesAndTheAlarmFile() {
  Write("DATA/0001.BIN", Records(20));
  std::string junk(1000, '\0');
  // Fills the file with bytes that vary with their index, so it is not all zeros; the window is
  // expected to refuse it and to report it as holding 3 records.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 11);
  Write("DATA/0002.BIN", junk);
  // An alarm file at the drive's root is named in the box but not imported as records.
  Write("ALARM.BIN",
        tcs::sim::MakeAlarmFile(tcs::sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 1, 20, 1)));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  AnswerDialog("rz1", QStringLiteral("请选择U盘导入数据的目录"), QString::fromStdString(drive_));
  Action(w, "N4")->trigger();
  w.LongOp()->WaitForEnd();
  const QString d = QString::fromStdString(drive_);
  QCOMPARE(
      boxes.Texts(),
      QStringList{QStringLiteral("导入完成。\n以下 1 个文件不是记录文件（超过半数记录的时间无效），"
                                 "未导入：\n    ") +
                  d +
                  QStringLiteral("DATA/0002.BIN（共 3 条记录）\n以下报警文件不作为记录导入"
                                 "（请用“报警日志转换”查看）：\n    ") +
                  d + QStringLiteral("ALARM.BIN")});
  QCOMPARE(Rows(), 20LL);
}

void ImportWindowTest::alarmConversionThroughItsDialog() {
  const std::string file = drive_ + "ALARM.BIN";
  Write("ALARM.BIN",
        tcs::sim::MakeAlarmFile(tcs::sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 1, 4, 1)));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  QStringList filters;
  auto* poll = new QTimer(this);
  // A second poll on the same dialog only reads its name filters and leaves it open for
  // AnswerDialog to answer.
  connect(poll, &QTimer::timeout, this, [&filters, poll] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      filters = d->nameFilters();
      poll->stop();
    }
  });
  poll->start(5);
  AnswerDialog("od1", QStringLiteral("请选择报警文件(.bin)"), QString::fromStdString(file));
  Action(w, "act7")->trigger();
  QVERIFY(dialog_seen_);
  w.LongOp()->WaitForEnd();
  QCOMPARE(filters, QStringList{QStringLiteral("All (*bin)")});
  tcs::AlarmConversion done;
  done.records = 4;
  done.written = 4;
  // The expected text is built with AlarmDoneText from the counts 4 and 4 and the bench's folder
  // and current time.
  const std::string done_text = tcs::AlarmDoneText(bench_->Folder(), done, bench_->Time().Now());
  QCOMPARE(boxes.Texts(), QStringList{QString::fromStdString(done_text)});

  // The file is gone by the time it is read: its error is shown, not the success box.
  boxes.Clear();
  AnswerDialog("od1", QStringLiteral("请选择报警文件(.bin)"), QString::fromStdString(file),
               [file] { std::filesystem::remove(file); });
  Action(w, "act7")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(boxes.Texts()[0].contains(QString::fromStdString(file)));
  // The single box names the missing file and does not contain the success text.
  QVERIFY(!boxes.Texts()[0].contains(QStringLiteral("处理完成")));
}

void ImportWindowTest::alarmConversionRefusesARecordFile() {
  const std::string records = drive_ + "0001.bin";
  Write("0001.bin", Records(5));
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  AnswerDialog("od1", QStringLiteral("请选择报警文件(.bin)"), QString::fromStdString(records));
  Action(w, "act7")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts().size(), 1);
  // A record file picked for conversion is refused with a box that starts with its path.
  QVERIFY2(boxes.Texts()[0].startsWith(QString::fromStdString("文件 " + records + " 不是报警文件")),
           qPrintable(boxes.Texts()[0]));
  // No warning log was written.
  std::error_code ec;
  // The error_code form yields no entries when the Log folder is absent, instead of throwing.
  for (const auto& e : std::filesystem::recursive_directory_iterator(bench_->Folder() + "Log", ec)) {
    QVERIFY2(e.path().filename().string().find("warning") == std::string::npos,
             qPrintable(QString::fromStdString(e.path().string())));
  }
}

// Creates the application and runs each private slot in turn, with init before and cleanup after
// each.
QTEST_MAIN(ImportWindowTest)
#include "import_window_test.moc"
