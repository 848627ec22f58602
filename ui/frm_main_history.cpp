// The main window's history query.
#include <QTabWidget>

#include "acquisition/bench.h"
#include "ui/frm_main.h"
#include "ui/frm_select.h"

namespace tcs::ui {

void TFrmMain::N6Click() {
  if (RefuseWhileTesting(QString::fromUtf8(kQueryRefusal))) return;
  TFrmselect dialog(db_, dbcht1_, bench_.Acquisition().config, this);
  dialog.Prefill();
  if (dialog.exec() == QDialog::Accepted) r1_->setCurrentIndex(2);
}

}  // namespace tcs::ui
