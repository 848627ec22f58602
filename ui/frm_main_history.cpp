// The main window's history query.
#include "ui/frm_main.h"

namespace tcs::ui {

void TFrmMain::N6Click() {
  if (RefuseWhileTesting(QString::fromUtf8(kQueryRefusal))) return;
}

}  // namespace tcs::ui
