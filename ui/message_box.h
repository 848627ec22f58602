// The program's message boxes: caption "提示", warning icon; a recorder stands in for them in
// tests.
#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace tcs::ui {

// Shows the text with an OK button and waits until it is closed.
void ShowMessage(QWidget* parent, const QString& text);

// The same box without waiting: it stays open beside the window, which goes on working, until
// the user closes it (then it is deleted). Returns the box; null while a recorder stands in.
QMessageBox* ShowNotice(QWidget* parent, const QString& text);

// Asks with OK and Cancel; true for OK.
bool Confirm(QWidget* parent, const QString& text);

// While one exists, ShowMessage, ShowNotice and Confirm show nothing: they record the text and Confirm
// returns the chosen answer. One recorder at a time, on the user-interface thread.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(bool answer = true);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void SetAnswer(bool answer) { answer_ = answer; }
  bool Answer() const { return answer_; }
  const QStringList& Texts() const { return texts_; }
  void Clear() { texts_.clear(); }
  void Record(const QString& text) { texts_ << text; }

 private:
  bool answer_;
  QStringList texts_;
};

}  // namespace tcs::ui
