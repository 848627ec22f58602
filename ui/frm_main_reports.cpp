// The main window's report commands: report settings, the test report, the export folder.
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "live/test_state.h"
#include "reports/export_dir.h"
#include "reports/test_report.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/frm_comp.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

namespace tcs::ui {

void TFrmMain::LoadCompanyInfo() {
  std::string error;
  if (!tcs::LoadCompanyInfo(AppDir(), &company_info_, &error)) {
    ShowMessage(this, QString::fromStdString(error));
  }
}

void TFrmMain::act1Execute() {
  // Modal to this window; a new dialog each time, gone once closed.
  auto* dialog = new TFrmComp(&company_info_, AppDir(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->CenterOn(this);
  dialog->open();
}

void TFrmMain::act3Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
  if (OpenedTest() != nullptr) return ReportOpenedTest();  // frm_main_tests.cpp
  if (data_table_.Cell(1, 1).empty()) return;  // no reading yet

  QApplication::setOverrideCursor(Qt::WaitCursor);
  dbcht1_->Refresh();
  const std::string picture = ChartPicturePath(AppDir());
  if (!SaveChartBitmap(dbcht1_, QString::fromStdString(picture))) {
    QApplication::restoreOverrideCursor();
    ShowMessage(this, QStringLiteral("无法保存曲线图图片: ") + QString::fromStdString(picture));
    return;
  }
  const TestReportResult result =
      WriteTestReport(AppDir(), Now(),
                      ReportContentFrom(channel_list_, company_info_, ModuleCount.load()), picture);
  QApplication::restoreOverrideCursor();
  const std::string message = TestReportMessage(result);
  if (!message.empty()) ShowMessage(this, QString::fromStdString(message));
}

void TFrmMain::act5Execute() {
  // The file browser shows the folder; a missing one is not made here.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ExportDir(AppDir()))));
}

}  // namespace tcs::ui
