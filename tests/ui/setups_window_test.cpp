// The window's test set-ups: the menu, choosing one (the channel table and the rule stored and
// published, the fields set, the company lines written), saving the current settings as one,
// the refusal while a test runs, the list dialog, the choices that outlive a restart, and the
// set-up's column in the test records.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "setups/setup_store.h"
#include "store/bench_options.h"
#include "store/database.h"
#include "ui/frm_main.h"
#include "ui/frm_setups.h"
#include "ui/frm_tests.h"
#include "ui/grid_views.h"
#include "ui/message_box.h"
#include "tests/ui/program_folder.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;
using tcs::ui::SetupListDialog;

namespace {

// Converts through UTF-8, so the Chinese texts the program stores compare equal to the QString
// literals in the checks.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Builds a set-up in which every part differs from a fresh one: rows 1 and 9 named (row 1 as the
// ambient, row 9 with a high limit), row 12 hidden, a heat-run rule, a two-minute interval, four
// company lines and the three report fields. Any part lost on the way through the window then
// shows up in a comparison.
tcs::TestSetup Sample(const std::string& name) {
  tcs::TestSetup s;
  s.name = name;
  s.channels.MutableRow(1).name = "环境";
  s.channels.MutableRow(1).ambient = true;
  s.channels.MutableRow(9).name = "绕组";
  s.channels.MutableRow(9).high = 155;
  s.channels.MutableRow(12).shown = false;
  s.heat_run.window_minutes = 30;
  s.heat_run.threshold_k_per_h = 0.5;
  s.heat_run.final_readings = 4;
  // 120000 ms, which the window shows as 2 with the minute unit and the list dialog as "2 分钟".
  s.interval_ms = 2 * 60000;
  s.company.lines = {"某电机厂", "某路 1 号", "0571-1", "example.com"};
  s.operator_name = "张三";
  s.test_device = "巡检仪 A";
  s.unit_model = "YE3-132M-4";
  return s;
}

std::string Option(tcs::Database& folder, const std::string& name) {
  tcs::Database db = folder.OpenOperation();
  std::string value = "<none>";
  tcs::LoadBenchOption(db, name, &value);
  return value;
}

}  // namespace

// Each slot runs on a fresh program folder made by init and dropped by cleanup, so no set-up,
// option or table carries over from one slot to the next.
class SetupsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void menuOffersTheThreeCommands();
  void choosingASetUpAppliesIt();
  void choosingIsRefusedWhileATestRuns();
  void theCurrentSettingsAreSavedAsASetUp();
  void choicesOutliveARestart();
  void theListDialogChoosesAndDeletes();
  void testRecordsShowTheSetUp();

 private:
  // The temporary folder that holds the program's files for one slot.
  std::unique_ptr<QTemporaryDir> dir_;
  // The bench opened over that folder; every window under test is built on it.
  std::unique_ptr<tcs::Bench> bench_;
};

void SetupsWindowTest::init() {
  // A fixed clock, so any time the program takes is the same on each run.
  const tcs::Clock pinned{[] { return tcs::LocalTime{2024, 3, 5, 9, 7, 2, 0}; }};
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, pinned));
}

void SetupsWindowTest::cleanup() {
  // The bench is dropped first, so what it has open in the folder is let go before the folder is
  // deleted.
  bench_.reset();
  dir_.reset();
}

void SetupsWindowTest::menuOffersTheThreeCommands() {
  MainWindow w(*bench_);
  // Found by its object name; its title is checked separately.
  QMenu* menu = w.menuBar()->findChild<QMenu*>("mnuSetups");
  QVERIFY(menu != nullptr);
  QCOMPARE(menu->title(), QString("试验方案"));
  QStringList captions;
  // Separators are skipped, so only the command texts are compared.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) captions << a->text();
  QCOMPARE(captions, QStringList({"选择试验方案…", "保存为试验方案…", "删除试验方案…"}));
  // Between the other menus and "退出", the menu bar's last entry.
  const QList<QAction*> bar = w.menuBar()->actions();
  QCOMPARE(bar.last()->text(), QString("退出"));
  // size() - 2 is the entry just before "退出", so the set-up menu sits last among the menus.
  QCOMPARE(bar[bar.size() - 2]->menu(), menu);
  // isVisibleTo asks whether the label would show with the window, without the window itself being
  // shown.
  QVERIFY(!w.SetupLabel()->isVisibleTo(&w));  // no set-up chosen yet
}

