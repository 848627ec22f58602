// The channel settings dialog: what it shows, refusals with a reason and nothing saved, paste
// of a column, CSV import, the box for a damaged table, the menu entry.
#include "ui/frm_channels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "channels/channel_store.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

using tcs::ui::ChannelSettingsDialog;

// Each slot runs on the program folder and bench made by init; QVERIFY in init stops the slot when
// either cannot be made, so no test runs against a half-built bench.
class FrmChannelsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_)); }
  // Only the temporary folder is released here; bench_ is left as it is until the next init passes
  // it to StartProgramFolder again.
  void cleanup() {
    dir_.reset();
  }

  void showsTheStoredTableAndSavesEdits();
  void badCellIsRefusedWithItsReasonAndNothingSaved_data();
  void badCellIsRefusedWithItsReasonAndNothingSaved();
  void pasteFillsDownwardOrRefusesWhole();
  void importFillsTheGridAndABadFileChangesNothing();
  void damagedTableShowsOneBox();
  void menuEntryOpensTheDialog();

 private:
  // Sets the text of an existing item directly, so row and column must lie inside the grid (64
  // rows) or item() has nothing to set.
  static void SetCell(ChannelSettingsDialog& d, int row, int column, const QString& text) {
    d.Grid()->item(row, column)->setText(text);
  }
  // Reads the table back from the database rather than from the dialog, so comparing it shows what
  // was really saved; the load problem text is dropped.
  tcs::ChannelTable Stored() {
    std::string problem;
    return tcs::LoadChannelTable(bench_->Db(), &problem);
  }
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tcs::Bench> bench_;
};

// MutableRow takes the channel number while grid rows count from 0, so channel 17 saved here is
// expected on grid row 16, labelled CH17.
void FrmChannelsTest::showsTheStoredTableAndSavesEdits() {
  tcs::ChannelTable table;
  table.MutableRow(17).name = "轴承";
  table.MutableRow(17).high = 95.5;
  table.MutableRow(17).rise_limit = 80;
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), table, &error));

  // Collects the text of each message box shown while it lives, so a refusal shows up in Texts()
  // and the dialog code does not wait for a click.
  tcs::ui::MessageBoxRecorder boxes;
  ChannelSettingsDialog d(bench_->Db(), bench_->Folder());
  QCOMPARE(d.windowTitle(), QString("通道设置"));
  QCOMPARE(d.Grid()->rowCount(), 64);
  QStringList headings;
  for (int c = 0; c < d.Grid()->columnCount(); ++c) headings << d.Grid()->horizontalHeaderItem(c)->text();
  QCOMPARE(headings, (QStringList{"通道", "名称", "下限", "上限", "温升限值", "显示", "环境"}));
  QCOMPARE(d.Grid()->item(16, ChannelSettingsDialog::kRiseLimit)->text(), QString("80"));
  // A channel without a rise limit shows an empty cell, not 0: CH16 never got one.
  QCOMPARE(d.Grid()->item(15, ChannelSettingsDialog::kRiseLimit)->text(), QString(""));
  // Nothing was saved for the heat-run settings, so the spin boxes, threshold and beep show their
  // starting values: 3 readings, 60 minutes, 1 and off.
  QCOMPARE(d.FinalReadings()->value(), 3);
  QCOMPARE(d.Grid()->item(16, ChannelSettingsDialog::kChannel)->text(), QString("CH17"));
  QCOMPARE(d.Grid()->item(16, ChannelSettingsDialog::kName)->text(), QString("轴承"));
  QCOMPARE(d.Grid()->item(16, ChannelSettingsDialog::kHigh)->text(), QString("95.5"));
  QCOMPARE(d.WindowMinutes()->value(), 60);
  QCOMPARE(d.Threshold()->text(), QString("1"));
  QVERIFY(!d.Beep()->isChecked());

  SetCell(d, 0, ChannelSettingsDialog::kName, "环境");
  // Two channels marked ambient (CH1 and CH6) are kept: checking the second does not clear the
  // first, as the check on row 0 just below shows.
  d.Grid()->item(0, ChannelSettingsDialog::kAmbient)->setCheckState(Qt::Checked);
  d.Grid()->item(5, ChannelSettingsDialog::kAmbient)->setCheckState(Qt::Checked);  // a second one
  QCOMPARE(d.Grid()->item(0, ChannelSettingsDialog::kAmbient)->checkState(), Qt::Checked);
  // The blank before 65.5 here, and the blanks around 10 in CH17's low below, are accepted and
  // saved as plain numbers.
  SetCell(d, 1, ChannelSettingsDialog::kRiseLimit, " 65.5");
  // An emptied rise limit is saved as no limit, which is why the expected table resets CH17's
  // value further down.
  SetCell(d, 16, ChannelSettingsDialog::kRiseLimit, "");
  d.Grid()->item(2, ChannelSettingsDialog::kShown)->setCheckState(Qt::Unchecked);
  SetCell(d, 16, ChannelSettingsDialog::kLow, " 10 ");
  d.WindowMinutes()->setValue(30);
  d.Threshold()->setText("0.5");
  d.Beep()->setChecked(true);
  d.FinalReadings()->setValue(5);
  // With every cell valid, OK saves and accepts the dialog without showing any box.
  QTest::mouseClick(d.OkButton(), Qt::LeftButton);
  QCOMPARE(boxes.Texts(), QStringList());
  QCOMPARE(d.result(), int(QDialog::Accepted));

  // The expected table takes each edit by channel number: grid row 0 is CH1, row 1 CH2, row 2 CH3
  // and row 5 CH6.
  table.MutableRow(1).name = "环境";
  table.MutableRow(1).ambient = true;
  table.MutableRow(6).ambient = true;
  table.MutableRow(2).rise_limit = 65.5;
  table.MutableRow(17).rise_limit.reset();
  table.MutableRow(3).shown = false;
  table.MutableRow(17).low = 10;
  // Checks the stored copy first, then the dialog's own copies, so the database and what the
  // dialog hands back both match the edits.
  QVERIFY(Stored() == table);
  std::string problem;
  const tcs::HeatRunSettings settings = tcs::LoadHeatRunSettings(bench_->Db(), &problem);
  QCOMPARE(settings.window_minutes, 30);
  QCOMPARE(settings.threshold_k_per_h, 0.5);
  QVERIFY(settings.beep);
  QCOMPARE(settings.final_readings, 5);
  QVERIFY(d.SavedTable() == table);
  QVERIFY(d.SavedSettings() == settings);
}

