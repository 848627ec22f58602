// The main window's report commands: the company lines at start-up, the dialog "报告设置", the
// export folder in the file browser, and the test report with its chart picture.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "archive/unit_options.h"
#include "reports/export_dir.h"
#include "reports/test_report.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/report_picture.h"
#include "ui/frm_comp.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "tests/ui/program_folder.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;
using tcs::ui::ReportSettingsDialog;
using tcs::ui::UnitUnderTestDialog;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// One member of a zip file, through unzip.
QByteArray ZipMember(const QString& zip, const QString& member) {
  QProcess unzip;
  unzip.start("unzip", {"-p", zip, member});
  unzip.waitForFinished(10000);
  return unzip.readAllStandardOutput();
}

}  // namespace

class ReportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startUpTakesTheCompanyLines();
  void startUpShowsAShortFileInABox();
  void dialogShowsAndSavesTheLines();
  void dialogCancelAndFailedSaveKeepTheLines();
  void unitDialogKeepsTheUnitForTheBench();
  void exportFolderOpensWithoutBeingMade();
  void exportFolderOpensInTheFileManager_data();
  void exportFolderOpensInTheFileManager();
  void reportRefusedWhileTestingAndSkippedWithoutReading();
  void reportWritesChartPictureAndWorkbook();
  void reportErrorsAreShown();
  void pdfReportOfTheCurrentTest();

 private:
  QString AppPath(const QString& name) const { return Q(bench_->Folder()) + name; }
  // A window after a test of two modules: rows in newdata, the chart built, the grids filled.
  std::unique_ptr<MainWindow> WindowAfterTest();

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void ReportWindowTest::init() {
  const tcs::Clock pinned{[] { return tcs::LocalTime{2024, 3, 5, 9, 7, 2, 0}; }};
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, pinned));
}

void ReportWindowTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

void ReportWindowTest::startUpTakesTheCompanyLines() {
  {
    MessageBoxRecorder boxes;
    MainWindow w(*bench_);  // no company.ini: empty lines, no box
    QVERIFY(boxes.Texts().isEmpty());
    for (const std::string& line : w.Company().lines) QCOMPARE(Q(line), QString());
  }
  WriteBytes(AppPath("company.ini"), "\xB9\xAB\xCB\xBE A \r\n addr\r\n\r\nweb\r\nmore\r\n");
  MessageBoxRecorder boxes;
  MainWindow w(*bench_);
  QVERIFY(boxes.Texts().isEmpty());
  QCOMPARE(Q(w.Company().Name()), QString("公司 A "));
  QCOMPARE(Q(w.Company().Address()), QString(" addr"));
  QCOMPARE(Q(w.Company().Telephone()), QString());
  QCOMPARE(Q(w.Company().Website()), QString("web"));
}

void ReportWindowTest::startUpShowsAShortFileInABox() {
  WriteBytes(AppPath("company.ini"), "name\r\naddress\r\n");
  MessageBoxRecorder boxes;
  MainWindow w(*bench_);
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains("公司电话"), qPrintable(boxes.Texts()[0]));
  QCOMPARE(Q(w.Company().Name()), QString("name"));
  QCOMPARE(Q(w.Company().Address()), QString("address"));
  QCOMPARE(Q(w.Company().Telephone()), QString());
  // The window opens all the same, on its first page.
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.Pages()->currentIndex(), 0);
}