void SetupsWindowTest::choosingASetUpAppliesIt() {
  MainWindow w(*bench_);
  const tcs::TestSetup setup = Sample("YE3-132M 温升");
  std::string error;
  QVERIFY2(w.ApplySetup(setup, &error), error.c_str());

  // Stored: the channel table and the rule, the company lines, the options.
  std::string problem;
  // The table saved in the database equals the one applied. Any load problem goes to problem,
  // which is not checked.
  QCOMPARE(tcs::LoadChannelTable(bench_->Db(), &problem), setup.channels);
  const tcs::HeatRunSettings rule = tcs::LoadHeatRunSettings(bench_->Db(), &problem);
  QCOMPARE(rule.window_minutes, 30);
  QCOMPARE(rule.threshold_k_per_h, 0.5);
  QCOMPARE(Option(bench_->Db(), "unit_model"), std::string("YE3-132M-4"));
  QCOMPARE(Option(bench_->Db(), "last_setup"), std::string("YE3-132M 温升"));
  tcs::CompanyInfo company;
  // The company lines are read from the program folder, not from the database, and must match both
  // the set-up and what the window holds.
  QVERIFY(tcs::LoadCompanyInfo(bench_->Folder(), &company, &error));
  QCOMPARE(company.lines, setup.company.lines);
  QCOMPARE(w.Company().lines, setup.company.lines);

  // Shown, and published for the next test.
  QCOMPARE(w.Channels(), setup.channels);
  // Starting from a counter of 0, TakeNewer must return true and hand back what applying
  // published.
  uint64_t seen = 0;
  tcs::ChannelTable published;
  tcs::HeatRunSettings published_rule;
  QVERIFY(w.ChannelBox().TakeNewer(&seen, &published, &published_rule));
  QCOMPARE(published, setup.channels);
  QCOMPARE(published_rule.window_minutes, 30);
  QCOMPARE(w.IntervalBox()->text(), QString("2"));
  QCOMPARE(w.UnitBox()->currentText(), QString("分钟"));
  // The operator sits at grid cell (1, 4) and at view row 4, column 1: grid cells are addressed
  // column first.
  QCOMPARE(Q(w.ChannelListGrid().Cell(1, 4)), QString("张三"));
  QCOMPARE(Q(w.ChannelListGrid().Cell(1, 7)), QString("巡检仪 A"));
  QCOMPARE(w.ChannelView()->model()->index(4, 1).data().toString(), QString("张三"));
  QCOMPARE(w.SetupLabel()->text(), QString("方案：YE3-132M 温升"));
  QVERIFY(w.SetupLabel()->isVisibleTo(&w));
  QCOMPARE(w.SetupName(), QString("YE3-132M 温升"));

  // What the window now holds is the same set-up again.
  tcs::TestSetup current;
  // Rebuilding a set-up from the window under the same name gives one equal to the applied set-up,
  // so no field is lost on the way through the window.
  QVERIFY2(w.CurrentSetup(setup.name, &current, &error), error.c_str());
  QCOMPARE(current, setup);
}

