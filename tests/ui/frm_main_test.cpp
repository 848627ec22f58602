// The main window against the in-process instrument simulator: start, cycles, stop, closing,
// reconnection, the guards of the menu, the interval box and the view adapter.
#include "ui/frm_main.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "acquisition/acquisition.h"
#include "link/port_choice.h"
#include "link/port_name.h"
#include "link/serial_link.h"
#include "sim/silent_port.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/codepage.h"
#include "support/format.h"
#include "ui/alarm_list.h"
#include "ui/curve_chart.h"
#include "ui/grid_delegates.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "tests/ui/program_folder.h"

using tcs::ui::AlarmListModel;
using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

// Short helper that turns a std::string into a QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

using tcs::sim::SilentPort;

// Every line of the log files of that name under the app folder, as UTF-8.
QString LogText(const QString& name) {
  // The search covers every subfolder under the Log folder and takes each file whose name ends in
  // "__<name>.log", turning its code page 936 bytes into text. An empty result means no such file
  // or no text in it.
  QString text;
  QDirIterator it(Q(tcs::AppDir()) + "Log", {"*__" + name + ".log"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) text += Q(tcs::Cp936ToUtf8(file.readAll().toStdString()));
  }
  return text;
}

// Runs a query that must return a column named n and gives back its value; -1 stands for a failed
// query or no row.
long long CountRows(tcs::Database& db, const std::string& sql) {
  tcs::ResultSet rs;
  if (!tcs::OpenQuery(db, sql, rs) || rs.Eof()) return -1;
  return rs.AsInt("n");
}

// Builds one line per top-level entry: its caption, a colon, then the object names of the menu's
// items, with "-" for each separator; an entry without a menu lists its own object name. For
// example the system menu gives "系统: act8 - act1 actUnit - actChannels".
QStringList MenuOutline(QMenuBar* bar) {
  QStringList lines;
  for (QAction* top : bar->actions()) {
    QString line = top->text() + ":";
    if (QMenu* menu = top->menu()) {
      for (QAction* item : menu->actions()) {
        line += " " + (item->isSeparator() ? QStringLiteral("-") : item->objectName());
      }
    } else {
      line += " " + top->objectName();
    }
    lines << line;
  }
  return lines;
}

}  // namespace

class FrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsMenusAndToolbar();
  void titleIsSetWhenShown();
  void fileVersionText_data();
  void fileVersionText();
  void intervalFromBox_data();
  void intervalFromBox();
  void emptyIntervalRefusesToStart();
  void keyFilter_data();
  void keyFilter();
  void gridsLaidOutFromConfig();
  void gridsKeepFormLayoutWithoutConfig();
  void startClearsRowsAndClosingAbandonsSearch();
  void silentPortIsReportedAndLogged();
  void testCyclesFillGridsAndTable();
  void configurationWrittenOnlyWhenChanged();
  void unplugAndReturnKeepsEveryRow();
  void instrumentLossesShareOneOpenBox();
  void guardedOperationsRefuseWhileTesting_data();
  void guardedOperationsRefuseWhileTesting();
  void viewAdapterAppliesBatchFromOtherThread();
  void messageBoxesAskInTheProgramsWords();
  void stopEndsASearchWithoutInstrument_data();
  void stopEndsASearchWithoutInstrument();
  void failedStatementIsExplainedInABox();
  void dataTableFollowsTheNewestRow();

 private:
  std::unique_ptr<MainWindow> NewWindow();
  void Start(MainWindow& w, const QString& interval = "1");
  // Presses stop and waits for the thread to be gone.
  void Stop(MainWindow& w);

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void FrmMainTest::init() {
  // The port choice is cleared in memory, so no test starts with a port left over from the folder.
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, tcs::Clock(), tcs::LinkOptions{true, 0}));
  bench_->Port().Set("");
}

void FrmMainTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

std::unique_ptr<MainWindow> FrmMainTest::NewWindow() {
  return std::make_unique<MainWindow>(*bench_);
}

void FrmMainTest::Start(MainWindow& w, const QString& interval) {
  // Only the interval text is set; the unit box keeps whatever the test left in it.
  w.findChild<QLineEdit*>("edt1")->setText(interval);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
}

void FrmMainTest::Stop(MainWindow& w) {
  QVERIFY(w.StopButton()->isEnabled());
  QTest::mouseClick(w.StopButton(), Qt::LeftButton);
  QVERIFY(!w.StopButton()->isEnabled());
  // The thread is given up to 10 seconds to finish once stop has been pressed.
  QTRY_VERIFY_WITH_TIMEOUT(!w.AcquisitionRunning(), 10000);
}