void ReportWindowTest::dialogShowsAndSavesTheLines() {
  WriteBytes(AppPath("company.ini"), " \xB9\xAB\xCB\xBE \r\naddr\r\ntel\r\nweb\r\n");
  MainWindow w(*bench_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.findChild<QAction*>("act1")->trigger();
  QPointer<ReportSettingsDialog> dialog = w.findChild<ReportSettingsDialog*>("TFrmComp");
  QVERIFY(dialog != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
  QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
  QCOMPARE(dialog->windowTitle(), QString("报告设置"));
  // Centred on the main window (within a few pixels of frame decoration).
  QVERIFY((dialog->frameGeometry().center() - w.frameGeometry().center()).manhattanLength() < 40);
  const QStringList captions = {"公司名称", "公司地址", "公司电话", "公司网址"};
  const QStringList shown = {"公司", "addr", "tel", "web"};
  for (int i = 0; i < 4; ++i) {
    auto* label = dialog->findChild<QLabel*>(QString("lbl%1").arg(i + 1));
    QCOMPARE(label->text(), captions[i]);
    QCOMPARE(label->buddy(), static_cast<QWidget*>(dialog->Field(i)));
    QCOMPARE(dialog->Field(i)->objectName(), QString("edt%1").arg(i + 1));
    // The file's lines as they stand, blanks included.
    QCOMPARE(dialog->Field(i)->text(), i == 0 ? QString(" 公司 ") : shown[i]);
  }
  QCOMPARE(dialog->OkButton()->text(), QString("确定"));
  QCOMPARE(dialog->CancelButton()->text(), QString("取消"));

  dialog->Field(0)->setText(" 新公司 ");
  dialog->Field(1)->setText("");
  dialog->Field(2)->setText("\t电话");
  dialog->Field(3)->setText("  ");
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  QCOMPARE(ReadBytes(AppPath("company.ini")),
           QByteArray(" \xD0\xC2\xB9\xAB\xCB\xBE \r\n\r\n\t\xB5\xE7\xBB\xB0\r\n  \r\n"));
  QCOMPARE(Q(w.Company().Name()), QString("新公司"));
  QCOMPARE(Q(w.Company().Address()), QString());
  QCOMPARE(Q(w.Company().Telephone()), QString("电话"));
  QCOMPARE(Q(w.Company().Website()), QString());
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);  // destroyed once closed

  // A new dialog each time, showing the values in memory.
  w.findChild<QAction*>("act1")->trigger();
  dialog = w.findChild<ReportSettingsDialog*>("TFrmComp");
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->Field(0)->text(), QString("新公司"));
  // Empty fields save four empty lines.
  for (int i = 0; i < 4; ++i) dialog->Field(i)->clear();
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  QCOMPARE(ReadBytes(AppPath("company.ini")), QByteArray("\r\n\r\n\r\n\r\n"));
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
}

// "被测产品…": the fields typed are the bench's (a new window shows them, the tests that start
// take them); cancelling changes nothing.
void ReportWindowTest::unitDialogKeepsTheUnitForTheBench() {
  {
    MainWindow w(*bench_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.findChild<QAction*>("actUnit")->trigger();
    QPointer<UnitUnderTestDialog> dialog = w.findChild<UnitUnderTestDialog*>("TFrmUnit");
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
    for (int i = 0; i < 3; ++i) QCOMPARE(dialog->Field(i)->text(), QString());
    dialog->Field(0)->setText(" YE3-132M ");
    dialog->Field(1)->setText("A-0042");
    dialog->Field(2)->setText("额定负载");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
  }
  QVERIFY(tcs::LoadUnitUnderTest(bench_->Db()) ==
          (tcs::UnitUnderTest{"YE3-132M", "A-0042", "额定负载"}));
  MainWindow w(*bench_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.findChild<QAction*>("actUnit")->trigger();
  QPointer<UnitUnderTestDialog> dialog = w.findChild<UnitUnderTestDialog*>("TFrmUnit");
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->Field(0)->text(), QString("YE3-132M"));
  QCOMPARE(dialog->Field(2)->text(), QString("额定负载"));
  dialog->Field(1)->setText("changed");
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
  QCOMPARE(tcs::LoadUnitUnderTest(bench_->Db()).serial, std::string("A-0042"));
}

void ReportWindowTest::dialogCancelAndFailedSaveKeepTheLines() {
  WriteBytes(AppPath("company.ini"), "a\r\nb\r\nc\r\nd\r\n");
  MainWindow w(*bench_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.findChild<QAction*>("act1")->trigger();
  QPointer<ReportSettingsDialog> dialog = w.findChild<ReportSettingsDialog*>("TFrmComp");
  QVERIFY(dialog != nullptr);
  dialog->Field(0)->setText("changed");
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
  QCOMPARE(ReadBytes(AppPath("company.ini")), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
  QCOMPARE(Q(w.Company().Name()), QString("a"));

  // company.ini cannot be written: the error is shown, the dialog stays, the lines stay.
  QVERIFY(QFile::remove(AppPath("company.ini")));
  QVERIFY(QDir(AppPath("")).mkdir("company.ini"));
  w.findChild<QAction*>("act1")->trigger();
  dialog = w.findChild<ReportSettingsDialog*>("TFrmComp");
  QVERIFY(dialog != nullptr);
  dialog->Field(0)->setText("changed");
  MessageBoxRecorder boxes;
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains(AppPath("company.ini")), qPrintable(boxes.Texts()[0]));
  QVERIFY(!dialog.isNull());
  QVERIFY(dialog->isVisible());
  QCOMPARE(Q(w.Company().Name()), QString("a"));
  dialog->reject();
}

// A missing folder is not made: a box says where it will be.
void ReportWindowTest::exportFolderOpensWithoutBeingMade() {
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  bench_->Acquisition().running = 1;  // not guarded
  w.findChild<QAction*>("act5")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"导出文件夹还不存在,导出报告或记录时会建立它:\n" +
                                      AppPath("导出数据")});
  QVERIFY(!QFileInfo::exists(AppPath("导出数据")));
  QVERIFY(w.findChildren<QProcess*>().isEmpty());
}

