// The main window with a channel table: names in the chart, the grids and the headings, refreshed
// when the table changes; a damaged table said in one box; the acquisition's alarm and heat-run
// changes shown as red cells, alarm lines on the fourth page, status bar texts and a third
// column of the channel list.
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "channels/channel_store.h"
#include "acquisition/acquisition_view.h"
#include "tests/ui/program_folder.h"
#include "ui/chart_picture.h"
#include "ui/alarm_list.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"
#include "ui/grid_delegates.h"
#include "ui/grid_views.h"
#include "ui/message_box.h"

using tcs::ui::MainWindow;

class ChannelsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void namesShownWhereChannelsAreAndRefreshedOnChange();
  void damagedTableIsSaidOnceAndShownUnnamed();
  void alarmsAndHeatFiguresOfACycleAreShown();
  void channelsNotShownHaveNoCurveInChartOrPicture();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tcs::Bench> bench_;
};

void ChannelsWindowTest::init() { QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_)); }

void ChannelsWindowTest::cleanup() {
  dir_.reset();
}

namespace {

tcs::ChannelTable Named() {
  tcs::ChannelTable table;
  table.MutableRow(1).name = "轴承";
  table.MutableRow(2).high = 30;
  return table;
}

QColor CellFill(QTableView* view, int column, int row) {
  const QImage image = view->viewport()->grab().toImage();
  const QRect r = view->visualRect(view->model()->index(row, column));
  return image.pixelColor(r.left() + 3, r.top() + 3);
}

}  // namespace

void ChannelsWindowTest::namesShownWhereChannelsAreAndRefreshedOnChange() {
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), Named(), &error));
  bench_->Acquisition().config.module_count = 1;
  MainWindow w(*bench_);
  w.StartLiveChart(8, 1);
  QCOMPARE(w.Chart()->graph(0)->name(), QStringLiteral("CH1 轴承"));
  QCOMPARE(w.Chart()->graph(1)->name(), QStringLiteral("CH2"));
  QCOMPARE(w.ChannelListGrid().Cell(0, 11), std::string("CH1 轴承"));
  QVERIFY(w.ValueMapGrid().Cell(0, 0).rfind("CH1 轴承    ", 0) == 0);
  // The acquisition's heading "CH1" is shown with the name.
  w.View()->Apply({tcs::ChannelHeadings{2}});
  QCOMPARE(w.DataTableGrid().Cell(2, 0), std::string("CH1 轴承"));
  QCOMPARE(w.DataTableGrid().Cell(3, 0), std::string("CH2"));

  tcs::ChannelTable renamed;
  renamed.MutableRow(2).name = "绕组";
  w.SetChannelSettings(renamed, tcs::HeatRunSettings{});
  QCOMPARE(w.Chart()->graph(0)->name(), QStringLiteral("CH1"));
  QCOMPARE(w.Chart()->graph(1)->name(), QStringLiteral("CH2 绕组"));
  QCOMPARE(w.ChannelListGrid().Cell(0, 11), std::string("CH1"));
  QCOMPARE(w.ChannelListGrid().Cell(0, 12), std::string("CH2 绕组"));
  QCOMPARE(w.DataTableGrid().Cell(2, 0), std::string("CH1"));
  QCOMPARE(w.DataTableGrid().Cell(3, 0), std::string("CH2 绕组"));
  QVERIFY(w.ValueMapGrid().Cell(1, 0).rfind("CH2 绕组    ", 0) == 0);
  // The running test takes them through the box.
  uint64_t seen = 0;
  tcs::ChannelTable taken;
  tcs::HeatRunSettings settings;
  QVERIFY(w.ChannelBox().TakeNewer(&seen, &taken, &settings));
  QVERIFY(taken == renamed);
}

void ChannelsWindowTest::damagedTableIsSaidOnceAndShownUnnamed() {
  QVERIFY(tcs::ExecSql(bench_->Db(), "insert into channel_setting(channel, name) values (99, 'x')"));
  tcs::ui::MessageBoxRecorder boxes;
  MainWindow w(*bench_);
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(boxes.Texts()[0].contains(QStringLiteral("通道设置已损坏")));
  QVERIFY(w.Channels() == tcs::ChannelTable());
}