// One row per bad input: grid row and column, the text typed and the exact reason shown. Row -1
// puts the text in the threshold box instead, and its column is then unused.
void FrmChannelsTest::badCellIsRefusedWithItsReasonAndNothingSaved_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("reason");
  QTest::newRow("limit not a number") << 3 << int(ChannelSettingsDialog::kLow) << "abc"
                                      << "CH4 下限：“abc”不是数字";
  // The 95.5 high comes from the table saved at the start of the test, so a low of 100 on CH17
  // conflicts with it.
  QTest::newRow("low above high") << 16 << int(ChannelSettingsDialog::kLow) << "100"
                                  << "CH17 下限：下限 100 高于上限 95.5";
  // 25 characters against a limit of 24, one over.
  QTest::newRow("name too long") << 0 << int(ChannelSettingsDialog::kName) << QString(25, 'x')
                                 << "CH1 名称：名称有 25 个字符，最多 24 个";
  QTest::newRow("line break") << 1 << int(ChannelSettingsDialog::kName) << "a\nb"
                              << "CH2 名称：名称不能含换行";
  QTest::newRow("rise limit below 0") << 4 << int(ChannelSettingsDialog::kRiseLimit) << "-2"
                                     << "CH5 温升限值：不能小于 0（填的是 -2）";
  QTest::newRow("rise limit not a number") << 63 << int(ChannelSettingsDialog::kRiseLimit) << "80K"
                                           << "CH64 温升限值：“80K”不是数字";
  // A threshold of 0 fails because the value must be above 0 K/h, and at most 1000.
  QTest::newRow("threshold") << -1 << 0 << "0" << "稳定阈值应大于 0 K/h，最多 1000 K/h";
}

