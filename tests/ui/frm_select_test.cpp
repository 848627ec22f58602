// The history query: the dialog's prefill, the range check, the plotted series for the module
// count, the inclusive range, and the menu command from the main window.
#include "acquisition/program_tables.h"
#include "ui/frm_select.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <string>

#include "acquisition/bench.h"
#include "store/config_cache.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/qt_translations.h"

using tcs::ui::CurveChart;
using tcs::ui::HistoryQueryDialog;
using tcs::ui::MessageBoxRecorder;

namespace {

// One olddata row per second from 2024-06-01 08:00:00, val_c = c + second / 10.
void InsertHistory(tcs::Database& db, int seconds, int first = 0) {
  // Rows go from second `first` up to `first + seconds - 1`, and every row has the same dtime2.
  // For example, s = 15 and c = 16 give val16 = 16 + 1.5 = 17.5.
  for (int s = first; s < first + seconds; ++s) {
    const QString time =
        QDateTime(QDate(2024, 6, 1), QTime(8, 0, 0)).addSecs(s).toString("yyyy-MM-dd HH:mm:ss");
    std::string sql = "INSERT INTO olddata(dtime, dtime2";
    std::string values = "'" + time.toStdString() + "', '2024-07-01 00:00:00'";
    for (int c = 1; c <= 16; ++c) {
      sql += ",val" + std::to_string(c);
      values += "," + std::to_string(c + s / 10.0);
    }
    // If an insert fails, QVERIFY marks the test failed and returns from this helper, so no later
    // rows are inserted.
    QVERIFY(tcs::ExecSql(db, sql + ") VALUES (" + values + ")"));
  }
}

// The dialog keeps each end of the range in a date picker and a time picker, so each string is
// split into its date and its time before the pickers are set.
void SetRange(HistoryQueryDialog& d, const QString& start, const QString& end) {
  const QDateTime s = QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss");
  const QDateTime e = QDateTime::fromString(end, "yyyy-MM-dd HH:mm:ss");
  d.StartDate()->setDate(s.date());
  d.StartTime()->setTime(s.time());
  d.EndDate()->setDate(e.date());
  d.EndTime()->setTime(e.time());
}

}  // namespace

class FrmSelectTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void DialogHasItsControls();
  void PrefillTakesTheRangeOfTheHistory();
  void EmptyHistoryDisablesTheButton();
  void FailingPrefillKeepsThePickers();
  void EndBeforeStartLeavesTheChart();
  void SeriesFollowTheModuleCount_data();
  void SeriesFollowTheModuleCount();
  void RangeIsInclusive_data();
  void RangeIsInclusive();
  void MenuCommandPlotsAndShowsTheChartPage();
  void CalendarNamesMonthsAndDaysInChinese();

 private:
  QTemporaryDir dir_;
  std::unique_ptr<tcs::Database> db_;  // the folder's
  tcs::ConfigCache config_;  // the program's configuration cache: the module count
};

void FrmSelectTest::init() {
  QVERIFY(dir_.isValid());
  tcs::SetAppDir(dir_.path().toStdString());
  // The database is opened once and kept for every test. Each init re-runs CreateTables, empties
  // olddata and sets module_count back to 2, because SeriesFollowTheModuleCount changes it.
  if (db_ == nullptr) db_ = std::make_unique<tcs::Database>(tcs::DatabaseFileIn(tcs::AppDir()));
  tcs::CreateTables(*db_);
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM olddata"));
  config_.module_count = 2;
}

void FrmSelectTest::cleanup() {}

void FrmSelectTest::DialogHasItsControls() {
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  QCOMPARE(d.windowTitle(), QString("历史记录查询"));
  QCOMPARE(d.StartDate()->displayFormat(), QString("yyyy-MM-dd"));
  QCOMPARE(d.StartTime()->displayFormat(), QString("HH:mm:ss"));
  QCOMPARE(d.EndDate()->displayFormat(), QString("yyyy-MM-dd"));
  QCOMPARE(d.EndTime()->displayFormat(), QString("HH:mm:ss"));
  QCOMPARE(d.QueryButton()->text(), QString("查询"));
  for (const char* name : {"dtp1", "dtp2", "dtp3", "dtp4", "btn1"}) {
    QVERIFY2(d.findChild<QWidget*>(name) != nullptr, name);
  }
}

