// The test records: the browser (list, sorting, filter, deletion), an archived test opened in
// the main window (pages filled from the archive, read-only, back to the current test, start
// closing it), and its report and detail export.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "archive/archive_channels.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "acquisition/acquisition.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "ui/alarm_list.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"
#include "ui/frm_tests.h"
#include "ui/grid_delegates.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "tests/ui/program_folder.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;
using tcs::ui::TestRecordsDialog;

namespace {

// Converts through UTF-8, so the stored Chinese texts compare equal to the QString literals.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A test start record with eight sensor type names. Opened, test A's value map shows CH1 with K
// and CH9 with J.
tcs::TestStart Started(const std::string& at, int modules, int decimals) {
  tcs::TestStart s;
  s.started = at;
  s.module_count = modules;
  s.decimals = decimals;
  s.sensor_types = {"K", "J", "T", "E", "S", "N", "B", "R"};
  return s;
}

// A reading of newdata: values of channels 1..n ("" leaves the channel missing).
bool AddReading(tcs::Database& db, const std::string& time, const std::vector<std::string>& values) {
  std::string columns, list;
  for (size_t c = 0; c < values.size(); ++c) {
    if (values[c].empty()) continue;
    columns += "val" + std::to_string(c + 1) + ",";
    list += values[c] + ",";
  }
  return tcs::ExecSql(db, "insert into newdata(" + columns + "dtime2) values (" + list + "'" + time +
                      "')");
}

// Sets only the three report fields the checks use; the rest stay default.
tcs::ReportFields Fields(const std::string& report, const std::string& model,
                         const std::string& operator_name) {
  tcs::ReportFields f;
  f.report_number = report;
  f.product_model = model;
  f.operator_name = operator_name;
  return f;
}

// On failure the error goes to the log and the list comes back empty, so it is a size check that
// fails rather than the helper.
std::vector<tcs::ArchivedTest> List(const tcs::ArchiveState& archive, tcs::Database& db) {
  std::vector<tcs::ArchivedTest> tests;
  std::string error;
  if (!tcs::ListTests(archive, db, &tests, &error)) qWarning("%s", error.c_str());
  return tests;
}

// An absent or unreadable file gives empty bytes, which the line and size checks then reject.
QByteArray FileBytes(const std::string& path) {
  QFile file(Q(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The display text of a view cell, as the user sees it, after any sort or filter.
QString ShownCell(QTableView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

// Exports run as a long operation. QTRY polls while processing events, for up to 10 s, until it
// has ended.
void WaitUntilIdle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.LongOp()->Busy(), 10000); }

}  // namespace

// Each slot gets a fresh program folder with a usable archive. ThreeTests and IdOf build and find
// the archived tests that most slots open.
class TestsBrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void durationText_data();
  void durationText();
  void browserListsNewestFirstSortsAndFilters();
  void openingFillsThePagesReadOnlyAndGoesBack();
  void openedTestIsHeadedWithTheNamesItRanWith();
  void anOpenedTestMarksTheReadingAfterAnInstrumentLoss();
  void longTestIsReadInBlocksAsShown();
  void startClosesTheOpenedTestAndOpeningWaitsForTheStop();
  void deletionAsksHowManyAndLetsGoOfTheOpenedTest();
  void disabledArchiveExplainsItselfInABox();
  void reportAndExportOfAnOpenedTestKeepTheFieldsTypedSince();
  void detailExportOfAnOpenedTestEqualsTheLiveOne();
  void anOpenedTestWithoutReadingsSaysSo();

 private:
  // A: 3 readings of 1 module (1 decimal), channel 2 missing in the second; B: 2 readings of
  // 2 modules (2 decimals); C: the latest test, 1 reading.
  void ThreeTests();
  // The id of the test that started at the given time, or -1 when none did.
  long long IdOf(const std::string& started);
  // Export files are named from the pinned clock, so each path is known before the export runs.
  std::string ExportFile(const char* suffix) const {
    return dir_->path().toStdString() + "/导出数据/20241102081500" + suffix;
  }

  // The temporary folder holding the program's files for one slot.
  std::unique_ptr<QTemporaryDir> dir_;

  // The bench over that folder, replaced in the simulator slot.
  std::unique_ptr<tcs::Bench> bench_;
};

void TestsBrowserTest::init() {
  // A pinned clock, which fixes the export file names that ExportFile builds.
  const tcs::Clock pinned{[] { return tcs::LocalTime{2024, 11, 2, 8, 15, 0, 0}; }};
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, pinned));
  // Every slot relies on a working archive, except the one that breaks it itself.
  QVERIFY(bench_->Archive().Usable());
}

void TestsBrowserTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

// Each StartNewTest moves what newdata holds into the archive as the previous test and starts the
// next one. Each KeepLatestReportFields gives the latest test its fields. C is left as the latest
// test, with its reading still in newdata.
void TestsBrowserTest::ThreeTests() {
  std::string error;
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-05 08:00:00", 1, 1)).started);
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:01", {"20.5", "30.1"}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:02", {"21.5", ""}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:03", {"19.5", "32.3"}));
  QVERIFY(tcs::KeepLatestReportFields(bench_->Archive(), bench_->Db(), Fields("R-100", "M-A", "op-a"),
                                      false, &error, bench_->Time()));
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-06 09:00:00", 2, 2)).started);
  QVERIFY(AddReading(bench_->Db(), "2024-03-06 09:00:01", {"1.25"}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-06 09:00:02", {"1.75"}));
  QVERIFY(tcs::KeepLatestReportFields(bench_->Archive(), bench_->Db(), Fields("R-200", "M-B", "op-b"),
                                      false, &error, bench_->Time()));
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-07 10:00:00", 1, 1)).started);
  QVERIFY(AddReading(bench_->Db(), "2024-03-07 10:00:01", {"5.5"}));
  QVERIFY(tcs::KeepLatestReportFields(bench_->Archive(), bench_->Db(), Fields("R-300", "M-C", "op-c"),
                                      false, &error, bench_->Time()));
}

long long TestsBrowserTest::IdOf(const std::string& started) {
  for (const tcs::ArchivedTest& t : List(bench_->Archive(), bench_->Db())) {
    if (t.started == started) return t.id;
  }
  return -1;
}

// Rows for DurationText. 3723 s is 1 h 2 min 3 s, shown as 1:02:03. The days row is 172800 + 10800
// + 240 + 5 = 183845 s, shown with the day count before the clock part.
void TestsBrowserTest::durationText_data() {
  QTest::addColumn<long long>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("none") << 0LL << "0:00:00";
  QTest::newRow("hours") << 3723LL << "1:02:03";
  QTest::newRow("just under a day") << 86399LL << "23:59:59";
  QTest::newRow("days") << (2 * 86400LL + 3 * 3600 + 4 * 60 + 5) << "2天 3:04:05";
}

// Runs once for each data row, with its seconds and expected text.
void TestsBrowserTest::durationText() {
  QFETCH(long long, seconds);
  QFETCH(QString, text);
  QCOMPARE(TestRecordsDialog::DurationText(seconds), text);
}

void TestsBrowserTest::browserListsNewestFirstSortsAndFilters() {
  ThreeTests();
  TestRecordsDialog dialog(bench_->Db(), bench_->Archive());
  std::string error;
  QVERIFY2(dialog.Reload(&error), error.c_str());
  QTableView* list = dialog.List();
  // Collects one column from top to bottom as shown, after any sort or filter.
  auto column = [list](int c) {
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r) texts << ShownCell(list, r, c);
    return texts;
  };
  QCOMPARE(column(TestRecordsDialog::kStart),
           QStringList(
               {"2024-03-07 10:00:00（最新测试）", "2024-03-06 09:00:00", "2024-03-05 08:00:00"}));
  // Only the newest test carries the latest flag in kLatestRole.
  QVERIFY(list->model()->index(0, 0).data(TestRecordsDialog::kLatestRole).toBool());
  QVERIFY(!list->model()->index(1, 0).data(TestRecordsDialog::kLatestRole).toBool());
  QCOMPARE(column(TestRecordsDialog::kRows), QStringList({"1", "2", "3"}));
  // Eight channels per module: one module gives 8, two give 16.
  QCOMPARE(column(TestRecordsDialog::kChannels), QStringList({"8", "16", "8"}));
  QCOMPARE(column(TestRecordsDialog::kReportNumber), QStringList({"R-300", "R-200", "R-100"}));
  QCOMPARE(column(TestRecordsDialog::kProductModel), QStringList({"M-C", "M-B", "M-A"}));
  // A's end is its last reading's time, three seconds after its start, hence 0:00:03.
  QCOMPARE(ShownCell(list, 2, TestRecordsDialog::kEnd), QString("2024-03-05 08:00:03"));
  QCOMPARE(ShownCell(list, 2, TestRecordsDialog::kDuration), QString("0:00:03"));

  // Sorted by number, not by text, in both directions.
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-08 10:00:00", 1, 1)).started);
  for (int i = 0; i < 10; ++i) QVERIFY(AddReading(bench_->Db(), "2024-03-08 10:00:01", {"1"}));
  QVERIFY(dialog.Reload(&error));
  list->horizontalHeader()->setSortIndicator(TestRecordsDialog::kRows, Qt::AscendingOrder);
  QCOMPARE(column(TestRecordsDialog::kRows), QStringList({"1", "2", "3", "10"}));
  list->horizontalHeader()->setSortIndicator(TestRecordsDialog::kRows, Qt::DescendingOrder);
  QCOMPARE(column(TestRecordsDialog::kRows), QStringList({"10", "3", "2", "1"}));
  // Back to newest first for the filter checks.
  list->horizontalHeader()->setSortIndicator(TestRecordsDialog::kStart, Qt::DescendingOrder);

  // The filter looks at every report field, shown or not, case ignored.
  dialog.Filter()->setText("m-a");
  QCOMPARE(column(TestRecordsDialog::kReportNumber), QStringList({"R-100"}));
  dialog.Filter()->setText("op-b");
  QCOMPARE(column(TestRecordsDialog::kReportNumber), QStringList({"R-200"}));
  dialog.Filter()->setText("R-");
  // "R-" hits the three kept report numbers; the fourth test has no report fields.
  QCOMPARE(column(TestRecordsDialog::kReportNumber).size(), 3);
  dialog.Filter()->setText("nothing like it");
  QCOMPARE(list->model()->rowCount(), 0);
  dialog.Filter()->clear();
  // With the filter cleared, all four tests show again.
  QCOMPARE(list->model()->rowCount(), 4);
  // A reload keeps the filter.
  dialog.Filter()->setText("M-B");
  QVERIFY(dialog.Reload(&error));
  QCOMPARE(column(TestRecordsDialog::kReportNumber), QStringList({"R-200"}));
}

void TestsBrowserTest::openingFillsThePagesReadOnlyAndGoesBack() {
  ThreeTests();
  MainWindow w(*bench_);
  w.show();
  // What the window shows of the current test comes back afterwards.
  w.ChannelListGrid().SetCell(1, 0, "typed now");
  w.DataTableGrid().SetCell(2, 1, "7.5");
  w.DataTableGrid().SetRowCount(2);  // the row shown, as the acquisition grows the table
  w.DataView()->RefreshAll();
  // The title before opening, which must come back unchanged.
  const QString title = w.windowTitle();

  std::string error;
  const long long a = IdOf("2024-03-05 08:00:00");
  QVERIFY2(w.OpenArchivedTest(a, &error), error.c_str());
  QVERIFY(w.OpenedTest() != nullptr);
  QCOMPARE(w.OpenedTest()->id, a);

  // Channel list: the kept fields and statistics recomputed from the rows.
  QCOMPARE(ShownCell(w.ChannelView(), 0, 1), QString("R-100"));
  QCOMPARE(ShownCell(w.ChannelView(), 2, 1), QString("M-A"));
  QCOMPARE(ShownCell(w.ChannelView(), 4, 1), QString("op-a"));
  // Channel 1 read 20.5, 21.5 and 19.5: highest 21.50, lowest 19.50, mean 20.50. Channel 2 lacks
  // its second reading, so 30.1 and 32.3 give a mean of 31.20.
  QCOMPARE(ShownCell(w.ChannelView(), 11, 1), QString("21.50,19.50,20.50"));
  QCOMPARE(ShownCell(w.ChannelView(), 12, 1), QString("32.30,30.10,31.20"));
  // Rows 11 to 18 hold the eight channels of its one module; row 19 is past them.
  QCOMPARE(ShownCell(w.ChannelView(), 18, 0), QString("CH8"));
  QVERIFY(ShownCell(w.ChannelView(), 19, 0).isEmpty());
  // Only the report fields can be edited.
  QVERIFY(w.ChannelView()->model()->flags(w.ChannelView()->model()->index(0, 1)) &
          Qt::ItemIsEditable);
  QVERIFY(!(w.ChannelView()->model()->flags(w.ChannelView()->model()->index(11, 1)) &
            Qt::ItemIsEditable));
  // The data table of an opened test takes no edits at all.
  QVERIFY(!(w.DataView()->model()->flags(w.DataView()->model()->index(1, 2)) & Qt::ItemIsEditable));

  // Value map: the last reading, the test's sensor types.
  QCOMPARE(ShownCell(w.ValueView(), 0, 0), QString("CH1    K    ℃"));
  QCOMPARE(ShownCell(w.ValueView(), 2, 0), QString("CH9    J    ℃"));
  QCOMPARE(ShownCell(w.ValueView(), 1, 0), QString("19.5"));
  QCOMPARE(ShownCell(w.ValueView(), 1, 1), QString("32.3"));
  QVERIFY(ShownCell(w.ValueView(), 1, 2).isEmpty());

  // Data table: its rows.
  QCOMPARE(w.DataView()->model()->rowCount(), 4);  // the headings and its 3 readings, no empty row
  QCOMPARE(ShownCell(w.DataView(), 0, 2), QString("CH1"));
  QCOMPARE(ShownCell(w.DataView(), 1, 1), QString("2024-03-05 08:00:01"));
  QCOMPARE(ShownCell(w.DataView(), 1, 2), QString("20.5"));
  // Channel 2's missing second reading stays an empty cell.
  QVERIFY(ShownCell(w.DataView(), 2, 3).isEmpty());
  QCOMPARE(ShownCell(w.DataView(), 3, 3), QString("32.3"));
  // Row 4 is past the three readings.
  QVERIFY(ShownCell(w.DataView(), 4, 2).isEmpty());

  // Chart: its readings through the chart's point source.
  QVERIFY(w.Chart()->WaitForLoad());
  // Eight series, and the first holds the three readings.
  QCOMPARE(w.Chart()->SeriesCount(), 8);
  QCOMPARE(w.Chart()->graph(0)->dataCount(), 3);

  // Named in the banner and the title.
  auto* banner_label = w.findChild<QLabel*>("lblTest");
  QVERIFY(w.TestBanner()->isVisible());
  QVERIFY(banner_label->text().contains("测试记录 #" + QString::number(a)));
  // The title keeps the current one as its start and adds the test's start time and the read-only
  // mark.
  QVERIFY(w.windowTitle().startsWith(title));
  QVERIFY(w.windowTitle().contains("2024-03-05 08:00:00"));
  QVERIFY(w.windowTitle().contains("只读"));

  // Another test opened from there: the latest, with two decimals and 16 channels.
  const long long b = IdOf("2024-03-06 09:00:00");
  // Opening B straight from A replaces A. B's two readings leave data row 3 empty.
  QVERIFY2(w.OpenArchivedTest(b, &error), error.c_str());
  QCOMPARE(ShownCell(w.ValueView(), 1, 0), QString("1.75"));
  // Two modules: rows 11 to 26 hold sixteen channels.
  QCOMPARE(ShownCell(w.ChannelView(), 26, 0), QString("CH16"));
  QCOMPARE(ShownCell(w.DataView(), 2, 2), QString("1.75"));
  QVERIFY(ShownCell(w.DataView(), 3, 2).isEmpty());

  // Back to the current test, however many were opened meanwhile.
  QTest::mouseClick(w.findChild<QPushButton*>("btnCurrentTest"), Qt::LeftButton);
  QVERIFY(w.OpenedTest() == nullptr);
  QVERIFY(!w.TestBanner()->isVisible());
  QCOMPARE(w.windowTitle(), title);
  // The typed text and the grid cell set earlier come back, and the archived values are gone from
  // every page.
  QCOMPARE(ShownCell(w.ChannelView(), 0, 1), QString("typed now"));
  QCOMPARE(ShownCell(w.DataView(), 1, 2), QString("7.5"));
  QVERIFY(ShownCell(w.DataView(), 1, 1).isEmpty());
  QVERIFY(ShownCell(w.ChannelView(), 11, 1).isEmpty());
  QVERIFY(ShownCell(w.ValueView(), 1, 0).isEmpty());

  // The latest test, still in newdata, opens too.
  const long long c = IdOf("2024-03-07 10:00:00");
  QVERIFY2(w.OpenArchivedTest(c, &error), error.c_str());
  // C is flagged as latest, and its reading comes from newdata.
  QVERIFY(w.OpenedTest()->latest);
  QCOMPARE(ShownCell(w.DataView(), 1, 2), QString("5.5"));
  QVERIFY(w.windowTitle().contains("最新测试"));

  // No such test: the window stays as it was.
  QVERIFY(!w.OpenArchivedTest(999999, &error));
  QVERIFY(!error.empty());
  QCOMPARE(w.OpenedTest()->id, c);
}

void TestsBrowserTest::openedTestIsHeadedWithTheNamesItRanWith() {
  ThreeTests();
  const long long a = IdOf("2024-03-05 08:00:00");
  // Test A ran with CH1 and CH2 named; the channels are named otherwise now.
  tcs::ChannelTable ran;
  // KeepTestChannels records the names A ran with. The saved table below names CH1 differently, so
  // the current and archived headings differ.
  ran.MutableRow(1).name = "进口";
  ran.MutableRow(2).name = "出口";
  QVERIFY_THROWS_NO_EXCEPTION(tcs::KeepTestChannels(bench_->Archive(), bench_->Db(), a, ran, 1000));
  tcs::ChannelTable now;
  now.MutableRow(1).name = "轴承";
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), now, &error));
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  auto heading = [&w](int column) {
    return w.DataView()->model()->headerData(column, Qt::Horizontal).toString();
  };
  // Before opening, column 2 is headed with channel 1's current name.
  QCOMPARE(heading(2), Q(now.DisplayName(1)));

  QVERIFY2(w.OpenArchivedTest(a, &error), error.c_str());
  // Headed as its channel list and its chart name the channels.
  const QString in = Q(ran.DisplayName(1)), out = Q(ran.DisplayName(2));
  QVERIFY(in.contains("进口"));
  QCOMPARE(ShownCell(w.ChannelView(), 11, 0), in);
  QCOMPARE(heading(2), in);
  QCOMPARE(heading(3), out);
  QCOMPARE(heading(4), QString("CH3"));
  QVERIFY(heading(10).isEmpty());  // past its eight channels
  QCOMPARE(w.Chart()->ChannelLabel(1), in);
  // Its detail export is headed the same way, as the current test's is.
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  const QList<QByteArray> lines = FileBytes(ExportFile("_测试明细记录_R-100.csv")).split('\n');
  QVERIFY(lines.size() > 1);
  // The heading line may be written with or without quotes; either way the two names stand side by
  // side.
  QVERIFY2(QString::fromUtf8(lines[0]).contains(in + "\",\"" + out) ||
               QString::fromUtf8(lines[0]).contains(in + "," + out),
           lines[0].constData());

  // Closing brings back the current channel names in the headings.
  w.CloseArchivedTest();
  QCOMPARE(heading(2), Q(now.DisplayName(1)));
}