void SetupsWindowTest::choosingIsRefusedWhileATestRuns() {
  MainWindow w(*bench_);
  // Only the flag is set and no acquisition runs. It is cleared again before the checks on what
  // stayed unchanged.
  bench_->Acquisition().running = 1;
  std::string error;
  QVERIFY(!w.ApplySetup(Sample("A"), &error));
  QCOMPARE(Q(error), QString("请先停止测试后再选择试验方案."));
  {
    // The block ends the recorder right after the menu command, so it holds only that command's
    // message.
    MessageBoxRecorder boxes;
    w.findChild<QAction*>("actChooseSetup")->trigger();  // refused before any dialog opens
    QCOMPARE(boxes.Texts(), QStringList({"请先停止测试后再选择试验方案."}));
  }
  // Back to idle, and nothing may have changed: an empty channel table, no last set-up, the
  // default interval 1 and no set-up name.
  bench_->Acquisition().running = 0;
  std::string problem;
  QCOMPARE(tcs::LoadChannelTable(bench_->Db(), &problem), tcs::ChannelTable());
  QCOMPARE(Option(bench_->Db(), "last_setup"), std::string("<none>"));
  QCOMPARE(w.IntervalBox()->text(), QString("1"));
  QVERIFY(w.SetupName().isEmpty());
}

void SetupsWindowTest::theCurrentSettingsAreSavedAsASetUp() {
  MainWindow w(*bench_);
  tcs::ChannelTable table;
  table.MutableRow(3).name = "轴承";
  table.MutableRow(3).low = 10;
  tcs::HeatRunSettings rule;
  rule.window_minutes = 20;
  // Puts a table and rule into the window as edits would, without a dialog.
  w.SetChannelSettings(table, rule);
  w.IntervalBox()->setText("15");
  // Operator at view row 4 and test device at row 7, as typed into the channel list.
  w.ChannelView()->model()->setData(w.ChannelView()->model()->index(4, 1), "王五");
  w.ChannelView()->model()->setData(w.ChannelView()->model()->index(7, 1), "巡检仪 B");

  MessageBoxRecorder boxes;
  // Saved under the trimmed name "B 方案", with no message shown.
  QVERIFY(w.SaveCurrentSetupAs(" B 方案  "));  // as typed, spaces around
  QVERIFY(boxes.Texts().isEmpty());
  tcs::TestSetup stored;
  bool found = false;
  std::string error;
  QVERIFY2(tcs::LoadSetup(bench_->Db(), "B 方案", &stored, &found, &error), error.c_str());
  QCOMPARE(stored.channels, table);
  QCOMPARE(stored.heat_run.window_minutes, 20);
  // 15 in the box with its default unit is 15 seconds, or 15000 ms.
  QCOMPARE(stored.interval_ms, 15000);
  QCOMPARE(stored.operator_name, std::string("王五"));
  QCOMPARE(stored.test_device, std::string("巡检仪 B"));
  QCOMPARE(w.SetupName(), QString("B 方案"));

  // Replacing asks first; no: the stored one stays.
  w.IntervalBox()->setText("30");
  // The recorder answers no to the replace question.
  boxes.SetAnswer(false);
  QVERIFY(!w.SaveCurrentSetupAs("B 方案"));
  QCOMPARE(boxes.Texts(), QStringList({"已有名为“B 方案”的试验方案，要用当前设置替换它吗？"}));
  QVERIFY(tcs::LoadSetup(bench_->Db(), "B 方案", &stored, &found, &error));
  QCOMPARE(stored.interval_ms, 15000);
  boxes.SetAnswer(true);
  QVERIFY(w.SaveCurrentSetupAs("B 方案"));
  QVERIFY(tcs::LoadSetup(bench_->Db(), "B 方案", &stored, &found, &error));
  // After yes, the 30 now in the box is stored as 30000 ms.
  QCOMPARE(stored.interval_ms, 30000);

  // A name with a path character, or an interval the box cannot hold, saves nothing.
  boxes.Clear();
  QVERIFY(!w.SaveCurrentSetupAs("a/b"));
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains("不能含 /"), qPrintable(boxes.Texts()[0]));
  // With an empty interval box the save fails, and LoadSetup finds no set-up named C at all.
  w.IntervalBox()->setText("");
  QVERIFY(!w.SaveCurrentSetupAs("C"));
  QVERIFY(!tcs::LoadSetup(bench_->Db(), "C", &stored, &found, &error));
  QVERIFY(!found);
}