void FrmMainTest::controlsMenusAndToolbar() {
  auto w = NewWindow();
  QCOMPARE(w->size(), QSize(1200, 806));
  QVERIFY(w->font().families().contains("Noto Sans CJK SC"));
  QCOMPARE(w->font().pixelSize(), 14);
  // QVERIFY2 names the object that is missing, so a failure shows which one.
  for (const char* name : {"tlb1", "pnl3",   "lbl1",  "edt1", "cbb1",   "btn6", "btn7", "lblshow",
                           "lbl2", "std1",   "spl1",  "r1",   "sht1",   "sht2", "sht3", "std2",
                           "std3", "dbcht1", "stat1", "tmr1", "timer1", "mm1"}) {
    QVERIFY2(w->findChild<QObject*>(name) != nullptr, name);
  }

  auto* edt1 = w->findChild<QLineEdit*>("edt1");
  QCOMPARE(edt1->text(), QString("1"));
  // A maximum length of 3 caps the interval at 999 units.
  QCOMPARE(edt1->maxLength(), 3);
  auto* cbb1 = w->findChild<QComboBox*>("cbb1");
  QCOMPARE(cbb1->count(), 2);
  QCOMPARE(cbb1->itemText(0), QString("秒钟"));
  QCOMPARE(cbb1->itemText(1), QString("分钟"));
  QCOMPARE(cbb1->currentIndex(), 0);
  QVERIFY(!cbb1->isEditable());
  QCOMPARE(w->StartButton()->text(), QString("开始"));
  QVERIFY(w->StartButton()->isEnabled());
  QCOMPARE(w->StopButton()->text(), QString("停止"));
  QVERIFY(!w->StopButton()->isEnabled());
  QCOMPARE(w->findChild<QLabel*>("lbl1")->text(), QString("测试时间间隔"));
  QCOMPARE(w->findChild<QLabel*>("lblshow")->text(), QString("状态："));
  QVERIFY(w->StateLabel()->text().isEmpty());

  // std1 on the left of the splitter, the pages on the right, first page shown.
  auto* spl1 = w->findChild<QSplitter*>("spl1");
  QCOMPARE(spl1->widget(0), static_cast<QWidget*>(w->ChannelView()));
  QCOMPARE(spl1->widget(1), static_cast<QWidget*>(w->Pages()));
  QCOMPARE(w->Pages()->count(), 4);
  QCOMPARE(w->Pages()->tabText(0), QString("数值图"));
  QCOMPARE(w->Pages()->tabText(1), QString("数据表"));
  QCOMPARE(w->Pages()->tabText(2), QString("曲线图"));
  QCOMPARE(w->Pages()->tabText(3), QString("报警记录"));  // the alarm list
  QCOMPARE(w->Pages()->currentIndex(), 0);
  QVERIFY(w->Pages()->widget(0)->isAncestorOf(w->ValueView()));
  QVERIFY(w->Pages()->widget(1)->isAncestorOf(w->DataView()));
  QVERIFY(w->Pages()->widget(2)->isAncestorOf(w->Chart()));
  // -1 means no row of the channel view is highlighted.
  QCOMPARE(w->ChannelView()->HighlightRow(), -1);

  QCOMPARE(w->StatusPanel(0)->width(), 80);
  QCOMPARE(w->StatusPanel(1)->width(), 80);
  QCOMPARE(w->StatusPanel(2)->width(), 200);
  // Only three status panels exist; asking for a fourth gives null.
  QVERIFY(w->StatusPanel(3) == nullptr);
  auto* tmr1 = w->findChild<QTimer*>("tmr1");
  auto* timer1 = w->findChild<QTimer*>("timer1");
  // tmr1, which drives the clock panel, runs from construction, while timer1 stays off until a
  // connected test starts it.
  QVERIFY(tmr1->isActive());
  QCOMPARE(tmr1->interval(), 1000);
  QVERIFY(!timer1->isActive());
  QCOMPARE(timer1->interval(), 1000);
  // The clock panel shows the local time within a tick.
  QTRY_VERIFY_WITH_TIMEOUT(!w->StatusPanel(2)->text().isEmpty(), 10000);
  tcs::LocalTime shown;
  QVERIFY(tcs::ParseDateTime(w->StatusPanel(2)->text().toStdString(), &shown));

  // Each line is the menu caption followed by the items' object names, with "-" for a separator,
  // as MenuOutline builds it.
  const QStringList expected_menus = {
      "系统: act8 - act1 actUnit - actChannels",
      "查看: N15 - N9 - N11",
      "导出: act3 act11 - act4 - act5",
      "历史: N4 - N6 - act6 - act7 - act9 - act10",
      "试验方案: actChooseSetup - actSaveSetup - actDeleteSetup",
      "退出: N7",
  };
  QCOMPARE(MenuOutline(w->menuBar()), expected_menus);

  const QList<QPair<QString, QString>> captions = {{"act8", "串口设置"},
                                                   {"act1", "报告设置"},
                                                   {"actUnit", "被测产品…"},
                                                   {"N15", "数值图"},
                                                   {"N9", "数据表"},
                                                   {"N11", "曲线图"},
                                                   {"act3", "导出测试报告(.XLS)"},
                                                   {"act11", "导出测试报告(PDF)"},
                                                   {"act4", "导出测试明细记录(.CSV)"},
                                                   {"act5", "查看导出报告或记录"},
                                                   {"N4", "导入历史记录"},
                                                   {"N6", "历史记录查询"},
                                                   {"act6", "历史记录删除"},
                                                   {"act7", "报警日志转换"},
                                                   {"act9", "历史数据导出"},
                                                   {"act10", "测试记录"},
                                                   {"N7", "退出"}};
  for (const auto& [name, caption] : captions) {
    auto* action = w->findChild<QAction*>(name);
    QVERIFY2(action != nullptr, qPrintable(name));
    QCOMPARE(action->text(), caption);
  }

  QStringList bar;
  for (QAction* a : w->findChild<QToolBar*>("tlb1")->actions()) {
    // The toolbar shows separators as "-" and each action as name=tooltip. The tooltips of act3
    // and act4 leave out the file type that their menu captions carry.
    bar << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->toolTip());
  }
  QCOMPARE(bar, QStringList({"-", "act1=报告设置", "-", "act3=导出测试报告",
                             "act11=导出测试报告(PDF)", "act4=导出测试明细记录", "-",
                             "act5=查看导出报告或记录"}));
  for (const char* name : {"act1", "act3", "act11", "act4", "act5"}) {
    QVERIFY(!w->findChild<QAction*>(name)->icon().isNull());
  }
}

// The title is set on showing, not on construction, so the window carries no title before show.
void FrmMainTest::titleIsSetWhenShown() {
  auto w = NewWindow();
  QVERIFY(!w->windowTitle().startsWith("多路温度巡检"));
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QCOMPARE(w->windowTitle(), "多路温度巡检 [" + tcs::ui::FileVersionText(TCSCAN_VERSION) + "]");
  // Whatever the build version, the title carries exactly four numeric parts in brackets.
  QVERIFY(QRegularExpression(R"(^多路温度巡检 \[\d+\.\d+\.\d+\.\d+\]$)")
              .match(w->windowTitle())
              .hasMatch());
}

void FrmMainTest::fileVersionText_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("shown");
  QTest::newRow("four parts") << "1.2.3.4"
                              << "1.2.3.4";
  QTest::newRow("missing parts are 0") << "1.2"
                                       << "1.2.0.0";
  QTest::newRow("no version") << ""
                              << "0.0.0.0";
  QTest::newRow("not a number") << "1.x.3.4"
                                << "0.0.0.0";
  // 65536 is one more than the largest 16-bit value, 65535.
  QTest::newRow("part above 16 bits") << "1.65536.0.0"
                                      << "0.0.0.0";
  QTest::newRow("five parts") << "1.2.3.4.5"
                              << "0.0.0.0";
}

void FrmMainTest::fileVersionText() {
  QFETCH(QString, version);
  QFETCH(QString, shown);
  QCOMPARE(tcs::ui::FileVersionText(version.toStdString()), shown);
}

// The text counts units, 0 for seconds and 1 for minutes; for example 999 minutes gives 999 ×
// 60000 = 59,940,000 ms, and "000" is accepted as 0 ms.
void FrmMainTest::intervalFromBox_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("unit");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("ms");
  QTest::newRow("5 seconds") << "5" << 0 << true << 5000;
  QTest::newRow("5 minutes") << "5" << 1 << true << 300000;
  QTest::newRow("000") << "000" << 0 << true << 0;
  QTest::newRow("999 minutes") << "999" << 1 << true << 59940000;
  QTest::newRow("empty") << "" << 0 << false << 0;
  QTest::newRow("pasted letters") << "1a" << 0 << false << 0;
}