void TestsBrowserTest::longTestIsReadInBlocksAsShown() {
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-05 08:00:00", 1, 1)).started);
  // 5000 readings, the n-th holding n / 10.0. The second start archives them.
  QVERIFY(tcs::ExecSql(bench_->Db(), 
      "with recursive k(n) as (select 1 union all select n + 1 from k where n < 5000) "
      "insert into newdata(val1, dtime2) select n / 10.0, '2024-03-05 08:00:00' from k"));
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-06 08:00:00", 1, 1)).started);
  MainWindow w(*bench_);
  std::string error;
  QVERIFY2(w.OpenArchivedTest(IdOf("2024-03-05 08:00:00"), &error), error.c_str());
  // 5001 rows: the heading row and the 5000 readings.
  QCOMPARE(w.DataView()->model()->rowCount(), 5001);
  // Far apart and back again: each row is its own whatever was read before.
  for (int row : {5000, 1, 2500, 129, 128, 4999, 1, 5000}) {
    QCOMPARE(ShownCell(w.DataView(), row, 0), QString::number(row));
    QCOMPARE(ShownCell(w.DataView(), row, 2), QString::number(row / 10.0, 'f', 1));
  }
  // The statistics cover all 5000 rows: highest 500.00, lowest 0.10, mean (1 + 5000) / 20 =
  // 250.05.
  QCOMPARE(ShownCell(w.ChannelView(), 11, 1), QString("500.00,0.10,250.05"));
}

