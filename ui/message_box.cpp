// The program's message boxes and their test recorder.
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace tcs::ui {

namespace {

MessageBoxRecorder* g_recorder = nullptr;

// The caption "提示", the warning icon and an OK button captioned in the program's language.
void SetUpBox(QMessageBox* box) {
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QStringLiteral("提示"));
  box->setStandardButtons(QMessageBox::Ok);
  box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box->setDefaultButton(QMessageBox::Ok);
}

// Such a box, with Cancel too if asked; returns the button pressed.
int Ask(QWidget* parent, const QString& text, bool with_cancel) {
  QMessageBox box(parent);
  SetUpBox(&box);
  box.setText(text);
  if (with_cancel) {
    box.addButton(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setEscapeButton(QMessageBox::Cancel);
  }
  return box.exec();
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder(bool answer) : answer_(answer) { g_recorder = this; }

MessageBoxRecorder::~MessageBoxRecorder() {
  if (g_recorder == this) g_recorder = nullptr;
}

void ShowMessage(QWidget* parent, const QString& text) {
  if (g_recorder != nullptr) {
    g_recorder->Record(text);
    return;
  }
  Ask(parent, text, false);
}

QMessageBox* ShowNotice(QWidget* parent, const QString& text) {
  if (g_recorder != nullptr) {
    g_recorder->Record(text);
    return nullptr;
  }
  // Owned by the window until the user closes it; then Qt deletes it on this thread.
  auto* box = new QMessageBox(parent);
  SetUpBox(box);
  box->setText(text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
  return box;
}

bool Confirm(QWidget* parent, const QString& text) {
  if (g_recorder != nullptr) {
    g_recorder->Record(text);
    return g_recorder->Answer();
  }
  return Ask(parent, text, true) == QMessageBox::Ok;
}

}  // namespace tcs::ui
