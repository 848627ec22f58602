// ReportSettingsDialog, the report settings dialog.
#include "ui/frm_comp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <utility>

#include "ui/frm_main.h"
#include "ui/message_box.h"

namespace tcs::ui {

// Edits the lines of *info; each field starts with the matching line of info_->lines.
ReportSettingsDialog::ReportSettingsDialog(CompanyInfo* info, std::string app_dir, QWidget* parent)
    : QDialog(parent), info_(info), app_dir_(std::move(app_dir)) {
  setObjectName(QStringLiteral("TFrmComp"));
  setWindowTitle(QStringLiteral("报告设置"));
  setFont(MainFont());
  setMinimumWidth(420);

  // The captions array is sized by CompanyInfo::kLines, so it must hold exactly one caption per
  // line.
  static const char* const kCaptions[CompanyInfo::kLines] = {"公司名称", "公司地址", "公司电话",
                                                             "公司网址"};
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setVerticalSpacing(10);
  for (int i = 0; i < CompanyInfo::kLines; ++i) {
    auto* label = new QLabel(QString::fromUtf8(kCaptions[i]));
    // Object names count from 1: the first row is lbl1 and edt1.
    label->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
    fields_[i] = new QLineEdit(QString::fromStdString(info_->lines[i]));
    fields_[i]->setObjectName(QStringLiteral("edt%1").arg(i + 1));
    label->setBuddy(fields_[i]);
    grid->addWidget(label, i, 0);
    grid->addWidget(fields_[i], i, 1);
  }
  ok_button_ = new QPushButton(QStringLiteral("确定"));
  ok_button_->setObjectName(QStringLiteral("btn1"));
  ok_button_->setDefault(true);
  cancel_button_ = new QPushButton(QStringLiteral("取消"));
  cancel_button_->setObjectName(QStringLiteral("btn2"));
  connect(ok_button_, &QPushButton::clicked, this, &ReportSettingsDialog::OnOkClicked);
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_button_);
  buttons->addWidget(cancel_button_);
  // The button row goes on the row after the last field.
  grid->addLayout(buttons, CompanyInfo::kLines, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

void ReportSettingsDialog::CenterOn(const QWidget* widget) {
  if (widget == nullptr) return;
  // The size is not fixed, so the dialog is laid out first; otherwise it would be centred by a
  // size that is not yet final.
  adjustSize();
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(widget->window()->frameGeometry().center());
  move(frame.topLeft());
}

// The texts are passed untrimmed. On failure a box shows the error and the dialog stays open.
void ReportSettingsDialog::OnOkClicked() {
  std::array<std::string, CompanyInfo::kLines> typed;
  for (int i = 0; i < CompanyInfo::kLines; ++i) typed[i] = fields_[i]->text().toStdString();
  std::string error;
  if (!SaveCompanyInfo(app_dir_, typed, info_, &error)) {
    ShowMessage(this, QString::fromStdString(error));
    return;
  }
  accept();
}

// The Save callback decides where the values go. The three fields hold model, serial number and
// load, in that order.
UnitUnderTestDialog::UnitUnderTestDialog(const UnitUnderTest& unit, Save save, QWidget* parent)
    : QDialog(parent), save_(std::move(save)) {
  setObjectName(QStringLiteral("TFrmUnit"));
  setWindowTitle(QStringLiteral("被测产品"));
  setFont(MainFont());
  setMinimumWidth(420);
  static const char* const kCaptions[3] = {"被测产品型号", "出厂编号", "负载/工况"};
  const std::string values[3] = {unit.model, unit.serial, unit.load};
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setVerticalSpacing(10);
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromUtf8(kCaptions[i]));
    fields_[i] = new QLineEdit(QString::fromStdString(values[i]));
    fields_[i]->setObjectName(QStringLiteral("edtUnit%1").arg(i + 1));
    label->setBuddy(fields_[i]);
    grid->addWidget(label, i, 0);
    grid->addWidget(fields_[i], i, 1);
  }
  // The note spans both columns on row 3, between the fields and the buttons on row 4.
  auto* note = new QLabel(QStringLiteral("打印在温升试验结果上；测试进行中修改时也记入当前测试。"));
  note->setWordWrap(true);
  grid->addWidget(note, 3, 0, 1, 2);
  ok_button_ = new QPushButton(QStringLiteral("确定"));
  ok_button_->setDefault(true);
  cancel_button_ = new QPushButton(QStringLiteral("取消"));
  connect(ok_button_, &QPushButton::clicked, this, &UnitUnderTestDialog::OnOkClicked);
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_button_);
  buttons->addWidget(cancel_button_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

// Each field is trimmed, so a field holding only spaces gives an empty string.
UnitUnderTest UnitUnderTestDialog::Typed() const {
  UnitUnderTest unit;
  unit.model = fields_[0]->text().trimmed().toStdString();
  unit.serial = fields_[1]->text().trimmed().toStdString();
  unit.load = fields_[2]->text().trimmed().toStdString();
  return unit;
}

void UnitUnderTestDialog::OnOkClicked() {
  std::string error;
  // Typed values go to the callback; a false return shows its error, and the dialog stays open.
  if (!save_(Typed(), &error)) {
    ShowMessage(this, QString::fromStdString(error));
    return;
  }
  accept();
}

}  // namespace tcs::ui