void ChannelsWindowTest::alarmsAndHeatFiguresOfACycleAreShown() {
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), Named(), &error));
  bench_->Acquisition().config.module_count = 1;
  MainWindow w(*bench_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.StartLiveChart(8, 1);
  QCOMPARE(w.Pages()->count(), 4);
  QCOMPARE(w.Pages()->tabText(3), QStringLiteral("报警记录"));

  tcs::AlarmEvent line;
  line.time = "2024-05-01 10:00:02";
  line.channel = 2;
  line.value = 31.5;
  line.limit = 30;
  tcs::CycleResult cycle;
  cycle.cycle = 1;
  cycle.time = line.time;
  cycle.readings = {{0, "25.0", "25.00,25.00,25.00"}, {1, "31.5", "31.50,31.50,31.50"}};
  cycle.alarm_marks = {{1, true}};
  cycle.readings_in_alarm = {1};
  cycle.alarm_lines = {line};
  cycle.alarm_count = "报警 1";
  cycle.test_stable = "稳定于 10:00:02";
  cycle.heat = {{0, "5.5,0.30 稳定"}};
  cycle.taken = true;
  w.View()->Apply({cycle});

  QCOMPARE(CellFill(w.ValueView(), 1, 1), tcs::ui::kAlarmFill);
  QVERIFY(CellFill(w.ValueView(), 0, 1) != tcs::ui::kAlarmFill);
  QVERIFY(w.AlarmCountLabel()->isVisible());
  QCOMPARE(w.AlarmCountLabel()->text(), QStringLiteral("报警 1"));
  QCOMPARE(w.StableLabel()->text(), QStringLiteral("稳定于 10:00:02"));
  // Beside it, the rule the stability is judged by, as the settings in force say.
  QVERIFY(w.StabilityRuleLabel()->isVisible());
  QCOMPARE(w.StabilityRuleLabel()->text(), QStringLiteral("稳定判据：60 min ≤ 1 K/h"));
  // The two labels keep one size, which holds the widest text each shows.
  tcs::CycleResult next;
  next.cycle = 2;
  next.time = "2024-05-01 10:00:03";
  next.alarm_count = "报警 64";
  next.test_stable = "稳定于 23:59:58";
  next.taken = true;
  w.View()->Apply({next});
  for (QLabel* label : {w.AlarmCountLabel(), w.StableLabel()}) {
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                 label->contentsRect().width(),
             qPrintable(label->text()));
    QCOMPARE(label->minimumSize(), label->maximumSize());
  }
  QVERIFY(w.ChannelView()->HeatColumnShown());
  QCOMPARE(w.ChannelView()->model()->index(11, 2).data().toString(),
           QStringLiteral("5.5,0.30 稳定"));
  // Its own cell holds the statistics.
  QCOMPARE(w.ChannelView()->model()->index(11, 1).data().toString(),
           QStringLiteral("25.00,25.00,25.00"));
  // The heading and the figures say when a rate is shown, for the window in use (an hour).
  for (int row : {10, 11}) {
    const QString tip = w.ChannelView()->model()->index(row, 2).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("至少有 10 个读数、且它们跨过窗口的十分之一（6 分钟）")),
             qPrintable(tip));
  }
  QVERIFY(
      w.ChannelView()->model()->index(12, 2).data(Qt::ToolTipRole).isNull());  // no figures there
  tcs::HeatRunSettings settings;
  settings.window_minutes = 15;
  settings.threshold_k_per_h = 0.25;
  w.SetChannelSettings(Named(), settings);
  QCOMPARE(w.StabilityRuleLabel()->text(), QStringLiteral("稳定判据：15 min ≤ 0.25 K/h"));
  QTRY_VERIFY2(w.StabilityRuleLabel()->fontMetrics().horizontalAdvance(
                   w.StabilityRuleLabel()->text()) <= w.StabilityRuleLabel()->contentsRect().width(),
               "the longer rule is shown whole");
  QCOMPARE(w.StableLabel()->text(), QStringLiteral("稳定于 23:59:58"));  // as it was
  const QString tip = w.ChannelView()->model()->index(10, 2).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.contains(QStringLiteral("最近 15 分钟（速率窗口）")), qPrintable(tip));
  QVERIFY2(tip.contains(QStringLiteral("各环境通道读数的平均")), qPrintable(tip));
  QVERIFY2(tip.contains(QStringLiteral("（90 秒）")), qPrintable(tip));
  QCOMPARE(w.AlarmList()->rowCount(), 1);
  QCOMPARE(w.AlarmList()->index(0, tcs::ui::AlarmListModel::kKind).data().toString(),
           QStringLiteral("超上限"));

  if (qEnvironmentVariableIsSet("TCSCAN_SHOT_DIR")) {
    const QString shots = qEnvironmentVariable("TCSCAN_SHOT_DIR");
    w.grab().save(shots + "/map.png");
    w.Pages()->setCurrentIndex(1);
    QTest::qWait(50);
    w.grab().save(shots + "/table.png");
    w.Pages()->setCurrentIndex(3);
    QTest::qWait(50);
    w.grab().save(shots + "/alarms.png");
    w.Pages()->setCurrentIndex(0);
  }
  w.Pages()->setCurrentIndex(1);
  QTest::qWait(20);
  QCOMPARE(CellFill(w.DataView(), 3, 1), tcs::ui::kAlarmFill);
  QVERIFY(CellFill(w.DataView(), 2, 1) != tcs::ui::kAlarmFill);
  QVERIFY(CellFill(w.DataView(), 4, 1) != tcs::ui::kAlarmFill);
}