// xdg-open, found on PATH, opens the folder; when it is missing or says that nothing opens
// the folder, a box names the folder, and what xdg-open said goes to the log, not the terminal.
void ReportWindowTest::exportFolderOpensInTheFileManager_data() {
  QTest::addColumn<QString>("script");  // the fake xdg-open; empty: there is none
  QTest::addColumn<bool>("opened");
  QTest::newRow("opened") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args\"\n" << true;
  QTest::newRow("nothing opens it")
      << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args\"\n"
         "echo 'xdg-open: no method available for opening' >&2\nexit 3\n"
      << false;
  QTest::newRow("no xdg-open") << "" << false;
}

void ReportWindowTest::exportFolderOpensInTheFileManager() {
  QFETCH(QString, script);
  QFETCH(bool, opened);
  QVERIFY(QDir().mkpath(AppPath("导出数据")));
  const QString bin = AppPath("bin");
  QVERIFY(QDir().mkpath(bin));
  if (!script.isEmpty()) {
    WriteBytes(bin + "/xdg-open", script.toUtf8());
    QVERIFY(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner));
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toLocal8Bit());
  MainWindow w(*bench_);
  MessageBoxRecorder boxes;
  w.findChild<QAction*>("act5")->trigger();
  qputenv("PATH", path);
  QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<QProcess*>().isEmpty(), 10000);
  if (!script.isEmpty()) QCOMPARE(ReadBytes(bin + "/xdg-open.args"), AppPath("导出数据").toUtf8());
  if (opened) {
    QVERIFY(boxes.Texts().isEmpty());
    return;
  }
  QCOMPARE(boxes.Texts(),
           QStringList{"无法打开导出文件夹(没有可用的文件管理器)。导出的报告和记录在:\n" +
                       AppPath("导出数据")});
  if (!script.isEmpty()) {
    QByteArray log;
    for (const QFileInfo& year : QDir(AppPath("Log")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QFileInfo& month : QDir(year.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file : QDir(month.filePath()).entryInfoList({"*__except.log"}))
          log += ReadBytes(file.filePath());
    QVERIFY2(log.contains("no method available for opening"), log.constData());
  }
}

std::unique_ptr<MainWindow> ReportWindowTest::WindowAfterTest() {
  for (int i = 0; i < 5; ++i) {
    std::string sql = "INSERT INTO newdata(dtime2";
    for (int n = 1; n <= 16; ++n) sql += ",val" + std::to_string(n);
    sql += ") VALUES('2024-03-05 09:0" + std::to_string(i) + ":00'";
    for (int n = 1; n <= 16; ++n) sql += "," + std::to_string(20 + n + i * (n % 3));
    sql += ")";
    if (!tcs::ExecSql(bench_->Db(), sql)) return nullptr;
  }
  auto w = std::make_unique<MainWindow>(*bench_);
  bench_->Acquisition().config.module_count = 2;  // as the instrument reported it
  w->resize(1200, 806);
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
  w->StartLiveChart(16, 1);
  w->ChannelListGrid().SetCell(1, 7, "巡检仪A");
  w->ChannelListGrid().SetCell(1, 11, "30.5,20.1,25.3");
  w->DataTableGrid().SetCell(0, 1, "1");
  w->DataTableGrid().SetCell(1, 1, "2024-03-05 09:00:00");
  return w;
}

void ReportWindowTest::reportRefusedWhileTestingAndSkippedWithoutReading() {
  auto w = WindowAfterTest();
  QVERIFY(w != nullptr);
  MessageBoxRecorder boxes;
  bench_->Acquisition().running = 1;
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"请先停止测试后再进行导出操作."});
  bench_->Acquisition().running = 0;
  boxes.Clear();
  w->DataTableGrid().SetCell(1, 1, "");
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"数据表中没有测试数据可以导出."});
  QVERIFY(!QFileInfo::exists(AppPath("TmpLine.jpg")));
  QVERIFY(!QFileInfo::exists(AppPath("导出数据")));
}