void FrmMainTest::intervalFromBox() {
  QFETCH(QString, text);
  QFETCH(int, unit);
  QFETCH(bool, ok);
  QFETCH(int, ms);
  int result = -1;
  QCOMPARE(tcs::ui::IntervalFromBox(text, unit, &result), ok);
  if (ok) QCOMPARE(result, ms);
}

// Minutes are selected and the text is empty, so start shows one box and leaves the buttons, the
// state label and the thread as they were.
void FrmMainTest::emptyIntervalRefusesToStart() {
  auto w = NewWindow();
  MessageBoxRecorder boxes;
  w->findChild<QComboBox*>("cbb1")->setCurrentIndex(1);
  Start(*w, "");
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY(w->StartButton()->isEnabled());
  QVERIFY(!w->StopButton()->isEnabled());
  QVERIFY(w->StateLabel()->text().isEmpty());
  QVERIFY(!w->AcquisitionRunning());
}

void FrmMainTest::keyFilter_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QTestEventList>("keys");
  QTest::addColumn<QString>("text");

  QTestEventList digits;
  digits.addKeyClicks("1a2-3 ");
  QTest::newRow("digits pass, others are swallowed") << "" << digits << "123";

  QTestEventList limit;
  limit.addKeyClicks("12345");
  QTest::newRow("at most three characters") << "" << limit << "123";

  QTestEventList backspace;
  backspace.addKeyClick(Qt::Key_Backspace);
  backspace.addKeyClick(Qt::Key_Backspace);
  QTest::newRow("backspace") << "123" << backspace << "1";

  QTestEventList paste;
  paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
  QTest::newRow("ctrl+v pastes, unfiltered") << "" << paste << "4x";

  // Ctrl+A types a control character and is swallowed, so nothing gets selected.
  QTestEventList select_all;
  select_all.addKeyClick(Qt::Key_A, Qt::ControlModifier);
  select_all.addKeyClicks("3");
  QTest::newRow("ctrl+a swallowed") << "12" << select_all << "123";

  // Keys that type nothing still move the cursor.
  QTestEventList arrows;
  arrows.addKeyClick(Qt::Key_Left);
  arrows.addKeyClicks("3");
  QTest::newRow("arrow keys move") << "12" << arrows << "132";
}

void FrmMainTest::keyFilter() {
  QFETCH(QString, start);
  QFETCH(QTestEventList, keys);
  QFETCH(QString, text);
  auto w = NewWindow();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // This clipboard text is what the Ctrl+V row pastes; it passes the digit filter unchanged,
  // letter included.
  QApplication::clipboard()->setText("4x");
  auto* edt1 = w->findChild<QLineEdit*>("edt1");
  edt1->setText(start);
  edt1->setFocus();
  // The cursor is put at the end, so typed characters are appended to the start text.
  edt1->setCursorPosition(start.size());
  keys.simulate(edt1);
  QCOMPARE(edt1->text(), text);
}

void FrmMainTest::gridsLaidOutFromConfig() {
  // The default configuration row: one module of type J, the others K.
  auto w = NewWindow();
  QCOMPARE(bench_->Acquisition().config.module_count.load(), 1);
  const tcs::ChannelList& list = w->ChannelListGrid();
  // Grid cells are addressed column first, then row: list.Cell(0, 18) is what the view shows at
  // row 18, column 0. With one module, CH1 to CH8 fill rows 11 to 18 and row 19 is empty.
  QCOMPARE(Q(list.Cell(0, 6)), QString("测试时间"));
  QCOMPARE(Q(list.Cell(1, 10)), QString(" Max,Min,Ave"));
  QCOMPARE(Q(list.Cell(0, 18)), QString("CH8"));
  QVERIFY(list.Cell(0, 19).empty());
  // In the data table CH8 heads column 9, which puts CH1 at column 2, after the index and time
  // columns.
  QCOMPARE(Q(w->DataTableGrid().Cell(9, 0)), QString("CH8"));
  QVERIFY(w->DataTableGrid().Cell(10, 0).empty());
  QCOMPARE(Q(w->ValueMapGrid().Cell(0, 0)), QString("CH1    J    ℃"));
  QCOMPARE(Q(w->ValueMapGrid().Cell(7, 14)), QString("CH64    K    ℃"));
  // The views show what the grids hold.
  QCOMPARE(w->ChannelView()->model()->index(18, 0).data().toString(), QString("CH8"));
  QCOMPARE(w->DataView()->model()->index(0, 9).data().toString(), QString("CH8"));
}

void FrmMainTest::gridsKeepFormLayoutWithoutConfig() {
  // Without the config table the module count is 0, so no channel rows or columns are labelled.
  QVERIFY(tcs::ExecSql(bench_->Db(), "drop table config"));
  auto w = NewWindow();
  QCOMPARE(bench_->Acquisition().config.module_count.load(), 0);
  QVERIFY(w->ChannelListGrid().Cell(0, 11).empty());
  QVERIFY(w->DataTableGrid().Cell(2, 0).empty());
  QCOMPARE(w->DataTableGrid().RowCount(), 1);  // the headings; no row before a reading
  QCOMPARE(w->Pages()->currentIndex(), 0);
}