void FrmSelectTest::PrefillTakesTheRangeOfTheHistory() {
  // The rows are inserted out of order, so the expected start (08:00:00) and end (08:01:42) can
  // only come from the earliest and latest dtime, not from the first or last row inserted.
  InsertHistory(*db_, 3, 100);  // 08:01:40 .. 08:01:42
  InsertHistory(*db_, 1, 0);    // 08:00:00, inserted last
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  d.Prefill();
  QVERIFY(d.QueryButton()->isEnabled());
  QCOMPARE(d.StartText(), QString("2024-06-01 08:00:00"));
  QCOMPARE(d.EndText(), QString("2024-06-01 08:01:42"));
}

void FrmSelectTest::EmptyHistoryDisablesTheButton() {
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  d.Prefill();
  QVERIFY(!d.QueryButton()->isEnabled());
}

void FrmSelectTest::FailingPrefillKeepsThePickers() {
  // With olddata renamed, the prefill query fails. The table is renamed back before any check, so
  // a failed check cannot leave the table missing for the tests that follow.
  QVERIFY(tcs::ExecSql(*db_, "ALTER TABLE olddata RENAME TO parked"));
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  const QString start = d.StartText();
  d.Prefill();
  QVERIFY(tcs::ExecSql(*db_, "ALTER TABLE parked RENAME TO olddata"));
  QVERIFY(d.QueryButton()->isEnabled());
  QCOMPARE(d.StartText(), start);
}

void FrmSelectTest::EndBeforeStartLeavesTheChart() {
  InsertHistory(*db_, 5);
  CurveChart chart;
  chart.UseDatabase(*db_);
  // The chart starts with 8 series of 5 points. The counts checked at the end show that the
  // refused query left them untouched.
  QVERIFY(chart.ShowHistory(8, "2024-06-01 08:00:00", "2024-06-01 08:00:04"));
  HistoryQueryDialog d(*db_, &chart, config_);
  SetRange(d, "2024-06-01 08:00:04", "2024-06-01 08:00:03");
  MessageBoxRecorder boxes;
  QTest::mouseClick(d.QueryButton(), Qt::LeftButton);
  QCOMPARE(boxes.Texts(), QStringList{"起始时间不能小于结束时间。"});
  // The error box is shown, yet the dialog's result is still Accepted.
  QCOMPARE(d.result(), int(QDialog::Accepted));  // closed with OK all the same
  QCOMPARE(chart.SeriesCount(), 8);
  QCOMPARE(chart.graph(0)->dataCount(), 5);
}

void FrmSelectTest::SeriesFollowTheModuleCount_data() {
  QTest::addColumn<int>("modules");
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("points");
  // The 10 rows run from 08:00:00 to 08:00:09. A start of 09:00:00 excludes all of them, so that
  // row expects 0 points. With no modules there are no series, so the per-series loop never runs.
  QTest::newRow("two modules") << 2 << "2024-06-01 08:00:00" << 10;
  QTest::newRow("two modules, empty range") << 2 << "2024-06-01 09:00:00" << 0;
  QTest::newRow("no module") << 0 << "2024-06-01 08:00:00" << 0;
}

void FrmSelectTest::SeriesFollowTheModuleCount() {
  QFETCH(int, modules);
  QFETCH(QString, start);
  QFETCH(int, points);
  InsertHistory(*db_, 10);
  config_.module_count = modules;
  CurveChart chart;
  chart.UseDatabase(*db_);
  // The chart already holds 4 series, so a SeriesCount of modules * 8 shows that the query
  // replaced them rather than adding to them.
  QVERIFY(chart.RebuildSeries(4));  // a chart with something on it before
  HistoryQueryDialog d(*db_, &chart, config_);
  SetRange(d, start, "2024-06-01 09:00:00");
  MessageBoxRecorder boxes;
  d.OnQueryClicked();
  // The checks only run once WaitForLoad has returned true.
  QVERIFY(chart.WaitForLoad());
  QVERIFY(boxes.Texts().isEmpty());
  QCOMPARE(chart.SeriesCount(), modules * 8);
  for (int i = 0; i < chart.SeriesCount(); ++i) {
    QCOMPARE(chart.graph(i)->name(), QString("CH%1").arg(i + 1));
    QCOMPARE(chart.graph(i)->pen().width(), 2);
    QCOMPARE(chart.graph(i)->dataCount(), points);
  }
  if (points > 0) {
    // dtime on the x axis, the channel's reading on the y axis.
    const QCPGraphData& p = *chart.graph(15)->data()->constBegin();
    QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(p.key)).toString("yyyy-MM-dd HH:mm:ss"),
             QString("2024-06-01 08:00:00"));
    QCOMPARE(p.value, 16.0);
  }
}