void TestsBrowserTest::startClosesTheOpenedTestAndOpeningWaitsForTheStop() {
  ThreeTests();
  // No com.set: the thread keeps searching a port that never opens, until stopped.
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  std::string error;
  QVERIFY2(w.OpenArchivedTest(IdOf("2024-03-05 08:00:00"), &error), error.c_str());
  w.findChild<QLineEdit*>("edt1")->setText("1");
  // Starting closes the opened test and empties its pages.
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QVERIFY(w.AcquisitionRunning());
  QVERIFY(w.OpenedTest() == nullptr);
  QVERIFY(w.TestBanner()->isHidden());
  QVERIFY(ShownCell(w.DataView(), 1, 2).isEmpty());
  QVERIFY(ShownCell(w.ChannelView(), 11, 1).isEmpty());

  QVERIFY(!w.OpenArchivedTest(IdOf("2024-03-05 08:00:00"), &error));
  // While a test runs, opening is refused with this message and nothing opens.
  QCOMPARE(Q(error), QString("请先停止测试后再打开测试记录."));
  QVERIFY(w.OpenedTest() == nullptr);

  QTest::mouseClick(w.StopButton(), Qt::LeftButton);
  // The thread must stop before cleanup drops the bench; it gets up to 10 s.
  QTRY_VERIFY_WITH_TIMEOUT(!w.AcquisitionRunning(), 10000);
}

