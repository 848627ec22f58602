// PortDialog, the serial port dialog: pick or type one port, or automatic selection, kept in
// com.set.
#pragma once

#include <QDialog>

#include "link/port_choice.h"
#include "link/serial_link.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tcs::ui {

class PortDialog : public QDialog {
  Q_OBJECT

 public:
  // The dialog of the bench's port choice; the ports are listed under the roots.
  PortDialog(PortChoice& choice, const PortRoots& roots, QWidget* parent = nullptr);

  // cb1 := "自动选择" followed by the ports the system lists, in their order.
  void FillPortList();
  // Places the dialog in the middle of the widget's window.
  void CenterOn(const QWidget* widget);

  QComboBox* PortBox() const { return port_box_; }
  QPushButton* OkButton() const { return ok_button_; }
  QPushButton* CancelButton() const { return cancel_button_; }

 public slots:
  // OK: cb1's text, chosen or typed, becomes the choice and com.set. An empty text is refused
  // with a box; a port that does not exist is kept only when the user confirms it.
  void OnOkClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Selects the entry equal to the current choice, ignoring case; a choice no entry matches is
  // added as the last entry and selected; no choice → no selection.
  void SelectCurrentChoice();
  void FitPopupWidth();

  PortChoice& choice_;
  const PortRoots roots_;
  QLabel* port_label_ = nullptr;
  QComboBox* port_box_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace tcs::ui