void ChannelsWindowTest::channelsNotShownHaveNoCurveInChartOrPicture() {
  tcs::ChannelTable table = Named();
  table.MutableRow(2).shown = false;
  table.MutableRow(7).shown = false;
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), table, &error));
  for (int k = 0; k < 5; ++k) {
    QVERIFY(tcs::ExecSql(bench_->Db(), "insert into newdata(dtime2, val1, val2, val3, val4, val5, val6, val7, "
                         "val8) values ('2024-05-01 10:00:0" + std::to_string(k) +
                         "', 20, 21, 22, 23, 24, 25, 26, 27)"));
  }
  bench_->Acquisition().config.module_count = 1;
  MainWindow w(*bench_);
  w.resize(1400, 950);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.StartLiveChart(8, 1);
  tcs::ui::CurveChart* chart = w.Chart();
  QVERIFY(chart->WaitForLoad());
  QCOMPARE(chart->legend->itemCount(), 6);
  QVERIFY(!chart->ChannelShown(2));
  QVERIFY(!chart->ChannelShown(7));
  QVERIFY(chart->ChannelShown(1));
  // The readings stay: the data table's headings and the channel list keep every channel.
  QCOMPARE(chart->graph(1)->data()->size(), 5);
  w.View()->Apply({tcs::ChannelHeadings{2}});
  QCOMPARE(w.DataTableGrid().Cell(3, 0), std::string("CH2"));
  // The report's picture draws what the chart shows.
  const std::vector<tcs::ui::ReportChannel> picture = tcs::ui::ReportChannelsOf(*chart, 8);
  for (int n = 1; n <= 8; ++n) QCOMPARE(picture[n - 1].shown, n != 2 && n != 7);
  // Its legend names the channels as the chart's does.
  QCOMPARE(picture[0].name, QString("CH1 轴承"));
  QCOMPARE(picture[2].name, QString("CH3"));
  if (qEnvironmentVariableIsSet("TCSCAN_SHOT_DIR")) {
    w.Pages()->setCurrentIndex(2);
    QTest::qWait(50);
    w.grab().save(qEnvironmentVariable("TCSCAN_SHOT_DIR") + "/chart_hidden.png");
    w.Pages()->setCurrentIndex(0);
  }

  // Shown again in the dialog: the curve and its entry come back; the other goes.
  table.MutableRow(2).shown = true;
  table.MutableRow(3).shown = false;
  w.SetChannelSettings(table, tcs::HeatRunSettings{});
  QVERIFY(chart->ChannelShown(2));
  QVERIFY(!chart->ChannelShown(3));
  QVERIFY(chart->legend->itemWithPlottable(chart->graph(1)) != nullptr);
  QVERIFY(chart->legend->itemWithPlottable(chart->graph(2)) == nullptr);
  // The running test takes the table at its next cycle, its stability rule included.
  uint64_t seen = 0;
  tcs::ChannelTable taken;
  tcs::HeatRunSettings settings;
  QVERIFY(w.ChannelBox().TakeNewer(&seen, &taken, &settings));
  QVERIFY(!taken.Row(3).shown);
}

QTEST_MAIN(ChannelsWindowTest)
#include "channels_window_test.moc"
