// The main window's exports and history deletion end to end: the boxes, the files, the status
// window, the stop button, failures, and the commands locked while an export runs.
#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "history/history_export.h"
#include "acquisition/acquisition_view.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "support/csv_writer.h"
#include "support/format.h"
#include "support/unique_file.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/status_window.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

long long Count(tcs::Database& db, const std::string& table) {
  tcs::ResultSet rs;
  if (!tcs::OpenQuery(db, "select count(*) as n from " + table, rs) || rs.Eof()) return -1;
  return rs.AsInt("n");
}

// Presses the status window's stop button as soon as it is shown: the click is queued while
// the progress request is carried out, so it lands before the export reaches its first row.
class PressStopWhenShown : public QObject {
 public:
  PressStopWhenShown() { qApp->installEventFilter(this); }
  ~PressStopWhenShown() override { qApp->removeEventFilter(this); }
  bool pressed = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event of the program passes here, the wake-ups that workers post to the window's
    // thread too; those events are Qt's to read (through its queue), so the watched object is
    // looked at first and an event is read only when it is the stop button's.
    if (watched->objectName() == "BtnStop" && event->type() == QEvent::Show && !pressed) {
      pressed = true;
      QPointer<QPushButton> button = qobject_cast<QPushButton*>(watched);
      QMetaObject::invokeMethod(
          this,
          [button] {
            if (button) button->click();
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

// Serves the window until the operation has ended the way the program sees it end, through
// its finished notification. (LongOperation::WaitForEnd leaves that notification queued; the
// next operation's wait would then join its own worker while that worker waits for the
// window, so tests that start a second operation wait this way.)
void WaitUntilIdle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.LongOp()->Busy(), 30000); }

}  // namespace

class ExportsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void historyExportWritesTheFileAndSaysSo();
  void historyExportOfNothing();
  void exportsRefuseWhileTesting();
  void historyDeletionAsksFirst();
  void detailExportWritesEveryCell();
  void detailExportWithoutReadingSaysSo();
  void detailExportOfStoredRowsIsTheTableAsShown();
  void folderThatCannotBeMadeIsSaid();
  void stopButtonEndsTheExportWithoutABox();
  void failureShowsTheErrorAndFreesTheWindow();

 private:
  void AddHistory(int rows);
  void FillTable(MainWindow& w, int cycles);
  std::string ExportFile(const char* suffix) const {
    return dir_->path().toStdString() + "/导出数据/20241102081500" + suffix;
  }

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void ExportsTest::init() {
  const tcs::Clock pinned{[] { return tcs::LocalTime{2024, 11, 2, 8, 15, 0, 0}; }};
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, pinned));
}

void ExportsTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

void ExportsTest::AddHistory(int rows) {
  for (int r = 1; r <= rows; ++r) {
    QVERIFY(tcs::ExecSql(bench_->Db(), "insert into olddata(dtime,dtime2,val1,val2) values ('2024-11-01 00:00:0" +
                         std::to_string(r) + "','2024-11-02 08:00:00'," + std::to_string(r) +
                         ".5,-" + std::to_string(r) + ")"));
  }
}

void ExportsTest::FillTable(MainWindow& w, int cycles) {
  tcs::DataTable& table = w.DataTableGrid();
  table.LayOutHeadings(1);
  if (table.RowCount() < cycles + 1) table.SetRowCount(cycles + 1);
  for (int r = 1; r <= cycles; ++r) {
    table.SetCell(0, r, std::to_string(r));
    table.SetCell(1, r, "2024-11-02 08:00:00");
    for (int c = 2; c < 10; ++c) table.SetCell(c, r, std::to_string(r) + ".2" + std::to_string(c));
  }
}

