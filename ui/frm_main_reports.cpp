// The main window's report commands: report settings, the test report (workbook or PDF), the
// export folder.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>

#include "archive/archive_start.h"
#include "archive/archive_types.h"
#include "archive/unit_options.h"
#include "acquisition/bench.h"
#include "grids/report_content.h"
#include "reports/detail_export.h"
#include "reports/export_dir.h"
#include "reports/test_report.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/log_names.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/frm_comp.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/workbook_pdf.h"

namespace tcs::ui {

void MainWindow::LoadCompanyInfo() {
  std::string error;
  if (!tcs::LoadCompanyInfo(bench_.Folder(), &company_info_, &error)) {
    ShowMessage(this, QString::fromStdString(error));
  }
}

void MainWindow::OnReportSettings() {
  // Modal to this window; a new dialog each time, gone once closed.
  auto* dialog = new ReportSettingsDialog(&company_info_, bench_.Folder(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->CenterOn(this);
  dialog->open();
}

void MainWindow::OnUnitUnderTest() {
  UnitUnderTest unit;
  try {
    unit = LoadUnitUnderTest(db_);
  } catch (const DbError& e) {
    ShowMessage(this, QStringLiteral("无法读取被测产品: ") + QString::fromUtf8(e.what()));
  }
  // Stored for the tests to come; while a test runs, kept with it too.
  auto save = [this](const UnitUnderTest& typed, std::string* error) {
    try {
      SaveUnitUnderTest(db_, typed);
    } catch (const DbError& e) {
      *error = std::string("无法保存被测产品: ") + e.what();
      return false;
    }
    if (acquisition_running_ && !KeepLatestUnit(bench_.Archive(), db_, typed, error)) {
      *error = "被测产品已保存，但未能记入当前测试: " + *error;
      return false;
    }
    return true;
  };
  auto* dialog = new UnitUnderTestDialog(unit, save, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

void MainWindow::OnTestReport() { ExportTestReport(false); }

void MainWindow::OnTestReportPdf() { ExportTestReport(true); }

void MainWindow::ExportTestReport(bool pdf) {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
  if (OpenedTest() != nullptr) return ReportOpenedTest(pdf);  // frm_main_tests.cpp
  if (data_table_.Cell(1, 1).empty()) {  // no reading yet
    ShowMessage(this, QString::fromUtf8(kNoReadingsToExport));
    return;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The current test's own rows, drawn off screen at the report's size.
  const std::string picture = ChartPicturePath(bench_.Folder());
  QString picture_error;
  const ConfigCache& config = bench_.Acquisition().config;
  if (!SaveTestReportPicture(db_, *chart_, 8 * config.module_count.load(),
                             QString::fromStdString(picture), &picture_error)) {
    QApplication::restoreOverrideCursor();
    ShowMessage(this, picture_error);
    return;
  }
  TestReportContent content =
      ReportContentFrom(channel_list_, company_info_, config.module_count.load());
  ArchivedTest current;  // the current test's rows are newdata's
  current.latest = true;
  current.module_count = config.module_count.load();
  current.decimals = config.point_count.load() == 2 ? 2 : 1;
  content.places = current.decimals;
  AddChannelSheet(current, channel_table_, &content);
  const TestReportResult result =
      pdf ? WriteTestReportPdf(bench_.Folder(), bench_.Time().Now(), content, picture,
                               SaveWorkbookPdf)
          : WriteTestReport(bench_.Folder(), bench_.Time().Now(), content, picture);
  QApplication::restoreOverrideCursor();
  const std::string message = TestReportMessage(result);
  if (!message.empty()) ShowMessage(this, QString::fromStdString(message));
}

namespace {

QString CannotOpenFolderText(const QString& folder) {
  return QStringLiteral("无法打开导出文件夹(没有可用的文件管理器)。导出的报告和记录在:\n") + folder;
}

}  // namespace

void MainWindow::OnOpenExportFolder() {
  // The file manager shows the folder; a missing one is not made here.
  const QString folder = QString::fromStdString(ExportDir(bench_.Folder()));
  if (!QFileInfo(folder).isDir()) {
    ShowMessage(this, QStringLiteral("导出文件夹还不存在,导出报告或记录时会建立它:\n") + folder);
    return;
  }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // xdg-open started directly (no shell): its exit status says whether anything opened the
  // folder, and what it says goes to the log instead of the terminal. The messages go to a
  // file, never a pipe, so the file manager it starts can write to them after it has ended.
  auto* opener = new QProcess(this);
  auto* said = new QTemporaryFile(opener);
  if (!said->open()) {
    delete opener;
    ShowMessage(this, CannotOpenFolderText(folder));
    return;
  }
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({folder});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(said->fileName());
  opener->setStandardErrorFile(said->fileName(), QIODevice::Append);
  auto failed = [this, opener, said, folder](const QString& how) {
    WriteLog(("xdg-open " + folder + ": " + how + " " +
              QString::fromLocal8Bit(said->readAll()).simplified())
                 .toStdString(),
             kErrorLog);
    opener->deleteLater();
    ShowMessage(this, CannotOpenFolderText(folder));
  };
  connect(opener, &QProcess::errorOccurred, this, [opener, failed](QProcess::ProcessError error) {
    // A crash also ends in finished(); only a program that never started ends here.
    if (error == QProcess::FailedToStart) failed(opener->errorString());
  });
  connect(opener, &QProcess::finished, this,
          [opener, failed](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0) {
              opener->deleteLater();
              return;
            }
            failed(QStringLiteral("exit %1").arg(code));
          });
  opener->start();
#else
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    ShowMessage(this, CannotOpenFolderText(folder));
  }
#endif
}

}  // namespace tcs::ui
