// The main window's history query.
#include <QTabWidget>

#include "acquisition/bench.h"
#include "ui/frm_main.h"
#include "ui/frm_select.h"

namespace tcs::ui {

void MainWindow::OnHistoryQuery() {
  // A running test refuses the query before any dialog is built.
  if (RefuseWhileTesting(QString::fromUtf8(kQueryRefusal))) return;
  HistoryQueryDialog dialog(db_, chart_, bench_.Acquisition().config, this);
  dialog.Prefill();
  // Only an accepted dialog switches pages_ to index 2; a cancelled one leaves the current page
  // shown.
  if (dialog.exec() == QDialog::Accepted) pages_->setCurrentIndex(2);
}

}  // namespace tcs::ui