void ExportsTest::historyExportWritesTheFileAndSaysSo() {
  AddHistory(3);
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act9")->trigger();
  // Commands that start a test or another operation wait for the export.
  QVERIFY(w.LongOp()->Busy());
  QVERIFY(!w.findChild<QAction*>("act4")->isEnabled());
  QVERIFY(!w.findChild<QAction*>("act6")->isEnabled());
  QVERIFY(!w.StartButton()->isEnabled());
  w.LongOp()->WaitForEnd();

  QCOMPARE(boxes.Texts(), QStringList({"导出历史明细记录成功.\n文件: " +
                                       QString::fromStdString(ExportFile("_历史明细记录.csv"))}));
  QVERIFY(w.Status()->Window() == nullptr);
  QVERIFY(w.findChild<QAction*>("act9")->isEnabled());
  QVERIFY(w.StartButton()->isEnabled());
  const Rows expected = {tcs::HistoryExportHeading(),
                         {"1", "2024-11-01 00:00:01", "2024-11-02 08:00:00", "1.5", "-1.0"},
                         {"2", "2024-11-01 00:00:02", "2024-11-02 08:00:00", "2.5", "-2.0"},
                         {"3", "2024-11-01 00:00:03", "2024-11-02 08:00:00", "3.5", "-3.0"}};
  QVERIFY(tcs::ParseCsv(ReadFile(ExportFile("_历史明细记录.csv"))) == expected);
  QCOMPARE(tcs::HistoryExportHeading().size(), size_t{67});
}

void ExportsTest::historyExportOfNothing() {
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act9")->trigger();
  QCOMPARE(boxes.Texts(), QStringList({"无历史记录可以导出."}));
  QVERIFY(!w.LongOp()->Busy());
  QVERIFY(!QFileInfo::exists(dir_->path() + "/导出数据"));
}

void ExportsTest::exportsRefuseWhileTesting() {
  AddHistory(1);
  MainWindow w(*bench_);
  FillTable(w, 2);
  MessageBoxRecorder boxes;
  bench_->Acquisition().running = 1;
  w.findChild<QAction*>("act9")->trigger();
  w.findChild<QAction*>("act4")->trigger();
  QCOMPARE(boxes.Texts(),
           QStringList({"请先停止测试后再进行导出操作.", "请先停止测试后再进行导出操作."}));
  QVERIFY(!w.LongOp()->Busy());
  QVERIFY(!QFileInfo::exists(dir_->path() + "/导出数据"));
}

void ExportsTest::historyDeletionAsksFirst() {
  AddHistory(3);
  QVERIFY(tcs::ExecSql(bench_->Db(), "insert into newdata(dtime2,val1) values ('2024-11-02 08:00:00',1)"));
  MainWindow w(*bench_);
  MessageBoxRecorder boxes(false);
  w.findChild<QAction*>("act6")->trigger();
  QCOMPARE(boxes.Texts(), QStringList({"您确定要清除所有的历史记录吗？清除后将不能恢复。"}));
  QCOMPARE(Count(bench_->Db(), "olddata"), 3LL);

  // Also during a test: the deletion does not look at it, and leaves the test's rows alone.
  bench_->Acquisition().running = 1;
  boxes.Clear();
  boxes.SetAnswer(true);
  w.findChild<QAction*>("act6")->trigger();
  QCOMPARE(boxes.Texts(),
           QStringList({"您确定要清除所有的历史记录吗？清除后将不能恢复。", "历史记录清除成功"}));
  QCOMPARE(Count(bench_->Db(), "olddata"), 0LL);
  QCOMPARE(Count(bench_->Db(), "newdata"), 1LL);

  // A statement that fails shows no success box.
  QVERIFY(tcs::ExecSql(bench_->Db(), "drop table olddata"));
  boxes.Clear();
  w.findChild<QAction*>("act6")->trigger();
  QCOMPARE(boxes.Texts(), QStringList({"您确定要清除所有的历史记录吗？清除后将不能恢复。"}));
}