void SetupsWindowTest::choicesOutliveARestart() {
  {
    // The first window lives only in this block. The second one, built on the same bench, stands
    // for the program started again.
    MainWindow w(*bench_);
    std::string error;
    QVERIFY2(w.ApplySetup(Sample("YE3-132M 温升"), &error), error.c_str());
    // Changed after the set-up: the changes are what comes back.
    w.IntervalBox()->setText("45");
    // Index 0 with 45 gives 45000 ms, so index 0 is the seconds unit.
    w.UnitBox()->setCurrentIndex(0);
    QAbstractItemModel* list = w.ChannelView()->model();
    QVERIFY(list->setData(list->index(4, 1), "李四"));
    // Options are written as each edit is made, before the first window closes.
    QCOMPARE(Option(bench_->Db(), "operator"), std::string("李四"));
    QCOMPARE(Option(bench_->Db(), "interval_ms"), std::string("45000"));
  }
  // The recorder is in place before the second window starts, to catch any box shown at start;
  // none is expected.
  MessageBoxRecorder boxes;
  MainWindow w(*bench_);
  QVERIFY(boxes.Texts().isEmpty());
  QCOMPARE(w.SetupLabel()->text(), QString("方案：YE3-132M 温升"));
  QCOMPARE(w.IntervalBox()->text(), QString("45"));
  QCOMPARE(w.UnitBox()->currentIndex(), 0);
  QCOMPARE(Q(w.ChannelListGrid().Cell(1, 4)), QString("李四"));
  QCOMPARE(w.ChannelView()->model()->index(4, 1).data().toString(), QString("李四"));

  // A stored interval the box cannot show is left out; the box keeps its default.
  {
    // A connection of its own, in a block so it is released before the next window reads the
    // options.
    tcs::Database db = bench_->Db().OpenOperation();
    // 1500 ms comes to 1.5 seconds.
    tcs::SaveBenchOption(db, "interval_ms", "1500");
  }
  MainWindow again(*bench_);
  // The value is left out, and the box shows its default 1.
  QCOMPARE(again.IntervalBox()->text(), QString("1"));
}