void ReportWindowTest::reportWritesChartPictureAndWorkbook() {
  auto w = WindowAfterTest();
  QVERIFY(w != nullptr);
  // A row the chart has not read yet: the picture reads the test's rows itself.
  QVERIFY(tcs::ExecSql(bench_->Db(), "INSERT INTO newdata(dtime2,val1) VALUES('2024-03-05 09:10:00',99)"));
  MessageBoxRecorder boxes;
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"导出测试报告成功\n文件: " +
                                      AppPath("导出数据/20240305090702_测试报告.xls")});

  // The picture: a 24-bit BMP under the name TmpLine.jpg, drawn at the report's fixed size
  // from the current test's rows, whatever the size of the chart on screen.
  const QByteArray bmp = ReadBytes(AppPath("TmpLine.jpg"));
  QVERIFY(bmp.startsWith("BM"));
  QCOMPARE(static_cast<int>(static_cast<uchar>(bmp[28])), 24);
  QImage picture;
  QVERIFY(picture.loadFromData(bmp, "BMP"));
  QCOMPARE(picture.size(), tcs::ui::kReportPictureSize);
  QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
           tcs::ui::RenderReportPicture(tcs::ChartSource::Current(bench_->Db()),
                                        tcs::ui::ReportChannelsOf(*w->Chart(), 16))
               .image);

  // The report, its picture the same bytes, its texts from the grids.
  const QString report = AppPath("导出数据/20240305090702_测试报告.xls");
  QVERIFY(QFileInfo::exists(report));
  QCOMPARE(ZipMember(report, "xl/media/image1.bmp"), bmp);
  const QByteArray strings = ZipMember(report, "xl/sharedStrings.xml");
  QVERIFY(strings.contains("巡检仪A温度巡检仪测试报告"));
  QVERIFY(strings.contains("30.5,20.1,25.3"));
  QVERIFY(strings.contains("CH16"));
  QVERIFY(!strings.contains("CH17"));
}

