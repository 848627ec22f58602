// The main window's exports to CSV and the history deletion.
#include "ui/frm_main.h"

namespace tcs::ui {

void TFrmMain::act4Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
}

void TFrmMain::act9Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
}

void TFrmMain::act6Execute() {}

}  // namespace tcs::ui
