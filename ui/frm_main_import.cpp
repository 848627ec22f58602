// The main window's commands for the instrument's files: record import and alarm conversion.
#include "ui/frm_main.h"

namespace tcs::ui {

void TFrmMain::N4Click() {
  if (RefuseWhileTesting(QString::fromUtf8(kImportRefusal))) return;
}

void TFrmMain::act7Execute() {}

}  // namespace tcs::ui