void FrmSelectTest::RangeIsInclusive_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<int>("points");
  // Rows 08:00:02 through 08:00:05 are 4 rows. A start equal to the end still matches the one row
  // at 08:00:07. The whole day covers all 10 rows.
  QTest::newRow("both ends included") << "2024-06-01 08:00:02"
                                      << "2024-06-01 08:00:05" << 4;
  QTest::newRow("start equals end") << "2024-06-01 08:00:07"
                                    << "2024-06-01 08:00:07" << 1;
  QTest::newRow("the whole day") << "2024-06-01 00:00:00"
                                 << "2024-06-01 23:59:59" << 10;
}

void FrmSelectTest::RangeIsInclusive() {
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(int, points);
  InsertHistory(*db_, 10);
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  SetRange(d, start, end);
  d.OnQueryClicked();
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(chart.graph(0)->dataCount(), points);
}

void FrmSelectTest::MenuCommandPlotsAndShowsTheChartPage() {
  InsertHistory(*db_, 20);
  tcs::Bench bench(dir_.path().toStdString());
  // The count is changed to 2 after the window is built. The expected 16 series (2 × 8) show that
  // the menu command uses the count as it stands when the query runs.
  tcs::ui::MainWindow w(bench);  // reads the module count of the config row (one module)
  bench.Acquisition().config.module_count = 2;
  w.show();
  QCOMPARE(w.Pages()->currentIndex(), 0);
  // The dialog is modal: it is found and its button clicked once it is up.
  bool clicked = false;
  // The zero-delay timer fires inside the modal dialog's event loop, which trigger() starts. If no
  // HistoryQueryDialog is up, the lambda returns without clicking, and `clicked` stays false for
  // the check below. A failing QCOMPARE here returns only from the lambda.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<HistoryQueryDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    QCOMPARE(d->StartText(), QString("2024-06-01 08:00:00"));
    QCOMPARE(d->EndText(), QString("2024-06-01 08:00:19"));
    clicked = true;
    d->QueryButton()->click();
  });
  // trigger() returns only once the dialog has closed. The prefill of 08:00:00 to 08:00:19 checked
  // above covers the 20 inserted rows.
  w.findChild<QAction*>("N6")->trigger();
  QVERIFY(clicked);
  // Page 2 is the chart page. The menu command switches to it only after the query button was
  // used.
  QCOMPARE(w.Pages()->currentIndex(), 2);
  QVERIFY(w.Chart()->WaitForLoad());
  QCOMPARE(w.Chart()->SeriesCount(), 16);
  QCOMPARE(w.Chart()->graph(0)->dataCount(), 20);

  // Closing the dialog without the button changes nothing.
  w.Pages()->setCurrentIndex(1);
  // The dialog is closed without the button, and the page stays at 1.
  QTimer::singleShot(0, [] {
    if (QWidget* d = QApplication::activeModalWidget()) d->close();
  });
  w.findChild<QAction*>("N6")->trigger();
  QCOMPARE(w.Pages()->currentIndex(), 1);
}

// The date pickers' calendar takes its month and day names from the locale, which the program
// sets at its start whatever the user's locale is (an English one gave "December", "Mon").
void FrmSelectTest::CalendarNamesMonthsAndDaysInChinese() {
  // The translations must be installed before the dialog is built, for its calendar to take the
  // Chinese locale.
  tcs::ui::InstallQtTranslations(qApp);  // as the program's start does, before any window
  CurveChart chart;
  chart.UseDatabase(*db_);
  HistoryQueryDialog d(*db_, &chart, config_);
  d.StartDate()->setDate(QDate(2026, 12, 13));
  QCalendarWidget* calendar = d.StartDate()->calendarWidget();
  QVERIFY(calendar != nullptr);
  QCOMPARE(calendar->locale().language(), QLocale::Chinese);
  // These are the object names Qt gives the calendar's month button and day table.
  auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
  QVERIFY(month != nullptr);
  QCOMPARE(month->text(), QString("十二月"));
  auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
  QVERIFY(days != nullptr);
  QStringList names;  // the heading row of the month's table
  // Row 0 of the calendar's model holds the day-name headings.
  for (int column = 0; column < days->model()->columnCount(); ++column) {
    names << days->model()->data(days->model()->index(0, column)).toString();
  }
  // Which day comes first depends on the locale, so both lists are sorted and compared as sets of
  // names.
  names.sort();  // the week's first day is the locale's
  QStringList chinese = QString("周一 周二 周三 周四 周五 周六 周日").split(' ');
  chinese.sort();
  QCOMPARE(names, chinese);
}

// QTEST_MAIN creates the application and runs each private slot, calling init before each one and
// cleanup after it.
QTEST_MAIN(FrmSelectTest)
#include "frm_select_test.moc"
