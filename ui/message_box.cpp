// The program's message boxes and their test recorder.
#include "ui/message_box.h"

#include <QMessageBox>

namespace tcs::ui {

namespace {

MessageBoxRecorder* g_recorder = nullptr;

const QString kCaption = QStringLiteral("提示");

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
  QMessageBox::warning(parent, kCaption, text, QMessageBox::Ok);
}

bool Confirm(QWidget* parent, const QString& text) {
  if (g_recorder != nullptr) {
    g_recorder->Record(text);
    return g_recorder->Answer();
  }
  return QMessageBox::warning(parent, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Ok) == QMessageBox::Ok;
}

}  // namespace tcs::ui