void TestsBrowserTest::deletionAsksHowManyAndLetsGoOfTheOpenedTest() {
  ThreeTests();
  const long long a = IdOf("2024-03-05 08:00:00");
  const long long b = IdOf("2024-03-06 09:00:00");
  const long long c = IdOf("2024-03-07 10:00:00");
  {
    TestRecordsDialog dialog(bench_->Db(), bench_->Archive());
    std::string error;
    QVERIFY(dialog.Reload(&error));
    // Two tests are selected, and the recorder answers no, so all three stay.
    dialog.Select({a, b});
    QCOMPARE(dialog.SelectedIds().size(), size_t{2});
    MessageBoxRecorder boxes(false);
    dialog.DeleteSelected();
    QCOMPARE(boxes.Texts(), QStringList({"确定要删除选中的2个测试记录吗？"}));
    QCOMPARE(List(bench_->Archive(), bench_->Db()).size(), size_t{3});

    // The latest test's readings are the current test's: refused, with the reason.
    boxes.Clear();
    // Asked and answered yes, yet refused: the second box starts with the failure text.
    boxes.SetAnswer(true);
    dialog.Select({c});
    dialog.DeleteSelected();
    QCOMPARE(boxes.Texts().size(), 2);
    QVERIFY(boxes.Texts()[1].startsWith("删除测试记录失败: "));
    QCOMPARE(List(bench_->Archive(), bench_->Db()).size(), size_t{3});

    boxes.Clear();
    dialog.Select({b});
    dialog.DeleteSelected();
    QCOMPARE(boxes.Texts(), QStringList({"确定要删除选中的1个测试记录吗？"}));
    QCOMPARE(List(bench_->Archive(), bench_->Db()).size(), size_t{2});
    QCOMPARE(dialog.List()->model()->rowCount(), 2);
    // B had two readings, hence the 2 rows in the info line.
    QVERIFY(dialog.Info()->text().startsWith("已删除1个测试记录（2行）"));
  }

  // From the main window's menu: the opened test is selected, and deleting it closes it first.
  MainWindow w(*bench_);
  std::string error;
  QVERIFY2(w.OpenArchivedTest(a, &error), error.c_str());
  MessageBoxRecorder boxes(true);
  bool seen = false;
  // A zero-delay timer fires inside the trigger while the records dialog is open. It finds the
  // dialog, checks that the opened test is preselected, deletes that test and closes the dialog.
  QTimer::singleShot(0, &w, [&] {
    auto* dialog = w.findChild<TestRecordsDialog*>();
    if (dialog == nullptr) return;
    seen = true;
    QCOMPARE(dialog->SelectedIds(), std::vector<long long>({a}));
    dialog->DeleteSelected();
    dialog->reject();
  });
  w.findChild<QAction*>("act10")->trigger();
  // seen shows that the timer found the dialog at all.
  QVERIFY(seen);
  QCOMPARE(boxes.Texts(), QStringList({"确定要删除选中的1个测试记录吗？"}));
  // Deleting A closed it in the window, and only C is left.
  QVERIFY(w.OpenedTest() == nullptr);
  QCOMPARE(List(bench_->Archive(), bench_->Db()).size(), size_t{1});
}

