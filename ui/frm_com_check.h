// The serial port dialog TFrmComCheck: pick or type one port, or automatic selection, kept in
// com.set.
#pragma once

#include <QDialog>

#include "link/port_choice.h"
#include "link/serial_link.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tcs::ui {

class TFrmComCheck : public QDialog {
  Q_OBJECT

 public:
  // The dialog of the bench's port choice; the ports are listed under the roots.
  TFrmComCheck(PortChoice& choice, const PortRoots& roots, QWidget* parent = nullptr);

  // cb1 := "自动选择" followed by the ports the system lists, in their order.
  void FillPortList();
  // Places the dialog in the middle of the widget's window.
  void CenterOn(const QWidget* widget);

  QComboBox* cb1() const { return cb1_; }
  QPushButton* btn1() const { return btn1_; }
  QPushButton* btn2() const { return btn2_; }

 public slots:
  // OK: cb1's text, chosen or typed, becomes the choice and com.set. An empty text is refused
  // with a box; a port that does not exist is kept only when the user confirms it.
  void btn1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Selects the entry equal to the current choice, ignoring case; a choice no entry matches is
  // added as the last entry and selected; no choice → no selection.
  void FormShow();
  void FitPopupWidth();

  PortChoice& choice_;
  const PortRoots roots_;
  QLabel* show1_ = nullptr;
  QComboBox* cb1_ = nullptr;
  QPushButton* btn1_ = nullptr;
  QPushButton* btn2_ = nullptr;
};

}  // namespace tcs::ui