void ExportsTest::detailExportWritesEveryCell() {
  MainWindow w(*bench_);
  FillTable(w, 700);  // several blocks copied from the window's thread
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act4")->trigger();
  QVERIFY(w.LongOp()->Busy());
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts(), QStringList({"导出测试明细记录成功.\n文件: " +
                                       QString::fromStdString(ExportFile("_测试明细记录.csv"))}));
  QVERIFY(w.Status()->Window() == nullptr);

  const Rows parsed = tcs::ParseCsv(ReadFile(ExportFile("_测试明细记录.csv")));
  QCOMPARE(parsed.size(), size_t{701});
  for (int r = 0; r <= 700; ++r) {
    QCOMPARE(parsed[r].size(), size_t{66});
    for (int c = 0; c < 66; ++c) {
      if (parsed[r][c] != w.DataTableGrid().Cell(c, r)) {
        QFAIL(qPrintable(QString("cell %1,%2").arg(c).arg(r)));
      }
    }
  }
  QCOMPARE(parsed[0][1], std::string("时间/通道"));
}

// Cycles drawn through the window's view and stored as the acquisition does, the last ones
// still waiting for the database: the rows that left memory come back from newdata, the
// waiting ones from memory, and the export is the table as it was shown.
void ExportsTest::detailExportOfStoredRowsIsTheTableAsShown() {
  MainWindow w(*bench_);
  constexpr int kCycles = 3000;
  constexpr int kWaiting = 40;  // never stored: another connection holds the database
  std::vector<std::vector<std::string>> shown(kCycles + 1, std::vector<std::string>(66));
  w.View()->Apply({tcs::ChannelHeadings{16}});
  QVERIFY(tcs::ExecSql(bench_->Db(), "begin"));
  for (int r = 1; r <= kCycles; ++r) {
    const std::string time = "2024-11-02 0" + std::to_string(r / 3600 % 10) + ":" +
                             std::to_string(10 + r / 60 % 50) + ":" + std::to_string(10 + r % 50);
    tcs::CycleResult cycle;
    cycle.cycle = r;
    cycle.time = time;
    cycle.places = r < 1500 ? 1 : 2;
    std::string columns;
    std::string values;
    for (int c = 0; c < 16; ++c) {
      if ((r + c) % 53 == 0) continue;  // did not decode
      const std::string text =
          tcs::FormatPlaces(((r * 7919 + c * 104729) % 300000 - 50000) / 100.0, r < 1500 ? 1 : 2);
      cycle.readings.push_back({c, text, text + "," + text + "," + text});
      shown[r][c + 2] = text;
      columns += "val" + std::to_string(c + 1) + ",";
      values += text + ",";
    }
    shown[r][0] = std::to_string(r);
    shown[r][1] = time;
    if (r <= kCycles - kWaiting) {
      QVERIFY(tcs::ExecSql(bench_->Db(), " insert into newdata(" + columns + "dtime2) values (" + values + "'" +
                           time + "')"));
    }
    cycle.taken = true;
    cycle.stored_through = std::min(r, kCycles - kWaiting);
    w.View()->Apply({std::move(cycle)});
  }
  QVERIFY(tcs::ExecSql(bench_->Db(), "commit"));
  const tcs::DataTable& table = w.DataTableGrid();
  QVERIFY(table.DroppedThrough() >= tcs::DataTable::kChunkRows);
  for (int c = 0; c < 66; ++c) shown[0][c] = table.Cell(c, 0);
  // The view shows the waiting rows, and the oldest ones read back.
  QAbstractItemModel* model = w.DataView()->model();
  QCOMPARE(model->rowCount(), kCycles + 1);
  QCOMPARE(model->index(kCycles, 2).data().toString().toStdString(), shown[kCycles][2]);
  QCOMPARE(model->index(1, 1).data().toString().toStdString(), shown[1][1]);

  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act4")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(boxes.Texts(), QStringList({"导出测试明细记录成功.\n文件: " +
                                       QString::fromStdString(ExportFile("_测试明细记录.csv"))}));
  const Rows parsed = tcs::ParseCsv(ReadFile(ExportFile("_测试明细记录.csv")));
  QCOMPARE(parsed.size(), size_t{kCycles + 1});
  for (int r = 0; r <= kCycles; ++r) {
    QCOMPARE(parsed[r].size(), size_t{66});
    for (int c = 0; c < 66; ++c) {
      if (parsed[r][c] != shown[r][c]) {
        QFAIL(qPrintable(QString("cell %1,%2: %3, shown %4")
                             .arg(c)
                             .arg(r)
                             .arg(QString::fromStdString(parsed[r][c]),
                                  QString::fromStdString(shown[r][c]))));
      }
    }
  }
}