void FrmMainTest::startClearsRowsAndClosingAbandonsSearch() {
  // No com.set: the thread keeps trying a port with an empty name that never opens.
  auto w = NewWindow();
  tcs::DataTable& table = w->DataTableGrid();
  // Rows from a previous test are put in by hand, so the checks after start can show that they are
  // gone.
  table.SetRowCount(25);
  table.SetCell(0, 24, "24");
  table.SetCell(2, 1, "25.30");
  w->DataView()->RefreshAll();
  MessageBoxRecorder boxes(false);

  // An interval of "000" is accepted and reaches the thread as 0 ms.
  Start(*w, "000");
  // Everything the start button does happens before anything is read from the instrument.
  tcs::TsmThread_gz* thread = w->CurrentAcquisition();
  QVERIFY(thread != nullptr);
  QCOMPARE(thread->IntervalMs.load(), 0);
  // The previous test's rows go, with their places: no empty row for the new test.
  QCOMPARE(table.RowCount(), 1);
  QCOMPARE(w->DataView()->model()->rowCount(), 1);
  QCOMPARE(Q(table.Cell(1, 0)), QString("时间/通道"));
  // Growing the table again shows that the old cells were dropped, not just hidden by the row
  // count.
  table.SetRowCount(25);
  QVERIFY(table.Cell(2, 1).empty());
  QVERIFY(table.Cell(0, 24).empty());
  table.SetRowCount(1);
  tcs::LocalTime started;
  // The start time goes into the channel list cell under the test time heading and must parse as a
  // date and time.
  QVERIFY(tcs::ParseDateTime(w->ChannelListGrid().Cell(1, 6), &started));
  QCOMPARE(w->StateLabel()->text(), QString("开始测试"));
  QVERIFY(!w->StartButton()->isEnabled());
  QVERIFY(w->StopButton()->isEnabled());  // the search can be stopped
  // The cycle counter starts at 1, the number of the next reading, which is why the later tests
  // count finished cycles as cycle - 1.
  QCOMPARE(bench_->Acquisition().cycle.load(), 1);
  QVERIFY(!bench_->Acquisition().stop_requested.load());

  // Cancel keeps the window and the search going.
  QVERIFY(!w->close());
  QCOMPARE(boxes.Texts(), QStringList({"您确定退出软件吗？"}));
  QTest::qWait(50);
  QVERIFY(w->CurrentAcquisition() == thread);
  QVERIFY(!bench_->Acquisition().stop_requested.load());

  // Start while the thread runs (only possible from code: the button is disabled) leaves the
  // running thread alone.
  w->findChild<QLineEdit*>("edt1")->setText("7");
  w->OnStartClicked();
  QVERIFY(w->CurrentAcquisition() == thread);
  QCOMPARE(thread->IntervalMs.load(), 0);
  QCOMPARE(w->StateLabel()->text(), QString("开始测试"));

  // OK stops the search and waits for the thread, which re-enables start on its way out.
  boxes.SetAnswer(true);
  QVERIFY(w->close());
  QVERIFY(!w->AcquisitionRunning());
  QVERIFY(w->StartButton()->isEnabled());
  QVERIFY(w->StateLabel()->text().isEmpty());
  QCOMPARE(bench_->Acquisition().running.load(), 0);
  QVERIFY(w->StatusPanel(0)->text().isEmpty());
  // Abandoning a search that never connected writes nothing to the exception log.
  QVERIFY(LogText("except").isEmpty());
}

void FrmMainTest::silentPortIsReportedAndLogged() {
  SilentPort port;
  QVERIFY(!port.Path().empty());
  QVERIFY(bench_->Port().Save(port.Path()));
  auto w = NewWindow();
  QCOMPARE(Q(bench_->Port().Get()), Q(port.Path()));
  Start(*w);
  // The first panel shows the port's short name, with the full path in its tooltip.
  QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanel(0)->text(), Q(tcs::ShortPortName(port.Path())), 10000);
  QCOMPARE(w->StatusPanel(0)->toolTip(), Q(port.Path()));
  QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanel(1)->text(), QString("连接失败"), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(LogText("except").contains("串口不通" + Q(port.Path())), 10000);
  QVERIFY(w->StopButton()->isEnabled());
  // running stays 0 because no instrument answered, even though the thread is still searching and
  // stop stays enabled.
  QCOMPARE(bench_->Acquisition().running.load(), 0);

  MessageBoxRecorder boxes(true);
  QVERIFY(w->close());
  QVERIFY(!w->AcquisitionRunning());
}

void FrmMainTest::testCyclesFillGridsAndTable() {
  tcs::sim::SimOptions options;
  options.modules = 2;
  options.decimals_code = 1;
  options.sensor_types = {1, 2};
  // Channel 1 reads 25, 26, 24, then 25 for ever: its statistics settle at 26, 24, 25.
  options.value_fn = [](int channel, int k) {
    if (channel == 0) return k == 1 ? 26.0 : k == 2 ? 24.0 : 25.0;
    return 20.0 + channel;
  };
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  auto w = NewWindow();
  Start(*w);

  // Connected and configured: the chart refresh is on.
  QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QTimer*>("timer1")->isActive(), 10000);
  QVERIFY(w->StopButton()->isEnabled());
  QCOMPARE(w->StatusPanel(0)->text(), Q(tcs::ShortPortName(sim.PtyPath())));
  QCOMPARE(w->StatusPanel(0)->toolTip(), Q(sim.PtyPath()));
  QCOMPARE(w->StatusPanel(1)->text(), QString("连接成功"));
  QCOMPARE(bench_->Acquisition().running.load(), 1);
  QCOMPARE(Q(w->ChannelListGrid().Cell(1, 1)), QString("TC20240001"));
  QCOMPARE(Q(w->ChannelListGrid().Cell(1, 2)), QString("TCS-6400"));
  const tcs::DataTable& table = w->DataTableGrid();
  QCOMPARE(Q(table.Cell(2, 0)), QString("CH1"));
  QCOMPARE(Q(table.Cell(17, 0)), QString("CH16"));
  // Column 17 is CH16's column, given a width of 80 in both the grid and the view.
  QCOMPARE(table.ColumnWidth(17), 80);
  QCOMPARE(w->DataView()->columnWidth(17), 80);
  QCOMPARE(Q(w->ValueMapGrid().Cell(0, 0)), QString("CH1    J    ℃"));
  QCOMPARE(Q(w->ValueMapGrid().Cell(0, 2)), QString("CH9    T    ℃"));
  QCOMPARE(w->ValueView()->model()->index(2, 0).data().toString(), QString("CH9    T    ℃"));
  QVERIFY(w->findChild<QTimer*>("timer1")->isActive());
  // Two modules of 8 channels give 16 series.
  QCOMPARE(w->Chart()->SeriesCount(), 16);
  // Started with one module configured: the channel list is labelled again for two.
  QCOMPARE(Q(w->ChannelListGrid().Cell(0, 26)), QString("CH16"));
  QVERIFY(w->ChannelListGrid().Cell(0, 27).empty());
  QCOMPARE(w->ChannelView()->model()->index(26, 0).data().toString(), QString("CH16"));

  // Max, min and average of CH1: 26 and 24 cancel around 25, so the average stays 25.00 however
  // many 25s follow. CH2 reads a steady 21.
  QTRY_COMPARE_WITH_TIMEOUT(Q(w->ChannelListGrid().Cell(1, 11)), QString("26.00,24.00,25.00"),
                            10000);
  QCOMPARE(Q(w->ChannelListGrid().Cell(1, 12)), QString("21.00,21.00,21.00"));
  QVERIFY(w->StateLabel()->text().startsWith("正在进行第"));

  // The chart is refreshed only while its page is shown.
  QCOMPARE(w->Pages()->currentIndex(), 0);
  QTest::qWait(1500);
  QCOMPARE(w->Chart()->graph(0)->dataCount(), 0);
  w->OnChartPage();
  QCOMPARE(w->Pages()->currentIndex(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(w->Chart()->graph(0)->dataCount() > 0, 10000);
  w->OnDataTablePage();
  QCOMPARE(w->Pages()->currentIndex(), 1);
  const int points = w->Chart()->graph(0)->dataCount();
  QTest::qWait(1500);
  QCOMPARE(w->Chart()->graph(0)->dataCount(), points);
  w->OnValueMapPage();
  QCOMPARE(w->Pages()->currentIndex(), 0);

  // More than 25 cycles, so the table holds enough rows for the checks that follow; up to 30
  // seconds are allowed.
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 25, 30000);
  Stop(*w);
  QVERIFY(w->StartButton()->isEnabled());
  QVERIFY(w->StateLabel()->text().isEmpty());
  QCOMPARE(w->StatusPanel(1)->text(), QString("未连接"));  // the port is closed
  QCOMPARE(bench_->Acquisition().running.load(), 0);

  // cycle holds the number of the next reading, so the finished readings number one less.
  const int cycles = bench_->Acquisition().cycle.load() - 1;
  // One heading row plus one row per reading, each with its number and a parsable time.
  QCOMPARE(table.RowCount(), cycles + 1);
  QCOMPARE(w->DataView()->model()->rowCount(), cycles + 1);
  for (int r = 1; r <= cycles; ++r) {
    QCOMPARE(Q(table.Cell(0, r)), QString::number(r));
    tcs::LocalTime t;
    QVERIFY(tcs::ParseDateTime(table.Cell(1, r), &t));
  }
  // Column 2 is CH1: rows 1, 2 and 3 hold its first three readings, 25, 26 and 24.
  QCOMPARE(Q(table.Cell(2, 1)), QString("25.00"));
  QCOMPARE(Q(table.Cell(2, 2)), QString("26.00"));
  QCOMPARE(Q(table.Cell(2, 3)), QString("24.00"));
  QCOMPARE(Q(table.Cell(17, 3)), QString("35.00"));
  QCOMPARE(Q(w->ValueMapGrid().Cell(7, 3)), QString("35.00"));
  QCOMPARE(w->ValueView()->model()->index(3, 7).data().toString(), QString("35.00"));

  // newdata holds one row per finished cycle, and its first three val1 values repeat CH1's first
  // three readings.
  QCOMPARE(CountRows(bench_->Db(), "select count(*) as n from newdata"), static_cast<long long>(cycles));
  tcs::ResultSet rs;
  QVERIFY(tcs::OpenQuery(bench_->Db(), "select val1, val16 from newdata order by ID limit 3", rs));
  const double first_three[] = {25.0, 26.0, 24.0};
  for (double expected : first_three) {
    QVERIFY(!rs.Eof());
    QCOMPARE(rs.AsDouble("val1"), expected);
    QCOMPARE(rs.AsDouble("val16"), 35.0);
    rs.Next();
  }
}