void TestsBrowserTest::disabledArchiveExplainsItselfInABox() {
  // A foreign table under the archive's name disables the archive, not the program.
  QVERIFY(tcs::ExecSql(bench_->Db(), "drop table archived_reading"));
  QVERIFY(tcs::ExecSql(bench_->Db(), "drop table archived_test"));
  QVERIFY(tcs::ExecSql(bench_->Db(), "create table archived_test(something_else text)"));
  bench_->Archive().Set(false, "");
  // Run as at program start, CreateTables leaves the archive unusable with a problem text.
  tcs::CreateTables(bench_->Db(), bench_->Archive());
  QVERIFY(!bench_->Archive().Usable());
  QVERIFY(!bench_->Archive().Problem().empty());
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  // Should a records dialog open, the timer closes it so the test cannot hang; none is expected.
  QTimer::singleShot(0, &w, [&w] {
    if (auto* dialog = w.findChild<TestRecordsDialog*>()) dialog->reject();
  });
  w.findChild<QAction*>("act10")->trigger();
  // The only box shows the archive's problem text.
  QCOMPARE(boxes.Texts(), QStringList({Q(bench_->Archive().Problem())}));
  QVERIFY(w.findChild<TestRecordsDialog*>() == nullptr);
}

void TestsBrowserTest::reportAndExportOfAnOpenedTestKeepTheFieldsTypedSince() {
  ThreeTests();
  const long long a = IdOf("2024-03-05 08:00:00");
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  std::string error;
  QVERIFY2(w.OpenArchivedTest(a, &error), error.c_str());
  // The report number of the opened test is changed after opening.
  QVERIFY(w.ChannelView()->model()->setData(w.ChannelView()->model()->index(0, 1), "R-100 rev",
                                            Qt::EditRole));

  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(boxes.Texts()[0].startsWith("导出测试明细记录成功.\n文件: "));
  // Named with the report number typed since, as the test keeps it.
  const QList<QByteArray> lines = FileBytes(ExportFile("_测试明细记录_R-100_rev.csv")).split('\n');
  // The headings and the 3 readings, each line ended: no empty row.
  QCOMPARE(lines.size(), 5);
  QVERIFY(lines[4].isEmpty());
  QVERIFY(lines[1].startsWith("\"1\",\"2024-03-05 08:00:01\",\"20.5\",\"30.1\"") ||
          lines[1].startsWith("1,2024-03-05 08:00:01,20.5,30.1,"));
  tcs::ArchivedTest kept;
  // The edited report number is kept with the test, and its product model is unchanged.
  QVERIFY(tcs::ReadTest(bench_->Archive(), bench_->Db(), a, &kept, &error));
  QCOMPARE(Q(kept.fields.report_number), QString("R-100 rev"));
  QCOMPARE(Q(kept.fields.product_model), QString("M-A"));

  boxes.Clear();
  QVERIFY(w.ChannelView()->model()->setData(w.ChannelView()->model()->index(2, 1), "M-A2",
                                            Qt::EditRole));
  // act3 writes the report, named with the edited number, and keeps the product model typed just
  // before it.
  w.findChild<QAction*>("act3")->trigger();
  QVERIFY(QFile::exists(Q(ExportFile("_测试报告_R-100_rev.xls"))));
  QVERIFY(tcs::ReadTest(bench_->Archive(), bench_->Db(), a, &kept, &error));
  QCOMPARE(Q(kept.fields.product_model), QString("M-A2"));
  // The other tests keep theirs.
  QVERIFY(tcs::ReadTest(bench_->Archive(), bench_->Db(), IdOf("2024-03-06 09:00:00"), &kept, &error));
  QCOMPARE(Q(kept.fields.report_number), QString("R-200"));
}

