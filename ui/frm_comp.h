// The report settings dialog TFrmComp ("报告设置"): the four company lines of the test report.
#pragma once

#include <QDialog>
#include <string>

#include "reports/company_info.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tcs::ui {

class TFrmComp : public QDialog {
  Q_OBJECT

 public:
  // The fields show *info; saving writes app_dir + "company.ini" and updates *info, which must
  // outlive the dialog.
  TFrmComp(CompanyInfo* info, std::string app_dir, QWidget* parent = nullptr);

  // Places the dialog in the middle of the widget's window.
  void CenterOn(const QWidget* widget);

  // The fields "公司名称", "公司地址", "公司电话", "公司网址" (index 0..3).
  QLineEdit* Field(int index) const { return fields_[index]; }
  QPushButton* btn1() const { return btn1_; }  // "确定"
  QPushButton* btn2() const { return btn2_; }  // "取消"

 public slots:
  // Saves the fields as typed and closes; when the file cannot be written the error is shown
  // and the dialog stays open with the values unchanged.
  void btn1Click();

 private:
  CompanyInfo* info_;
  std::string app_dir_;
  QLineEdit* fields_[CompanyInfo::kLines] = {};
  QPushButton* btn1_ = nullptr;
  QPushButton* btn2_ = nullptr;
};

}  // namespace tcs::ui