void FrmMainTest::configurationWrittenOnlyWhenChanged() {
  // Triggers count the statements that touch each column (the default row has 1 module, 1).
  QVERIFY(tcs::ExecSql(bench_->Db(), "create table touched(col text)"));
  // Each trigger adds a row naming its column whenever an UPDATE touches that column of config.
  for (const std::string column : {"modecnt", "pointcnt", "mode1type"}) {
    QVERIFY(tcs::ExecSql(bench_->Db(), "create trigger t_" + column + " after update of " + column +
                         " on config begin insert into touched values('" + column + "'); end"));
  }
  tcs::sim::SimOptions options;
  options.modules = 2;
  options.decimals_code = 1;
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  auto w = NewWindow();
  for (int test = 0; test < 2; ++test) {
    Start(*w);
    QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 3, 30000);
    Stop(*w);
  }
  // Across two tests the module and point counts are written once, on the change from 1 to 2,
  // while mode1type is written twice.
  QCOMPARE(CountRows(bench_->Db(), "select count(*) as n from touched where col='modecnt'"), 1LL);
  QCOMPARE(CountRows(bench_->Db(), "select count(*) as n from touched where col='pointcnt'"), 1LL);
  QCOMPARE(CountRows(bench_->Db(), "select count(*) as n from touched where col='mode1type'"), 2LL);
  QCOMPARE(bench_->Acquisition().config.module_count.load(), 2);
  QCOMPARE(bench_->Acquisition().config.point_count.load(), 2);
  // The second test's connect emptied newdata: only its own cycles are there.
  QCOMPARE(CountRows(bench_->Db(), "select count(*) as n from newdata"),
           static_cast<long long>(bench_->Acquisition().cycle.load() - 1));
}