// A kept test that counts no reading (the archive never keeps one, but its file may be edited
// by hand): its report and its detail export say that there is nothing to export, as the
// current test's do, and write no file.
void TestsBrowserTest::anOpenedTestWithoutReadingsSaysSo() {
  ThreeTests();
  const long long empty = IdOf("2024-03-05 08:00:00");
  // A's reading count is set to 0 by hand.
  QVERIFY(tcs::ExecSql(bench_->Db(), "update archived_test set row_count = 0 where id = " +
                       std::to_string(empty)));
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  std::string error;
  QVERIFY2(w.OpenArchivedTest(empty, &error), error.c_str());
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  w.findChild<QAction*>("act3")->trigger();
  // One message for each of the two exports, with the same text.
  QCOMPARE(boxes.Texts(), QStringList({"数据表中没有测试数据可以导出.", "数据表中没有测试数据可以导出."}));
  // Either no export folder or an empty one, so no file was written.
  QVERIFY(!QDir(dir_->path() + "/导出数据").exists() ||
          QDir(dir_->path() + "/导出数据").isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot));
}

void TestsBrowserTest::detailExportOfAnOpenedTestEqualsTheLiveOne() {
  // A simulator with two modules. Channel values depend on the channel and the cycle number,
  // repeating every seven cycles.
  tcs::sim::SimOptions options;
  options.modules = 2;
  options.decimals_code = 1;
  options.sensor_types = {1, 2};
  options.value_fn = [](int channel, int k) { return 20.0 + channel + 0.25 * (k % 7); };
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  // A new bench over the same folder, with link options for the simulator's port.
  bench_ = std::make_unique<tcs::Bench>(dir_->path().toStdString(), bench_->Time(),
                                       tcs::PortRoots(), tcs::LinkOptions{true, 0});
  tcs::CreateTables(bench_->Db(), bench_->Archive());  // as the program starts with it
  // The simulator's pty path is saved as the port to use.
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  // One run: start, wait until more than the given number of cycles is counted, stop, and wait for
  // the thread to end.
  auto run = [this, &w](int cycles) {
    w.findChild<QLineEdit*>("edt1")->setText("0");
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > cycles, 20000);
    QTest::mouseClick(w.StopButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.AcquisitionRunning(), 10000);
  };
  run(25);
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  // The first run's live export. It is removed so that the opened test's export writes the same
  // file name anew.
  const QByteArray live = FileBytes(ExportFile("_测试明细记录.csv"));
  QVERIFY(live.size() > 0);
  QVERIFY(QFile::remove(Q(ExportFile("_测试明细记录.csv"))));

  run(2);  // the first test is archived at this start
  const std::vector<tcs::ArchivedTest> tests = List(bench_->Archive(), bench_->Db());
  QCOMPARE(tests.size(), size_t{2});
  std::string error;
  // tests[1], the first run's test now archived, is opened and exported. Its file must equal the
  // live one byte for byte.
  QVERIFY2(w.OpenArchivedTest(tests[1].id, &error), error.c_str());
  boxes.Clear();
  w.findChild<QAction*>("act4")->trigger();
  WaitUntilIdle(w);
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(boxes.Texts()[0].startsWith("导出测试明细记录成功.\n文件: "));
  QCOMPARE(FileBytes(ExportFile("_测试明细记录.csv")), live);
}