void FrmChannelsTest::badCellIsRefusedWithItsReasonAndNothingSaved() {
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(QString, text);
  QFETCH(QString, reason);
  tcs::ChannelTable table;
  table.MutableRow(17).high = 95.5;
  std::string error;
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), table, &error));

  tcs::ui::MessageBoxRecorder boxes;
  ChannelSettingsDialog d(bench_->Db(), bench_->Folder());
  // A valid change on row 9 comes along with the bad one, to show that a refusal saves none of the
  // edits, not merely the bad cell.
  SetCell(d, 9, ChannelSettingsDialog::kName, "改过");
  if (row >= 0) {
    SetCell(d, row, column, text);
  } else {
    d.Threshold()->setText(text);
  }
  // The dialog is shown before the click so that isVisible afterwards tells whether OK closed it.
  d.show();
  QTest::mouseClick(d.OkButton(), Qt::LeftButton);
  QCOMPARE(boxes.Texts(), QStringList{reason});
  QVERIFY(d.isVisible());  // stays open
  QVERIFY(Stored() == table);
  // After a refusal the current cell is moved onto the bad cell; for the threshold there is no
  // cell to check.
  if (row >= 0) {
    QCOMPARE(d.Grid()->currentRow(), row);
    QCOMPARE(d.Grid()->currentColumn(), column);  // the cell to mend
  }
}

// Pasting fills downward from the current cell, one line per row. The trailing line break adds no
// empty line, so two lines fill rows 61 and 62 and leave row 63 as it was.
void FrmChannelsTest::pasteFillsDownwardOrRefusesWhole() {
  tcs::ui::MessageBoxRecorder boxes;
  ChannelSettingsDialog d(bench_->Db(), bench_->Folder());
  d.Grid()->setCurrentCell(61, ChannelSettingsDialog::kName);
  d.PasteColumn("U 相\r\nV 相\r\n");
  QCOMPARE(d.Grid()->item(61, ChannelSettingsDialog::kName)->text(), QString("U 相"));
  QCOMPARE(d.Grid()->item(62, ChannelSettingsDialog::kName)->text(), QString("V 相"));
  QCOMPARE(d.Grid()->item(63, ChannelSettingsDialog::kName)->text(), QString(""));
  QCOMPARE(boxes.Texts(), QStringList());

  // The third line "x" is bad, so none of the paste is written, not even the valid 80 on row 0.
  // The reason names CH3, the row that line would have landed on (row 0 + 2).
  d.Grid()->setCurrentCell(0, ChannelSettingsDialog::kHigh);
  d.PasteColumn("80\n90\nx\n");
  QCOMPARE(boxes.Texts(), QStringList{"CH3 上限：“x”不是数字"});
  QCOMPARE(d.Grid()->item(0, ChannelSettingsDialog::kHigh)->text(), QString(""));  // nothing pasted
  // Three lines starting at row 62 would need rows 62, 63 and 64, one past the last row 63, so the
  // whole paste is refused.
  d.Grid()->setCurrentCell(62, ChannelSettingsDialog::kName);
  d.PasteColumn("a\nb\nc");
  QCOMPARE(boxes.Texts().last(), QString("CH63 名称：粘贴了 3 行，从 CH63 起超出了 CH64"));
  // The shown column holds check boxes, not text, so a paste starting there is refused with a hint
  // about the columns that take one.
  d.Grid()->setCurrentCell(0, ChannelSettingsDialog::kShown);
  d.PasteColumn("1");
  QCOMPARE(boxes.Texts().last(), QString("请先选中名称、下限、上限或温升限值列中开始粘贴的格"));
  d.Grid()->setCurrentCell(9, ChannelSettingsDialog::kRiseLimit);
  // The blank before 0 is dropped, and 0 is an accepted rise limit.
  d.PasteColumn("80\r\n 0\r\n");
  QCOMPARE(d.Grid()->item(9, ChannelSettingsDialog::kRiseLimit)->text(), QString("80"));
  QCOMPARE(d.Grid()->item(10, ChannelSettingsDialog::kRiseLimit)->text(), QString("0"));
  // The current cell is still row 9, so "-1" would land on row 10 (CH11). The whole paste is
  // refused and row 9 keeps 80 rather than taking 70.
  d.PasteColumn("70\r\n-1\r\n");
  QCOMPARE(boxes.Texts().last(), QString("CH11 温升限值：不能小于 0（填的是 -1）"));
  QCOMPARE(d.Grid()->item(9, ChannelSettingsDialog::kRiseLimit)->text(), QString("80"));
}