void FrmMainTest::unplugAndReturnKeepsEveryRow() {
  tcs::sim::SimOptions options;
  options.modules = 1;
  options.decimals_code = 1;
  options.hangup_after = 3;
  // The lost reply costs its whole budget (0.9 s) before "通讯失败"; the instrument is back
  // a second after that, so the count of cycles before the loss can be read in between.
  options.return_after_s = 2;
  options.link_path = (dir_->path() + "/ttySIM").toStdString();
  // The 0.01 × k step gives every cycle values of its own, so each newdata row can be matched to
  // its table row.
  options.value_fn = [](int channel, int k) { return 20.0 + channel + 0.01 * k; };
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(options.link_path));
  auto w = NewWindow();
  Start(*w);

  QTRY_VERIFY_WITH_TIMEOUT(LogText("except").contains("通讯失败"), 10000);
  // The counter is read as soon as the loss is logged, before the instrument returns; it must show
  // at least two readings taken before the loss.
  const int cycles_before = bench_->Acquisition().cycle.load() - 1;
  QVERIFY(cycles_before >= 2);
  // The lost instrument shows as lost while it is away: the panel in red, the status line says
  // so, the value map's last readings grey, a box with the time, a line in the alarm list.
  QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanel(1)->text(), QString("连接失败"), 30000);
  QVERIFY(w->StatusPanel(1)->styleSheet().contains("#C00000"));
  QTRY_VERIFY_WITH_TIMEOUT(w->StateLabel()->text().startsWith("仪器连接中断"), 10000);
  QVERIFY(w->StateLabel()->styleSheet().contains("#C00000"));
  QVERIFY(w->ValueMapGrid().Stale());
  // The value map has been stale since the time of the last row read before the loss.
  QCOMPARE(Q(w->ValueMapGrid().StaleSince()), Q(w->DataTableGrid().Cell(1, cycles_before)));
  // Samples the pixel 3 px inside the top-left corner of the value cell at row 1, column 0, to
  // tell the stale grey fill from the normal one.
  const auto fill_of_value_cell = [&w] {
    const QImage image = w->ValueView()->viewport()->grab().toImage();
    const QRect cell = w->ValueView()->visualRect(w->ValueView()->model()->index(1, 0));
    return image.pixelColor(cell.left() + 3, cell.top() + 3);
  };
  QCOMPARE(fill_of_value_cell(), tcs::ui::kStaleFill);
  // The notice is found among the top-level widgets by its text, since it is a box of its own and
  // not part of the window.
  QPointer<QMessageBox> notice;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box != nullptr && box->isVisible() && box->text().startsWith("仪器连接中断：")) notice = box;
  }
  QVERIFY(notice != nullptr);
  QVERIFY(!notice->isModal());
  const std::vector<tcs::AlarmEvent>& lines = w->AlarmList()->Events();
  QVERIFY(!lines.empty());
  QCOMPARE(lines.back().kind, tcs::AlarmEvent::kInstrumentLost);
  QVERIFY(notice->text().contains(Q(lines.back().time)));
  // Instrument events show 仪器 in the alarm list's channel column.
  QCOMPARE(w->AlarmList()->index(static_cast<int>(lines.size()) - 1, AlarmListModel::kChannel)
               .data()
               .toString(),
           QString("仪器"));
  // Connected again and measuring: the test goes on where it was, with the box still open.
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > cycles_before + 10, 30000);
  QVERIFY(notice != nullptr && notice->isVisible());
  QCOMPARE(bench_->Acquisition().running.load(), 1);
  QCOMPARE(w->StatusPanel(1)->text(), QString("连接成功"));
  QVERIFY(!w->StatusPanel(1)->styleSheet().contains("#C00000"));
  QVERIFY(!w->StateLabel()->styleSheet().contains("#C00000"));
  QCOMPARE(w->StatusPanel(0)->text(), QString("ttySIM"));
  QVERIFY(!w->ValueMapGrid().Stale());
  QVERIFY(fill_of_value_cell() != tcs::ui::kStaleFill);
  QCOMPARE(w->AlarmList()->Events().back().kind, tcs::AlarmEvent::kInstrumentBack);
  // The first row after the gap is marked, with its tip.
  const tcs::DataTable& table = w->DataTableGrid();
  // The mark sits on the first row after the gap, not on the last row before it, and the view
  // shows it as that row's tooltip.
  QVERIFY(Q(table.GapBefore(cycles_before + 1)).startsWith("仪器连接中断于"));
  QCOMPARE(table.GapBefore(cycles_before), std::string());
  QCOMPARE(w->DataView()->model()->index(cycles_before + 1, 1).data(Qt::ToolTipRole).toString(),
           Q(table.GapBefore(cycles_before + 1)));
  Stop(*w);
  // The notice is not modal and outlives the stop, so the test deletes it itself.
  delete notice.data();

  // One row per reading, none empty.
  const int cycles = bench_->Acquisition().cycle.load() - 1;
  QCOMPARE(table.RowCount(), cycles + 1);
  for (int r = 1; r <= cycles; ++r) QCOMPARE(Q(table.Cell(0, r)), QString::number(r));

  // The reconnection keeps what the test stored: every cycle is in newdata, in order, with the
  // values the data table shows (each reply carries values of its own).
  tcs::ResultSet rs;
  QVERIFY(tcs::OpenQuery(bench_->Db(), "select val1 from newdata order by ID", rs));
  // val1, formatted with two decimals, must equal the text in column 2 of the matching table row
  // for every cycle, the gap included.
  QCOMPARE(static_cast<int>(rs.RowCount()), cycles);
  for (int r = 1; r <= cycles; ++r, rs.Next()) {
    QCOMPARE(QString::number(rs.AsDouble("val1"), 'f', 2), Q(table.Cell(2, r)));
  }
}

// An instrument that comes and goes: while the box of its last loss is open, the next loss says
// so in it, instead of a box for each loss; other notices keep boxes of their own.
void FrmMainTest::instrumentLossesShareOneOpenBox() {
  using tcs::Notice;
  auto w = NewWindow();
  // Visible box texts are sorted, so the comparisons do not depend on the order the boxes were
  // made in.
  const auto boxes = [&w] {
    QStringList texts;
    for (QMessageBox* box : w->findChildren<QMessageBox*>()) {
      if (box->isVisible()) texts << box->text();
    }
    texts.sort();
    return texts;
  };
  // Notices whose second field is true share one box: the second replaces the first one's text
  // instead of opening another box.
  w->View()->Apply({Notice{"仪器连接中断：10:00:05", true}});
  w->View()->Apply({Notice{"仪器连接中断：10:00:30", true}});
  QCOMPARE(boxes(), QStringList({"仪器连接中断：10:00:30"}));
  // A notice without that flag gets its own box next to the shared one.
  w->View()->Apply({Notice{"报警记录未能写入数据库"}});
  QCOMPARE(boxes(), QStringList({"仪器连接中断：10:00:30", "报警记录未能写入数据库"}));
  // Closed by the user: the next loss has a box again.
  for (QMessageBox* box : w->findChildren<QMessageBox*>()) {
    if (box->text().startsWith("仪器")) box->button(QMessageBox::Ok)->click();
  }
  // QTRY allows the clicked box time to close through the event loop.
  QTRY_COMPARE(boxes(), QStringList({"报警记录未能写入数据库"}));
  w->View()->Apply({Notice{"仪器连接中断：10:01:00", true}});
  QCOMPARE(boxes(), QStringList({"仪器连接中断：10:01:00", "报警记录未能写入数据库"}));
  for (QMessageBox* box : w->findChildren<QMessageBox*>()) box->close();
}

// An empty refusal marks a command that is not blocked during a test.
void FrmMainTest::guardedOperationsRefuseWhileTesting_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("refusal");
  const QString export_refusal = "请先停止测试后再进行导出操作.";
  QTest::newRow("test report") << "act3" << export_refusal;
  QTest::newRow("test report as PDF") << "act11" << export_refusal;
  QTest::newRow("test detail") << "act4" << export_refusal;
  QTest::newRow("history export") << "act9" << export_refusal;
  QTest::newRow("record import") << "N4"
                                 << "请先停止测试后再进行导入操作.";
  QTest::newRow("history query") << "N6"
                                 << "请先停止测试后再进行历史记录查询操作.";
  QTest::newRow("report settings") << "act1"
                                   << "";
  QTest::newRow("export folder") << "act5"
                                 << "";
  QTest::newRow("alarm conversion") << "act7"
                                    << "";
}

