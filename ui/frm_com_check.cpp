// PortDialog, the serial port dialog.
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

// Only builds the widgets. FillPortList fills the list, and showEvent selects the current choice.
PortDialog::PortDialog(PortChoice& choice, const PortRoots& roots, QWidget* parent)
    : QDialog(parent), choice_(choice), roots_(roots) {
  setObjectName(QStringLiteral("TFrmComCheck"));
  setWindowTitle(QStringLiteral("通讯串口选择"));
  setFont(MainFont());
  setFixedSize(288, 125);

  port_label_ = new QLabel(QStringLiteral("串口号："));
  port_label_->setObjectName(QStringLiteral("Show1"));
  port_box_ = new QComboBox;
  port_box_->setObjectName(QStringLiteral("cb1"));
  // A port the system does not list (a pseudo-terminal, a link to one) can be typed in.
  port_box_->setEditable(true);
  // Typed text never becomes a list entry; OnOkClicked reads it straight from the box.
  port_box_->setInsertPolicy(QComboBox::NoInsert);
  ok_button_ = new QPushButton(QStringLiteral("确定"));
  ok_button_->setObjectName(QStringLiteral("btn1"));
  ok_button_->setDefault(true);
  cancel_button_ = new QPushButton(QStringLiteral("取消"));
  cancel_button_->setObjectName(QStringLiteral("btn2"));
  connect(ok_button_, &QPushButton::clicked, this, &PortDialog::OnOkClicked);
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->addWidget(port_label_, 0, 0);
  grid->addWidget(port_box_, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_button_);
  buttons->addWidget(cancel_button_);
  grid->addLayout(buttons, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

// Clears and refills the list, then inserts automatic selection at index 0 so that it always comes
// first, ahead of the system's ports.
void PortDialog::FillPortList() {
  port_box_->clear();
  for (const std::string& port : ListPorts(roots_))
    port_box_->addItem(QString::fromStdString(port));
  port_box_->insertItem(0, QString::fromUtf8(kAutoSelect));
  FitPopupWidth();
}

void PortDialog::FitPopupWidth() {
  // Paths are longer than the box: the open list is as wide as its longest entry.
  const QFontMetrics metrics(port_box_->view()->font());
  // Measured with the popup view's own font, plus 32 pixels for margins and a scroll bar.
  int widest = 0;
  for (int i = 0; i < port_box_->count(); ++i) {
    widest = qMax(widest, metrics.horizontalAdvance(port_box_->itemText(i)));
  }
  port_box_->view()->setMinimumWidth(widest + 32);
}

void PortDialog::CenterOn(const QWidget* widget) {
  if (widget == nullptr) return;
  const QWidget* window = widget->window();
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(window->frameGeometry().center());
  move(frame.topLeft());
}

// Selecting on every show means a dialog shown again reflects the choice as it is now.
void PortDialog::showEvent(QShowEvent* event) {
  SelectCurrentChoice();
  QDialog::showEvent(event);
}

void PortDialog::SelectCurrentChoice() {
  const QString choice = QString::fromStdString(choice_.Get());
  int found = -1;
  // The loop stops at the first entry that matches, ignoring case.
  for (int i = 0; i < port_box_->count() && found < 0; ++i) {
    if (port_box_->itemText(i).compare(choice, Qt::CaseInsensitive) == 0) found = i;
  }
  if (found < 0 && !choice.isEmpty()) {
    // The port in com.set is shown even when the system does not list it (now).
    port_box_->addItem(choice);
    FitPopupWidth();
    found = port_box_->count() - 1;
  }
  // When the choice is empty, found stays -1, and index -1 leaves nothing selected.
  port_box_->setCurrentIndex(found);
}

void PortDialog::OnOkClicked() {
  const QString text = port_box_->currentText().trimmed();
  if (text.isEmpty()) {
    ShowMessage(this, QStringLiteral("请选择或输入串口号。"));
    port_box_->setFocus();
    return;
  }
  // Automatic selection is not a path, so only other text is checked for existence on disk.
  if (text != QString::fromUtf8(kAutoSelect) && !QFileInfo::exists(text) &&
      !Confirm(this, QStringLiteral("串口 %1 不存在。\n仍然使用它吗？").arg(text))) {
    port_box_->setFocus();
    return;
  }
  const std::string choice = text.toStdString();
  // A failed write to the choice file is reported, but the dialog is still accepted.
  if (!choice_.Save(choice)) {
    ShowMessage(this,
                QStringLiteral("无法写入文件 %1").arg(QString::fromStdString(choice_.Path())));
  }
  accept();
}

}  // namespace tcs::ui