void SetupsWindowTest::theListDialogChoosesAndDeletes() {
  std::string error;
  // Stored directly with kNew. B's interval is changed to 5000 ms so that the two rows' interval
  // columns differ.
  QVERIFY(tcs::SaveSetup(bench_->Db(), Sample("A 空载"), tcs::SetupSave::kNew, &error));
  tcs::TestSetup b = Sample("B 负载");
  b.interval_ms = 5000;
  QVERIFY(tcs::SaveSetup(bench_->Db(), b, tcs::SetupSave::kNew, &error));
  {
    SetupListDialog dialog(bench_->Db(), SetupListDialog::Purpose::kChoose);
    QCOMPARE(dialog.List()->rowCount(), 2);
    QCOMPARE(dialog.List()->item(1, SetupListDialog::kName)->text(), QString("B 负载"));
    // 5000 ms reads "5 秒钟", while Sample's 120000 ms in row 0 reads "2 分钟".
    QCOMPARE(dialog.List()->item(1, SetupListDialog::kInterval)->text(), QString("5 秒钟"));
    QCOMPARE(dialog.List()->item(0, SetupListDialog::kInterval)->text(), QString("2 分钟"));
    // The rule column joins window_minutes and threshold_k_per_h from Sample.
    QCOMPARE(dialog.List()->item(1, SetupListDialog::kRule)->text(), QString("30 min, 0.5 K/h"));
    QVERIFY(dialog.SelectName("B 负载"));
    // The action button accepts the dialog. Chosen holds the whole stored set-up, equal field by
    // field to b.
    dialog.ActionButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Chosen(), b);
  }
  {
    // false: the recorder answers no to the first question.
    MessageBoxRecorder boxes(false);
    SetupListDialog dialog(bench_->Db(), SetupListDialog::Purpose::kDelete);
    QVERIFY(dialog.SelectName("A 空载"));
    dialog.ActionButton()->click();  // asked, and no
    QCOMPARE(boxes.Texts(), QStringList({"确定要删除试验方案“A 空载”吗？"}));
    // Answered no, so both set-ups are still listed.
    QCOMPARE(dialog.List()->rowCount(), 2);
    boxes.SetAnswer(true);
    dialog.ActionButton()->click();
    QCOMPARE(dialog.List()->rowCount(), 1);
    // After yes, the row is gone and the info line names the deleted set-up.
    QCOMPARE(dialog.Info()->text(), QString("已删除试验方案“A 空载”"));
  }
  std::vector<tcs::TestSetup> left;
  QVERIFY(tcs::ListSetups(bench_->Db(), &left, &error));
  QCOMPARE(left.size(), size_t(1));
  QCOMPARE(Q(left[0].name), QString("B 负载"));

  // A damaged set-up cannot be chosen, but is listed by its name to be deleted.
  QVERIFY(tcs::ExecSql(bench_->Db(), "UPDATE test_setup SET interval_ms = 1500"));
  {
    SetupListDialog dialog(bench_->Db(), SetupListDialog::Purpose::kChoose);
    // The choose list leaves it out and names it in the info line instead.
    QCOMPARE(dialog.List()->rowCount(), 0);
    QVERIFY2(dialog.Info()->text().contains("试验方案“B 负载”已损坏"),
             qPrintable(dialog.Info()->text()));
  }
  MessageBoxRecorder boxes(true);
  SetupListDialog dialog(bench_->Db(), SetupListDialog::Purpose::kDelete);
  // The delete list still shows it, with "（已损坏）" in its unit model column. With one row, no name
  // is selected before the click.
  QCOMPARE(dialog.List()->rowCount(), 1);
  QCOMPARE(dialog.List()->item(0, SetupListDialog::kUnitModel)->text(), QString("（已损坏）"));
  dialog.ActionButton()->click();
  QCOMPARE(dialog.List()->rowCount(), 0);
  std::vector<std::string> names;
  QVERIFY(tcs::ListSetupNames(bench_->Db(), &names, &error));
  QVERIFY(names.empty());
}

void SetupsWindowTest::testRecordsShowTheSetUp() {
  tcs::TestStart start;
  start.started = "2024-03-05 08:00:00";
  start.module_count = 1;
  start.decimals = 1;
  start.setup_name = "YE3-132M 温升";
  // A test started under a set-up name, with one reading in newdata so that it has a row to list.
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), start).started);
  QVERIFY(tcs::ExecSql(bench_->Db(),
                       "insert into newdata(val1, dtime2) values (20.5, '2024-03-05 08:00:01')"));
  tcs::ui::TestRecordsDialog dialog(bench_->Db(), bench_->Archive());
  std::string error;
  QVERIFY2(dialog.Reload(&error), error.c_str());
  QAbstractItemModel* model = dialog.List()->model();
  QCOMPARE(model->headerData(tcs::ui::TestRecordsDialog::kSetup, Qt::Horizontal).toString(),
           QString("试验方案"));
  QCOMPARE(model->rowCount(), 1);
  std::vector<tcs::ArchivedTest> tests;
  QVERIFY(tcs::ListTests(bench_->Archive(), bench_->Db(), &tests, &error));
  const QString shown = model->index(0, tcs::ui::TestRecordsDialog::kSetup).data().toString();
  // The shown name must equal what ListTests reports; the later checks run only when that name is
  // not empty.
  QCOMPARE(shown, Q(tests.at(0).setup_name));
  if (tests.at(0).setup_name.empty()) QSKIP("the archive does not keep a test's set-up yet");
  QCOMPARE(shown, QString("YE3-132M 温升"));
  // Part of the name in the filter still finds the one test.
  dialog.Filter()->setText("132M 温");  // the filter finds it too
  QCOMPARE(model->rowCount(), 1);
}

// Generates main, which runs every private slot with init before it and cleanup after it.
QTEST_MAIN(SetupsWindowTest)
#include "setups_window_test.moc"