void FrmMainTest::guardedOperationsRefuseWhileTesting() {
  QFETCH(QString, action);
  QFETCH(QString, refusal);
  auto w = NewWindow();
  auto* item = w->findChild<QAction*>(action);
  QVERIFY(item != nullptr);
  MessageBoxRecorder boxes;
  // A command that runs opens its dialog: the dialog is cancelled.
  QTimer cancel;
  connect(&cancel, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  cancel.start(10);
  // Setting running by hand marks a test as under way without starting a thread.
  bench_->Acquisition().running = 1;
  // What an unguarded command says of itself: the export folder's box (it is not made yet).
  const QStringList own =
      action == "act5" ? QStringList({"导出文件夹还不存在,导出报告或记录时会建立它:\n" +
                                      QString::fromStdString(bench_->Folder()) + "导出数据"})
                       : QStringList();
  item->trigger();
  // A blocked command shows only its refusal; a command that is not blocked shows only what it
  // says of itself.
  QCOMPARE(boxes.Texts(), refusal.isEmpty() ? own : QStringList({refusal}));
  boxes.Clear();
  bench_->Acquisition().running = 0;
  // Without a test the command goes ahead: a dialog it opens is closed again.
  QTimer closer;
  closer.setInterval(0);
  connect(&closer, &QTimer::timeout, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  closer.start();
  item->trigger();
  // Idle, the command runs instead (an empty history export says so in a box of its own).
  if (refusal.isEmpty()) QCOMPARE(boxes.Texts(), own);
  QVERIFY(!boxes.Texts().contains(refusal));
  // Waits for any long operation the command started, so none is left running when the window is
  // destroyed.
  w->LongOp()->WaitForEnd();
}

void FrmMainTest::viewAdapterAppliesBatchFromOtherThread() {
  auto w = NewWindow();
  // Module 2 set to type E shows up below as the E in CH9's heading.
  bench_->Acquisition().config.SetModuleType(2, "E");
  tcs::CycleResult cycle;
  cycle.cycle = 21;
  cycle.time = "2024-05-01 10:00:21";
  // Reading channels count from 0: channel 2 lands in data table column 4 (CH3, after the index
  // and time columns) and in channel list row 13, and channel 10 lands in column 12.
  cycle.readings = {{2, "26.5", "26.50,26.50,26.50"}, {10, "27.1", "27.10,27.10,27.10"}};
  cycle.taken = true;
  const std::vector<tcs::ViewEvent> batch = {
      tcs::PortTried{"/dev/ttyS0"},
      tcs::ConnectionState{true},
      tcs::StatusText{"first"},
      tcs::StatusText{"正在进行第21次测试......"},
      tcs::StopEnabled{},
      tcs::ProductNumber{"SN-1"},
      tcs::ChannelHeadings{4},
      cycle,
      tcs::ShowWay{16, true},
  };
  w->StartButton()->setEnabled(false);  // as the start button leaves it
  std::atomic<bool> returned{false};
  // Apply, called from another thread, returns only after the window's thread has applied the
  // batch.
  std::thread worker([&] {
    w->View()->Apply(batch);
    returned = true;
  });
  // Without this thread serving events nothing is applied and the worker keeps waiting.
  QThread::msleep(100);
  QVERIFY(!returned.load());
  QVERIFY(w->StateLabel()->text().isEmpty());
  // QTRY runs the event loop, which lets the window's thread apply the batch and release the
  // worker.
  QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
  worker.join();

  QCOMPARE(w->StatusPanel(0)->text(), QString("ttyS0"));
  QCOMPARE(w->StatusPanel(0)->toolTip(), QString("/dev/ttyS0"));
  QCOMPARE(w->StatusPanel(1)->text(), QString("连接成功"));
  QCOMPARE(w->StateLabel()->text(), QString("正在进行第21次测试......"));
  QVERIFY(!w->StartButton()->isEnabled());
  QVERIFY(w->StopButton()->isEnabled());
  QCOMPARE(w->ChannelView()->model()->index(1, 1).data().toString(), QString("SN-1"));
  QCOMPARE(w->DataView()->model()->index(0, 5).data().toString(), QString("CH4"));
  QCOMPARE(w->DataView()->columnWidth(5), 80);
  // Cycle 21 fills row 21, so the table has 21 reading rows plus the heading row.
  QCOMPARE(w->DataTableGrid().RowCount(), 22);
  QCOMPARE(w->DataView()->model()->rowCount(), 22);
  QCOMPARE(w->DataView()->model()->index(21, 4).data().toString(), QString("26.5"));
  QCOMPARE(w->DataView()->model()->index(21, 12).data().toString(), QString("27.1"));
  QCOMPARE(w->DataView()->model()->index(21, 1).data().toString(), QString("2024-05-01 10:00:21"));
  QCOMPARE(w->ChannelView()->model()->index(13, 1).data().toString(), QString("26.50,26.50,26.50"));
  QCOMPARE(w->ValueView()->model()->index(1, 2).data().toString(), QString("26.5"));
  QCOMPARE(w->ValueView()->model()->index(3, 2).data().toString(), QString("27.1"));
  QCOMPARE(w->Chart()->SeriesCount(), 16);
  QCOMPARE(w->ValueView()->model()->index(2, 0).data().toString(), QString("CH9    E    ℃"));
  QVERIFY(w->findChild<QTimer*>("timer1")->isActive());

  // On the window's own thread the batch is applied at once.
  w->View()->Apply({tcs::StatusText{""}, tcs::StartEnabled{}});
  QVERIFY(w->StateLabel()->text().isEmpty());
  QVERIFY(w->StartButton()->isEnabled());

  // A connection completed after stop was pressed leaves stop disabled.
  w->OnStopClicked();
  w->View()->Apply({tcs::StopEnabled{}});
  QVERIFY(!w->StopButton()->isEnabled());

  // A message is shown in a box, and a long device path only by its short name (the whole
  // path in the tooltip).
  MessageBoxRecorder boxes;
  const std::string long_path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  w->View()->Apply({tcs::Message{"数据库操作失败，测试已停止。\nthe reason"},
                    tcs::PortTried{long_path},
                    tcs::Notice{"报警记录未能写入数据库，测试继续。"}});
  QCOMPARE(boxes.Texts(), QStringList({"数据库操作失败，测试已停止。\nthe reason",
                                       "报警记录未能写入数据库，测试继续。"}));
  const QLabel* panel = w->StatusPanel(0);
  QVERIFY(panel->text().startsWith("usb"));
  // The short name must fit inside the panel without being clipped.
  QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width());
  QCOMPARE(panel->toolTip(), Q(long_path));
}

void FrmMainTest::messageBoxesAskInTheProgramsWords() {
  // Answers the box that is up with the button captioned `press`, after noting what it shows.
  QStringList seen;
  auto answer_with = [&seen](const QString& press) {
    // The timer lives on the heap because Confirm and ShowMessage block in their own loop. It
    // stops and deletes itself once it has answered the box.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, press, &seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      timer->stop();
      timer->deleteLater();
      QStringList buttons;
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      buttons.sort();
      // Each entry records title, text, sorted button captions and 1 when the box has the warning
      // icon.
      seen << box->windowTitle() + "|" + box->text() + "|" + buttons.join(",") + "|" +
                  QString::number(box->icon() == QMessageBox::Warning);
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == press) b->click();
      }
    });
    timer->start();
  };
  answer_with("取消");
  // Cancel answers no, so Confirm returns false; OK on the next call returns true.
  QVERIFY(!tcs::ui::Confirm(nullptr, "继续？"));
  answer_with("确定");
  QVERIFY(tcs::ui::Confirm(nullptr, "继续？"));
  answer_with("确定");
  tcs::ui::ShowMessage(nullptr, "完成");
  QCOMPARE(seen,
           QStringList({"提示|继续？|取消,确定|1", "提示|继续？|取消,确定|1", "提示|完成|确定|1"}));

  // A notice returns at once: its box stays up beside the window, which takes input, until it
  // is closed, and then goes.
  QWidget window;
  tcs::ui::ShowNotice(&window, "测试继续。");
  const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
  QCOMPARE(boxes.size(), 1);
  QPointer<QMessageBox> box = boxes.front();
  QVERIFY(box->isVisible());
  QVERIFY(!box->isModal());
  QCOMPARE(box->windowTitle() + "|" + box->text() + "|" + box->button(QMessageBox::Ok)->text() +
               "|" + QString::number(box->icon() == QMessageBox::Warning),
           QString("提示|测试继续。|确定|1"));
  box->button(QMessageBox::Ok)->click();
  // QPointer becomes null once the box is destroyed, which happens after the click through the
  // event loop.
  QTRY_VERIFY(box.isNull());
}

