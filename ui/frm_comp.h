// ReportSettingsDialog, the report settings dialog ("报告设置"): the four company lines of the test
// report.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "archive/archive_types.h"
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

// The unit under test dialog ("被测产品"): its model, serial number and load or operating point,
// printed on the heat-run result and kept with the tests that start after (and the one that
// runs).
class UnitUnderTestDialog : public QDialog {
  Q_OBJECT

 public:
  // Saves through `save` (true when stored; false with the reason, shown in a box, the dialog
  // staying open).
  using Save = std::function<bool(const UnitUnderTest& unit, std::string* error)>;
  UnitUnderTestDialog(const UnitUnderTest& unit, Save save, QWidget* parent = nullptr);

  // The fields "被测产品型号", "出厂编号", "负载/工况" (index 0..2).
  QLineEdit* Field(int index) const { return fields_[index]; }
  QPushButton* OkButton() const { return ok_button_; }
  QPushButton* CancelButton() const { return cancel_button_; }
  UnitUnderTest Typed() const;

 public slots:
  void OnOkClicked();

 private:
  Save save_;
  QLineEdit* fields_[3] = {};
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace tcs::ui
