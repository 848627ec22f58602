// The serial port dialog TFrmComCheck.
#include "ui/frm_com_check.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "link/port_choice.h"
#include "link/serial_link.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

namespace tcs::ui {

TFrmComCheck::TFrmComCheck(PortChoice& choice, const PortRoots& roots, QWidget* parent)
    : QDialog(parent), choice_(choice), roots_(roots) {
  setObjectName(QStringLiteral("TFrmComCheck"));
  setWindowTitle(QStringLiteral("通讯串口选择"));
  setFont(MainFont());
  setFixedSize(288, 125);

  show1_ = new QLabel(QStringLiteral("串口号："));
  show1_->setObjectName(QStringLiteral("Show1"));
  cb1_ = new QComboBox;
  cb1_->setObjectName(QStringLiteral("cb1"));
  // A port the system does not list (a pseudo-terminal, a link to one) can be typed in.
  cb1_->setEditable(true);
  cb1_->setInsertPolicy(QComboBox::NoInsert);
  btn1_ = new QPushButton(QStringLiteral("确定"));
  btn1_->setObjectName(QStringLiteral("btn1"));
  btn1_->setDefault(true);
  btn2_ = new QPushButton(QStringLiteral("取消"));
  btn2_->setObjectName(QStringLiteral("btn2"));
  connect(btn1_, &QPushButton::clicked, this, &TFrmComCheck::btn1Click);
  connect(btn2_, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->addWidget(show1_, 0, 0);
  grid->addWidget(cb1_, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn1_);
  buttons->addWidget(btn2_);
  grid->addLayout(buttons, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

void TFrmComCheck::FillPortList() {
  cb1_->clear();
  for (const std::string& port : ListPorts(roots_)) cb1_->addItem(QString::fromStdString(port));
  cb1_->insertItem(0, QString::fromUtf8(kAutoSelect));
  FitPopupWidth();
}

void TFrmComCheck::FitPopupWidth() {
  // Paths are longer than the box: the open list is as wide as its longest entry.
  const QFontMetrics metrics(cb1_->view()->font());
  int widest = 0;
  for (int i = 0; i < cb1_->count(); ++i) {
    widest = qMax(widest, metrics.horizontalAdvance(cb1_->itemText(i)));
  }
  cb1_->view()->setMinimumWidth(widest + 32);
}

void TFrmComCheck::CenterOn(const QWidget* widget) {
  if (widget == nullptr) return;
  const QWidget* window = widget->window();
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(window->frameGeometry().center());
  move(frame.topLeft());
}

void TFrmComCheck::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFrmComCheck::FormShow() {
  const QString choice = QString::fromStdString(choice_.Get());
  int found = -1;
  for (int i = 0; i < cb1_->count() && found < 0; ++i) {
    if (cb1_->itemText(i).compare(choice, Qt::CaseInsensitive) == 0) found = i;
  }
  if (found < 0 && !choice.isEmpty()) {
    // The port in com.set is shown even when the system does not list it (now).
    cb1_->addItem(choice);
    FitPopupWidth();
    found = cb1_->count() - 1;
  }
  cb1_->setCurrentIndex(found);
}

void TFrmComCheck::btn1Click() {
  const QString text = cb1_->currentText().trimmed();
  if (text.isEmpty()) {
    ShowMessage(this, QStringLiteral("请选择或输入串口号。"));
    cb1_->setFocus();
    return;
  }
  if (text != QString::fromUtf8(kAutoSelect) && !QFileInfo::exists(text) &&
      !Confirm(this, QStringLiteral("串口 %1 不存在。\n仍然使用它吗？").arg(text))) {
    cb1_->setFocus();
    return;
  }
  const std::string choice = text.toStdString();
  if (!choice_.Save(choice)) {
    ShowMessage(this,
                QStringLiteral("无法写入文件 %1").arg(QString::fromStdString(choice_.Path())));
  }
  accept();
}

}  // namespace tcs::ui