void ExportsTest::detailExportWithoutReadingSaysSo() {
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act4")->trigger();
  QVERIFY(!w.LongOp()->Busy());
  QCOMPARE(boxes.Texts(), QStringList({"数据表中没有测试数据可以导出."}));
  QVERIFY(!QFileInfo::exists(dir_->path() + "/导出数据"));
}

// A file named as the export folder: each export's box names the folder and the reason.
void ExportsTest::folderThatCannotBeMadeIsSaid() {
  AddHistory(2);
  MainWindow w(*bench_);
  FillTable(w, 2);
  const QString folder = dir_->path() + "/导出数据";
  { std::ofstream(std::filesystem::u8path(folder.toStdString())) << "in the way"; }
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act9")->trigger();
  WaitUntilIdle(w);
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  const QString text = "无法创建导出文件夹: " + folder + "\n原因: 同名的文件已存在";
  QCOMPARE(boxes.Texts(), QStringList({text, text}));
  QVERIFY(w.Status()->Window() == nullptr);
}

void ExportsTest::stopButtonEndsTheExportWithoutABox() {
  AddHistory(3);
  MainWindow w(*bench_);
  FillTable(w, 5);
  MessageBoxRecorder boxes;
  for (const char* action : {"act9", "act4"}) {
    PressStopWhenShown stop;
    w.findChild<QAction*>(action)->trigger();
    WaitUntilIdle(w);
    QVERIFY(stop.pressed);
    QVERIFY(w.Status()->StopFlag().load());
    QVERIFY(w.Status()->Window() == nullptr);
    QVERIFY(w.findChild<QAction*>(action)->isEnabled());
  }
  QVERIFY(boxes.Texts().isEmpty());
  // Both files were saved, with nothing but the byte-order mark and the history's heading.
  QVERIFY(tcs::ParseCsv(ReadFile(ExportFile("_历史明细记录.csv"))) ==
          Rows({tcs::HistoryExportHeading()}));
  QCOMPARE(ReadFile(ExportFile("_测试明细记录.csv")), std::string("\xEF\xBB\xBF"));
}

void ExportsTest::failureShowsTheErrorAndFreesTheWindow() {
  AddHistory(2);
  MainWindow w(*bench_);
  FillTable(w, 2);
  const std::string history = ExportFile("_历史明细记录.csv");
  const std::string detail = ExportFile("_测试明细记录.csv");
  // Folders have the exports' names: each export takes the next name, and says which.
  std::filesystem::create_directories(std::filesystem::u8path(history));
  std::filesystem::create_directories(std::filesystem::u8path(detail));
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act9")->trigger();
  WaitUntilIdle(w);
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  QCOMPARE(boxes.Texts(), QStringList({QString::fromStdString("导出历史明细记录成功.\n文件: " +
                                                              tcs::NumberedName(history, 2)),
                                       QString::fromStdString("导出测试明细记录成功.\n文件: " +
                                                              tcs::NumberedName(detail, 2))}));
  QVERIFY(std::filesystem::is_directory(std::filesystem::u8path(history)));

  // No file can be made in the export folder (root included): the error's own text in a box.
  boxes.Clear();
  const std::filesystem::path folder =
      std::filesystem::u8path(dir_->path().toStdString() + "/导出数据");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink("/sys", folder);
  w.findChild<QAction*>("act9")->trigger();
  WaitUntilIdle(w);
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  QCOMPARE(boxes.Texts().size(), 2);
  QVERIFY2(boxes.Texts()[0].startsWith(QString::fromStdString(history + ": ")),
           qPrintable(boxes.Texts()[0]));
  QVERIFY2(boxes.Texts()[1].startsWith(QString::fromStdString(detail + ": ")),
           qPrintable(boxes.Texts()[1]));
  QVERIFY(w.Status()->Window() == nullptr);
  QVERIFY(w.findChild<QAction*>("act9")->isEnabled());
  std::filesystem::remove(folder);
}

QTEST_MAIN(ExportsTest)
#include "exports_test.moc"
