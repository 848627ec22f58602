// The main window's report commands: report settings, the test report, the export folder.
#include "ui/frm_main.h"

namespace tcs::ui {

void TFrmMain::LoadCompanyInfoHook() {
  // Nothing to load yet: the report settings bring company.ini and its reader.
}

void TFrmMain::act1Execute() {}

void TFrmMain::act3Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
}

void TFrmMain::act5Execute() {}

}  // namespace tcs::ui
