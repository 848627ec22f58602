// ReportSettingsDialog, the report settings dialog ("报告设置"): the four company lines of the test
// report.
#pragma once

#include <QDialog>
#include <string>

#include "reports/company_info.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tcs::ui {

class ReportSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // The fields show *info; saving writes app_dir + "company.ini" and updates *info, which must
  // outlive the dialog.
  ReportSettingsDialog(CompanyInfo* info, std::string app_dir, QWidget* parent = nullptr);

  // Places the dialog in the middle of the widget's window.
  void CenterOn(const QWidget* widget);

  // The fields "公司名称", "公司地址", "公司电话", "公司网址" (index 0..3).
  QLineEdit* Field(int index) const { return fields_[index]; }
  QPushButton* OkButton() const { return ok_button_; }          // "确定"
  QPushButton* CancelButton() const { return cancel_button_; }  // "取消"

 public slots:
  // Saves the fields as typed and closes; when the file cannot be written the error is shown
  // and the dialog stays open with the values unchanged.
  void OnOkClicked();

 private:
  CompanyInfo* info_;
  std::string app_dir_;
  QLineEdit* fields_[CompanyInfo::kLines] = {};
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace tcs::ui