// The first file has no rise-limit column, so CH2's rise limit stays empty while its name and high
// are filled from the file.
void FrmChannelsTest::importFillsTheGridAndABadFileChangesNothing() {
  tcs::ui::MessageBoxRecorder boxes;
  ChannelSettingsDialog d(bench_->Db(), bench_->Folder());
  const QString good = dir_->path() + "/good.csv";
  QFile file(good);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("\xEF\xBB\xBF通道,名称,下限,上限,显示,环境\r\nCH2,绕组,,120,是,否\r\n");
  file.close();
  d.ImportFile(good);
  QCOMPARE(boxes.Texts(), QStringList());
  QCOMPARE(d.Grid()->item(1, ChannelSettingsDialog::kName)->text(), QString("绕组"));
  QCOMPARE(d.Grid()->item(1, ChannelSettingsDialog::kHigh)->text(), QString("120"));
  QCOMPARE(d.Grid()->item(1, ChannelSettingsDialog::kRiseLimit)->text(), QString(""));

  // A file with rise limits and two ambient channels.
  const QString with_rise = dir_->path() + "/rise.csv";
  QFile rise_file(with_rise);
  QVERIFY(rise_file.open(QIODevice::WriteOnly));
  rise_file.write("通道,名称,上限,温升限值,环境\r\nCH1,环境1,,,是\r\nCH2,绕组,120,75,否\r\n"
                  "CH3,环境2,,,是\r\n");
  rise_file.close();
  // A second import goes into the same grid: it gives CH2 a rise limit of 75 and marks both CH1
  // and CH3 as ambient without any refusal.
  d.ImportFile(with_rise);
  QCOMPARE(boxes.Texts(), QStringList());
  QCOMPARE(d.Grid()->item(1, ChannelSettingsDialog::kRiseLimit)->text(), QString("75"));
  QCOMPARE(d.Grid()->item(0, ChannelSettingsDialog::kAmbient)->checkState(), Qt::Checked);
  QCOMPARE(d.Grid()->item(2, ChannelSettingsDialog::kAmbient)->checkState(), Qt::Checked);

  const QString bad = dir_->path() + "/bad.csv";
  QFile bad_file(bad);
  QVERIFY(bad_file.open(QIODevice::WriteOnly));
  // CH1 appears on two lines, so the file is refused as a whole. The message names the file, the
  // line and the earlier line, and the grid keeps CH2's name from the import before.
  bad_file.write("通道,名称\r\nCH1,a\r\nCH1,b\r\n");
  bad_file.close();
  d.ImportFile(bad);
  QCOMPARE(boxes.Texts(), QStringList{bad + " 第 3 行“通道”：CH1 已在第 2 行\n没有导入任何内容。"});
  QCOMPARE(d.Grid()->item(1, ChannelSettingsDialog::kName)->text(), QString("绕组"));
  QVERIFY(Stored() == tcs::ChannelTable());  // imported into the grid only, saved with 确定
}

// A valid table is saved and then damaged through SQL so that loading it fails. The dialog shows
// one box, which can arrive through the event loop after show (hence QTRY), and starts from an
// empty table, so CH5's name "x" is not shown.
void FrmChannelsTest::damagedTableShowsOneBox() {
  std::string error;
  tcs::ChannelTable table;
  table.MutableRow(5).name = "x";
  QVERIFY(tcs::SaveChannelTable(bench_->Db(), table, &error));
  QVERIFY(tcs::ExecSql(bench_->Db(), "UPDATE channel_setting SET low = 'cold' WHERE channel = 5"));
  tcs::ui::MessageBoxRecorder boxes;
  ChannelSettingsDialog d(bench_->Db(), bench_->Folder());
  d.show();
  QTRY_COMPARE(boxes.Texts().size(), 1);
  QCOMPARE(boxes.Texts()[0],
           QString("通道设置已损坏，各通道暂按未命名、无上下限显示：CH5 下限：“cold”不是数字"));
  QCOMPARE(d.Grid()->item(4, ChannelSettingsDialog::kName)->text(), QString(""));
}

// trigger() runs the dialog modally and returns only once it closes. A timer therefore looks every
// 20 ms for the active modal widget and rejects it, and the 10-second single shot closes any modal
// window left over so the test cannot hang.
void FrmChannelsTest::menuEntryOpensTheDialog() {
  tcs::ui::MainWindow window(*bench_);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QAction* action = window.findChild<QAction*>("actChannels");
  QVERIFY(action != nullptr);
  QCOMPARE(action->text(), QString("通道设置"));
  bool seen = false;
  QTimer driver;
  driver.setInterval(20);
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<ChannelSettingsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    driver.stop();
    seen = true;
    dialog->reject();
  });
  driver.start();
  QTimer::singleShot(10000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  action->trigger();
  QVERIFY(seen);
}

QTEST_MAIN(FrmChannelsTest)
#include "frm_channels_test.moc"