// QTEST_MAIN needs only the class declaration, so the slot defined after it still runs.
QTEST_MAIN(TestsBrowserTest)
// A test during which the instrument was away: opened, its alarm list has the two lines and its
// data table marks the first reading after the gap (with the tip), as the running test did.
void TestsBrowserTest::anOpenedTestMarksTheReadingAfterAnInstrumentLoss() {
  // The instrument is lost after the second reading and back with the third. The events are stored
  // between readings, and the later start archives the whole test.
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-05 08:00:00", 1, 1)).started);
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:01", {"20.5", "30.1"}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:02", {"21.5", "30.2"}));
  QVERIFY_THROWS_NO_EXCEPTION(tcs::StoreAlarmEvents(bench_->Db(), 
      {tcs::InstrumentLine(tcs::AlarmEvent::kInstrumentLost, "2024-03-05 08:00:03")}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:30", {"22.5", "30.3"}));
  QVERIFY_THROWS_NO_EXCEPTION(tcs::StoreAlarmEvents(bench_->Db(), 
      {tcs::InstrumentLine(tcs::AlarmEvent::kInstrumentBack, "2024-03-05 08:00:30")}));
  QVERIFY(AddReading(bench_->Db(), "2024-03-05 08:00:31", {"23.5", "30.4"}));
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-06 09:00:00", 1, 1)).started);

  MainWindow w(*bench_);
  // Sized and shown so the data table can be grabbed as an image.
  w.resize(1200, 800);
  w.show();
  // The page is switched before opening, and the grab below waits until the data table is visible.
  w.Pages()->setCurrentIndex(1);
  std::string error;
  QVERIFY2(w.OpenArchivedTest(IdOf("2024-03-05 08:00:00"), &error), error.c_str());
  // Two alarm lines: the loss and the return.
  QCOMPARE(w.AlarmList()->rowCount(), 2);
  QCOMPARE(ShownCell(w.AlarmView(), 0, 1), QString("仪器"));
  QCOMPARE(ShownCell(w.AlarmView(), 1, 5), QString("仪器已恢复"));
  QAbstractItemModel* model = w.DataView()->model();
  QCOMPARE(model->rowCount(), 5);
  // Only row 3, the reading at the return time, carries a tip: the gap text from the loss to the
  // return.
  for (int row = 1; row <= 4; ++row) {
    const QString tip = model->index(row, 1).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, row == 3 ? Q(tcs::InstrumentGapText("2024-03-05 08:00:03",
                                                      "2024-03-05 08:00:30"))
                           : QString());
  }
  // The line along the top of the marked row, in the channel columns and the fixed ones.
  QTRY_VERIFY(w.DataView()->isVisible());
  // The viewport is grabbed. One pixel below each cell's top edge shows the mark on row 3 and none
  // on row 2.
  const QImage table = w.DataView()->viewport()->grab().toImage();
  const QRect marked = w.DataView()->visualRect(model->index(3, 3));
  const QRect plain = w.DataView()->visualRect(model->index(2, 3));
  QCOMPARE(table.pixelColor(marked.center().x(), marked.top() + 1), tcs::ui::kGapMark);
  QVERIFY(table.pixelColor(plain.center().x(), plain.top() + 1) != tcs::ui::kGapMark);
  // The fixed columns are a view of their own and must draw the mark too.
  QTableView* fixed = w.DataView()->FixedColumns();
  const QImage left = fixed->viewport()->grab().toImage();
  const QRect time = fixed->visualRect(model->index(3, 1));
  QCOMPARE(left.pixelColor(time.center().x(), time.top() + 1), tcs::ui::kGapMark);
}

#include "tests_browser_test.moc"