void ReportWindowTest::reportErrorsAreShown() {
  auto w = WindowAfterTest();
  QVERIFY(w != nullptr);
  MessageBoxRecorder boxes;
  // A folder has the report's name: the report takes the next one, and the box names it.
  const QString report = AppPath("导出数据/20240305090702_测试报告.xls");
  const QString next = AppPath("导出数据/20240305090702_测试报告_2.xls");
  QVERIFY(QDir().mkpath(report));
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"导出测试报告成功\n文件: " + next});
  QVERIFY(QFileInfo(report).isDir());
  QVERIFY(QFile::remove(next));

  // The report cannot be saved (no file can be made in the export folder): the error's own
  // text, no success.
  boxes.Clear();
  QVERIFY(QDir().rmdir(report));
  QVERIFY(QDir().rmdir(AppPath("导出数据")));
  QVERIFY(QFile::link("/sys", AppPath("导出数据")));
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains(report), qPrintable(boxes.Texts()[0]));
  QVERIFY(!boxes.Texts()[0].contains("成功"));
  QVERIFY(QFile::remove(AppPath("导出数据")));
  QVERIFY(QDir().mkpath(AppPath("导出数据")));

  // The picture cannot be written: said so, and no workbook.
  boxes.Clear();
  QFile::remove(AppPath("TmpLine.jpg"));
  QVERIFY(QDir().mkpath(AppPath("TmpLine.jpg")));
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains("TmpLine.jpg"), qPrintable(boxes.Texts()[0]));
  QVERIFY(!QFileInfo::exists(report));

  // The export folder cannot be made (a file has its name): the box names it and says why.
  boxes.Clear();
  QVERIFY(QDir().rmdir(AppPath("TmpLine.jpg")));
  QVERIFY(QDir().rmdir(AppPath("导出数据")));
  WriteBytes(AppPath("导出数据"), "in the way");
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts(),
           QStringList{"无法创建导出文件夹: " + AppPath("导出数据") + "\n原因: 同名的文件已存在"});
}

// The same report as a PDF: the current test's grids and picture in it, the same refusal
// without a reading, and a failed save said with the file's name.
void ReportWindowTest::pdfReportOfTheCurrentTest() {
  auto w = WindowAfterTest();
  QVERIFY(w != nullptr);
  MessageBoxRecorder boxes;
  const QString pdf = AppPath("导出数据/20240305090702_测试报告.pdf");
  w->findChild<QAction*>("act11")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"导出测试报告(PDF)成功\n文件: " + pdf});
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  QVERIFY(text.waitForFinished(120000));
  const QString all = QString::fromUtf8(text.readAllStandardOutput());
  QVERIFY2(all.contains("巡检仪A温度巡检仪测试报告"), qPrintable(all));
  QVERIFY(all.contains("30.5,20.1,25.3"));
  QVERIFY(all.contains("CH16"));
  QVERIFY(!all.contains("CH17"));
  QProcess images;
  images.start("pdfimages", {"-list", pdf});
  QVERIFY(images.waitForFinished(120000));
  const QString list = QString::fromUtf8(images.readAllStandardOutput());
  // The chart's picture once, at its own pixels, kept without losses.
  const QRegularExpression picture(
      QString("\\n\\s*1\\s+0\\s+image\\s+%1\\s+%2\\s+rgb\\s+3\\s+8\\s+image\\s")
          .arg(tcs::ui::kReportPictureSize.width())
          .arg(tcs::ui::kReportPictureSize.height()));
  QVERIFY2(picture.match(list).hasMatch(), qPrintable(list));
  QVERIFY(!QFileInfo::exists(AppPath("导出数据/20240305090702_测试报告.xls")));

  // No file can be made in the export folder: the error names the file, no success.
  boxes.Clear();
  QVERIFY(QFile::remove(pdf));
  QVERIFY(QDir().rmdir(AppPath("导出数据")));
  QVERIFY(QFile::link("/sys", AppPath("导出数据")));
  w->findChild<QAction*>("act11")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].contains(pdf), qPrintable(boxes.Texts()[0]));
  QVERIFY(!boxes.Texts()[0].contains("成功"));
  QVERIFY(QFile::remove(AppPath("导出数据")));

  // No reading: the same box as the workbook's, nothing written.
  boxes.Clear();
  w->DataTableGrid().SetCell(1, 1, "");
  w->findChild<QAction*>("act11")->trigger();
  QCOMPARE(boxes.Texts(), QStringList{"数据表中没有测试数据可以导出."});
  QVERIFY(!QFileInfo::exists(AppPath("导出数据")));
}

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