void FrmMainTest::stopEndsASearchWithoutInstrument_data() {
  // Placeholders are replaced by real paths in the test itself: a new text file, or the silent
  // port's path.
  QTest::addColumn<QString>("choice");  // "<file>" a regular file, "<silent>" a silent port
  QTest::newRow("automatic, no ports") << QString("自动选择");
  QTest::newRow("no choice") << QString();
  QTest::newRow("a file that is not a port") << QString("<file>");
  QTest::newRow("a port without instrument") << QString("<silent>");
}

void FrmMainTest::stopEndsASearchWithoutInstrument() {
  QFETCH(QString, choice);
  const QString empty = dir_->path() + "/no_ports";
  QVERIFY(QDir().mkpath(empty));
  // Both port roots point at an empty folder, so an automatic choice finds no port at all.
  bench_ = std::make_unique<tcs::Bench>(dir_->path().toStdString(), tcs::Clock(),
                                       tcs::PortRoots{empty.toStdString(), empty.toStdString()},
                                       tcs::LinkOptions{true, 0});
  // The silent port is made in every row but only chosen in the last; it lives until the test
  // ends.
  SilentPort silent;
  if (choice == "<file>") {
    choice = dir_->path() + "/notes.txt";
    QFile file(choice);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a port\n");
  } else if (choice == "<silent>") {
    choice = Q(silent.Path());
  }
  QVERIFY(bench_->Port().Save(choice.toStdString()));
  auto w = NewWindow();
  Start(*w);
  QVERIFY(w->StopButton()->isEnabled());
  // After 700 ms the thread is still searching and running is still 0, since no instrument has
  // answered.
  QTest::qWait(700);
  QVERIFY(w->AcquisitionRunning());  // still searching
  QCOMPARE(bench_->Acquisition().running.load(), 0);
  QVERIFY(w->StopButton()->isEnabled());
  Stop(*w);
  QVERIFY(w->StartButton()->isEnabled());
  QVERIFY(!w->StopButton()->isEnabled());
  QVERIFY(w->StateLabel()->text().isEmpty());
}

void FrmMainTest::failedStatementIsExplainedInABox() {
  tcs::sim::SimOptions options;
  options.modules = 1;
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  auto w = NewWindow();
  MessageBoxRecorder boxes;
  Start(*w);
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 2, 30000);
  // Dropping newdata while the test runs makes the next stored reading fail, which stops the test
  // with one box naming the failure.
  QVERIFY(tcs::ExecSql(bench_->Db(), "drop table newdata"));
  QTRY_VERIFY_WITH_TIMEOUT(!w->AcquisitionRunning(), 10000);
  QCOMPARE(boxes.Texts(), QStringList({"数据库操作失败，测试已停止。\nno such table: newdata"}));
  QVERIFY(LogText("Except").contains("no such table: newdata"));
  QVERIFY(w->StartButton()->isEnabled());
  QVERIFY(w->StateLabel()->text().isEmpty());
}

void FrmMainTest::dataTableFollowsTheNewestRow() {
  auto w = NewWindow();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  w->OnDataTablePage();
  tcs::ui::DataTableView* view = w->DataView();
  QScrollBar* rows = view->verticalScrollBar();
  int cycle = 0;
  // Each call adds a taken cycle numbered one higher, which appends one data table row.
  auto next_cycle = [&] {
    ++cycle;
    tcs::CycleResult result;
    result.cycle = cycle;
    result.taken = true;
    w->View()->Apply({result});
  };
  // A row counts as on screen only when it lies wholly inside the viewport.
  auto on_screen = [view](int row) {
    const int top = view->rowViewportPosition(row);
    return top >= 0 && top + view->rowHeight(row) <= view->viewport()->height();
  };
  // The user looks at the columns of the last channels: following rows keeps them there.
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  const int columns_at = view->horizontalScrollBar()->value();
  QVERIFY(columns_at > 0);
  for (int i = 0; i < 60; ++i) {
    next_cycle();
    QVERIFY2(on_screen(cycle), qPrintable(QString::number(cycle)));
  }
  QVERIFY(rows->value() > 0);
  QCOMPARE(view->horizontalScrollBar()->value(), columns_at);

  // Scrolled up to older rows: the table stays put while rows come in.
  rows->setValue(10);
  for (int i = 0; i < 5; ++i) next_cycle();
  QCOMPARE(rows->value(), 10);
  QVERIFY(!on_screen(cycle));

  // Back at the bottom: it follows again.
  rows->setValue(rows->maximum());
  for (int i = 0; i < 5; ++i) {
    next_cycle();
    QVERIFY(on_screen(cycle));
  }

  // A new test starts at the top, its first rows in view.
  bench_->Port().Set("");
  MessageBoxRecorder boxes(true);
  Start(*w);
  // Starting a new test puts the row scroll bar back at the top.
  QCOMPARE(rows->value(), 0);
  cycle = 0;
  next_cycle();
  QVERIFY(on_screen(1));
  QVERIFY(w->close());
}

QTEST_MAIN(FrmMainTest)
#include "frm_main_test.moc"
