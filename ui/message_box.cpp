// The program's message boxes and their test recorder.
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace tcs::ui {

namespace {

MessageBoxRecorder* g_recorder = nullptr;

// A box with the caption "提示", the warning icon and buttons captioned in the program's
// language; returns the button pressed.
int Ask(QWidget* parent, const QString& text, bool with_cancel) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  if (with_cancel) {
    box.addButton(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setEscapeButton(QMessageBox::Cancel);
  }
  box.setDefaultButton(QMessageBox::Ok);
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

bool Confirm(QWidget* parent, const QString& text) {
  if (g_recorder != nullptr) {
    g_recorder->Record(text);
    return g_recorder->Answer();
  }
  return Ask(parent, text, true) == QMessageBox::Ok;
}

}  // namespace tcs::ui
